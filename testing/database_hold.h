#pragma once

// The local database file held by another program, as the companion tool's long transaction
// holds it: BEGIN EXCLUSIVE on a connection of its own, so that every other connection, readers
// included, is refused once its busy wait is over. Header only: a user links sorvan_local_db.

#include "local_db/converters.h"
#include "local_db/sqlite_connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace sorvan::testkit {

class DatabaseHold
{
public:
    // Waits for the program's statement under way, if any, then holds the file.
    explicit DatabaseHold(const std::string& path) : _path(path), _connection(path)
    {
        _connection.execute("PRAGMA busy_timeout = 30000");
        _connection.execute("BEGIN EXCLUSIVE");
    }
    ~DatabaseHold() { end(); }
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;

    void end()
    {
        if (_connection.inTransaction()) {
            _connection.execute("COMMIT");
        }
    }
    bool holding() const { return _connection.inTransaction(); }

    // Whether a connection that does not wait is refused: the hold is what the program meets.
    bool refusesOthers() const
    {
        db::SqliteConnection other(_path);
        try {
            other.query("SELECT count(*) FROM sqlite_master");
        } catch (const db::SqliteError& e) {
            return (e.code() & 0xff) == 5;  // SQLITE_BUSY
        }
        return false;
    }

    // The stored status of a file version ("unavailable", "available", ...), read through the
    // holding connection (which sees what it holds), or after the hold once the file is free.
    std::optional<std::string> fileStatus(const std::string& fileUuid, int64_t versionId)
    {
        const db::ResultSet rows = _connection.query(
            "SELECT \"status\" FROM \"files\" WHERE \"uuid\" = ? AND \"version_id\" = ?",
            {db::UUIDTypeConverter::toSql(fileUuid), versionId});
        if (rows.empty()) {
            return std::nullopt;
        }
        const auto* text = std::get_if<std::string>(&rows.row(0).at(0));
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }

    db::SqliteConnection& connection() { return _connection; }

private:
    std::string _path;
    db::SqliteConnection _connection;
};

}  // namespace sorvan::testkit
