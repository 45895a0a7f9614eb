#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "local_db/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sorvan::db {

// An error reported by SQLite; the message is SQLite's own text.
class SqliteError : public std::runtime_error
{
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

// All rows of one statement, with the result column names looked up once.
class ResultSet
{
public:
    class RowView
    {
    public:
        RowView(const ResultSet* set, size_t row) : _set(set), _row(row) {}
        // nullptr when the statement has no column of that name.
        const SqlValue* get(std::string_view key) const;
        const SqlValue& at(size_t column) const { return _set->_rows[_row][column]; }

    private:
        const ResultSet* _set;
        size_t _row;
    };

    size_t size() const { return _rows.size(); }
    bool empty() const { return _rows.empty(); }
    RowView row(size_t i) const { return RowView(this, i); }
    const std::vector<std::string>& columnNames() const { return _names; }

private:
    friend class SqliteConnection;
    std::vector<std::string> _names;
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> _index;
    std::vector<std::vector<SqlValue>> _rows;
};

// One SQLite connection. Not thread-safe: the database worker is its only user.
class SqliteConnection
{
public:
    // Opens (and creates) the file; throws SqliteError.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one or more statements without parameters.
    void execute(const std::string& sql);
    ResultSet query(const std::string& sql, const std::vector<SqlValue>& params = {});
    // Runs a statement that returns no rows; gives the number of rows changed.
    int64_t run(const std::string& sql, const std::vector<SqlValue>& params = {});
    int64_t lastInsertRowId() const;
    bool inTransaction() const;
    sqlite3* handle() const { return _db; }

private:
    struct StatementDeleter
    {
        void operator()(sqlite3_stmt* s) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
    // Resets the statement when the caller is done with it, whatever happened.
    struct StatementUse
    {
        sqlite3_stmt* statement;
        ~StatementUse();
    };
    // A cached statement with the parameters bound.
    sqlite3_stmt* prepare(const std::string& sql, const std::vector<SqlValue>& params);
    [[noreturn]] void fail(int rc) const;

    std::unordered_map<std::string, Statement> _statements;
    sqlite3* _db = nullptr;
};

// BEGIN IMMEDIATE on construction, ROLLBACK unless commit() was reached.
// Immediate, so that the companion tool cannot slip a write between a lookup
// and the insert that depends on it.
class Transaction
{
public:
    explicit Transaction(SqliteConnection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    SqliteConnection& _connection;
    bool _done = false;
};

}  // namespace sorvan::db
