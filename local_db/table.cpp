/*
 * Turns table declarations into SQL text: identifiers are quoted, TableDef writes its CREATE TABLE
 * statement and finds columns by SQL name, prefixedSelectList builds aliased select lists, and
 * InvalidDataException joins per-member check failures into one message.
 */
#include "local_db/table.h"

#include <functional>

namespace sorvan::db {

namespace {
std::string buildFailureMessage(const std::string& subject, const VerificationResult& failures)
{
    std::string message = "Sorry, " + subject + " cannot be used for that because: \n";
    for (const auto& [member, text] : failures)
        message += "\u2022 " + member + ": " + text + "\n";
    return message;
}
}  // namespace

std::string quoteIdentifier(std::string_view name)
{
    // Doubling each embedded quote keeps the name one identifier: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string TableDef::createStatement() const
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(sqlName) + " (";
    bool hasAutoIncrement = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns[i];
        if (i)
            sql += ", ";
        sql += quoteIdentifier(c.sqlName) + " " + c.sqlType + (c.nullable ? " NULL" : " NOT NULL");
        // defaultValue and constraint are pasted in as raw SQL, so a text default must carry its
        // own quotes.
        if (!c.defaultValue.empty())
            sql += " DEFAULT " + c.defaultValue;
        if (!c.constraint.empty())
            sql += " " + c.constraint;
        hasAutoIncrement = hasAutoIncrement || c.autoIncrement;
    }
    auto keyList = [](const std::vector<std::string>& names) {
        std::string out;
        for (size_t i = 0; i < names.size(); ++i)
            out += (i ? ", " : "") + quoteIdentifier(names[i]);
        return out;
    };
    // An autoincrement column already carries PRIMARY KEY AUTOINCREMENT as its constraint, and
    // SQLite allows one primary key per table, so the table-level clause is left out then.
    if (!primaryKey.empty() && !hasAutoIncrement)
        sql += ", PRIMARY KEY (" + keyList(primaryKey) + ")";
    for (const auto& key : uniqueKeys)
        sql += ", UNIQUE (" + keyList(key) + ")";
    return sql + ");";
}

const ColumnDef* TableDef::column(std::string_view name) const
{
    for (const auto& c : columns)
        if (c.sqlName == name)
            return &c;
    return nullptr;
}

size_t TableRef::hash() const
{
    const size_t a = std::hash<std::string>()(aliasedName());
    // Refs equal under operator== share both the aliased name and the table name, so they always
    // hash alike.
    return a ^ (std::hash<std::string>()(sqlName()) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

// The base is initialized before the member, so the message is built from failures before they are
// moved.
InvalidDataException::InvalidDataException(const std::string& subjectText,
                                           VerificationResult failures)
    : std::invalid_argument(buildFailureMessage(subjectText, failures)),
      _failures(std::move(failures))
{}

std::string prefixedSelectList(const TableDef& def)
{
    std::string out;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const std::string& c = def.columns[i].sqlName;
        if (i)
            out += ", ";
        // For table files and column id: "files"."id" AS "files.id"; the table's own name is used,
        // never an alias.
        out += quoteIdentifier(def.sqlName) + "." + quoteIdentifier(c) + " AS " +
               quoteIdentifier(def.sqlName + "." + c);
    }
    return out;
}

}  // namespace sorvan::db
