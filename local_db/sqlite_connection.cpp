/*
 * Wraps one SQLite connection. SqliteConnection opens the file, prepares and caches statements by
 * their exact SQL text and binds SqlValue parameters. query collects every row into a ResultSet,
 * and run discards rows and reports the change count. A StatementUse guard resets each statement
 * that prepare hands out, so the next use of the same text starts clean. Failures become
 * SqliteError with SQLite's code and message, and Transaction brackets work on the same
 * connection, rolling back unless commit() succeeded.
 */
#include "local_db/sqlite_connection.h"

#include <sqlite3.h>

#include <charconv>

namespace sorvan::db {

namespace {
// Upper bound on distinct SQL texts kept prepared at once; reaching it empties the whole cache
// rather than evicting one entry.
constexpr size_t kMaxCachedStatements = 64;
}  // namespace

std::string sqlValueText(const SqlValue& v)
{
    if (auto i = std::get_if<int64_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) {
        // As "%.15g" in the C locale: printf would write a German desktop's decimal comma.
        char buf[32];
        // Fifteen significant digits in general format drop trailing zeros, so 0.1 + 0.2 gives
        // "0.3" and 2.5e-300 keeps its exponent; to_chars ignores the locale.
        const auto end = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::general, 15);
        return std::string(buf, end.ptr);
    }
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    return {};
}

// The transparent hash lets a string_view be looked up without building a std::string; with
// repeated result names the first column wins, since query only emplaces the first.
const SqlValue* ResultSet::RowView::get(std::string_view key) const
{
    auto it = _set->_index.find(key);
    if (it == _set->_index.end())
        return nullptr;
    return &_set->_rows[_row][it->second];
}

void SqliteConnection::StatementDeleter::operator()(sqlite3_stmt* s) const
{
    sqlite3_finalize(s);
}

SqliteConnection::SqliteConnection(const std::string& path)
{
    const int rc =
        sqlite3_open_v2(path.c_str(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle, so its message is read before closing it;
        // sqlite3_errstr covers the case where none came back.
        const std::string message = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
        sqlite3_close(_db);
        _db = nullptr;
        throw SqliteError(rc, message + " (" + path + ")");
    }
    // From here on every result code, and so every SqliteError::code, is SQLite's extended code,
    // such as SQLITE_CONSTRAINT_UNIQUE rather than plain SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(_db, 1);
}

SqliteConnection::~SqliteConnection()
{
    // The cached statements are finalized only after this body, when members are destroyed;
    // sqlite3_close_v2 defers the close until then, where plain sqlite3_close would refuse with
    // SQLITE_BUSY.
    sqlite3_close_v2(_db);
}

void SqliteConnection::fail(int rc) const
{
    // Reads the connection's latest error text, so it must follow the failing call before any
    // other SQLite call replaces the message.
    throw SqliteError(rc, sqlite3_errmsg(_db));
}

void SqliteConnection::execute(const std::string& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(rc, message);
    }
}

SqliteConnection::StatementUse::~StatementUse()
{
    // Resetting makes the statement runnable again and clearing drops copies of old parameter
    // text, so the next prepare of this SQL starts blank.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql, const std::vector<SqlValue>& params)
{
    sqlite3_stmt* raw = nullptr;
    if (auto it = _statements.find(sql); it != _statements.end()) {
        raw = it->second.get();
    } else {
        const int rc =
            sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        // The cache owns the statement before anything else can throw. Clearing finalizes every
        // other cached statement but not raw: on the 65th distinct text the 64 old ones go and
        // only the new one stays.
        Statement owned(raw);
        // Texts that differ only in a page offset would fill the cache forever.
        if (_statements.size() >= kMaxCachedStatements)
            _statements.clear();
        _statements.emplace(sql, std::move(owned));
    }
    // Checked before binding; a missing parameter would otherwise run silently as NULL. Example:
    // "WHERE id = ?" with two values throws SQLITE_RANGE.
    if (static_cast<size_t>(sqlite3_bind_parameter_count(raw)) != params.size())
        throw SqliteError(SQLITE_RANGE, "Wrong number of parameters for: " + sql);
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const SqlValue& p = params[i];
        int brc = SQLITE_OK;
        if (auto v = std::get_if<int64_t>(&p))
            brc = sqlite3_bind_int64(raw, index, *v);
        else if (auto d = std::get_if<double>(&p))
            brc = sqlite3_bind_double(raw, index, *d);
        else if (auto s = std::get_if<std::string>(&p))
            brc = sqlite3_bind_text(raw, index, s->data(), static_cast<int>(s->size()),
                                    SQLITE_TRANSIENT);
        else
            brc = sqlite3_bind_null(raw, index);
        if (brc != SQLITE_OK) {
            // No StatementUse guards the statement yet, so bindings made so far are cleared here
            // before fail throws.
            sqlite3_clear_bindings(raw);
            fail(brc);
        }
    }
    return raw;
}

ResultSet SqliteConnection::query(const std::string& sql, const std::vector<SqlValue>& params)
{
    sqlite3_stmt* s = prepare(sql, params);
    StatementUse use{s};
    ResultSet result;
    const int columns = sqlite3_column_count(s);
    result._names.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        result._names.emplace_back(sqlite3_column_name(s, c));
        result._index.emplace(result._names.back(), static_cast<size_t>(c));
    }
    for (;;) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(rc);
        std::vector<SqlValue>& row = result._rows.emplace_back();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s, c)) {
                case SQLITE_INTEGER:
                    row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(s, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(s, c));
                    break;
                case SQLITE_NULL:
                    row.emplace_back(std::monostate{});
                    break;
                default: {
                    // Text and blob both land here; taking the blob pointer and then the byte
                    // count copies the stored bytes unconverted, and a zero-length value may give
                    // a null pointer, hence the empty-string fallback.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(s, c));
                    const int n = sqlite3_column_bytes(s, c);
                    row.emplace_back(std::string(text ? text : "", static_cast<size_t>(n)));
                }
            }
        }
    }
    return result;
}

int64_t SqliteConnection::run(const std::string& sql, const std::vector<SqlValue>& params)
{
    sqlite3_stmt* s = prepare(sql, params);
    StatementUse use{s};
    for (;;) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(rc);
    }
    // Counts rows changed by the most recent completed INSERT, UPDATE or DELETE, so after any
    // other statement it repeats an earlier count.
    return sqlite3_changes64(_db);
}

int64_t SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(_db);
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(_db) == 0;
}

Transaction::Transaction(SqliteConnection& connection) : _connection(connection)
{
    _connection.execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    // SQLite can end a transaction on its own after some errors; checking first avoids a ROLLBACK
    // with none open.
    if (!_done && _connection.inTransaction()) {
        try {
            _connection.execute("ROLLBACK");
        } catch (...) {
            // Nothing more can be done; SQLite rolls back on its own when it must.
        }
    }
}

void Transaction::commit()
{
    _connection.execute("COMMIT");
    // Set only after COMMIT succeeds: if COMMIT throws, for example on a busy database, the flag
    // stays false and the destructor rolls back.
    _done = true;
}

}  // namespace sorvan::db
