#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sorvan::db {

// How a column's value is stored; decides the row reader's conversion.
enum class Encoding { Integer, Text, Boolean, DateTime, Uuid, TextList, Enum };

struct ColumnDef
{
    std::string sqlName;
    std::string member;
    std::string sqlType;  // "INTEGER" or "TEXT"
    bool nullable = false;
    bool requiredOnInsert = false;
    bool autoIncrement = false;
    std::string constraint;    // written after the type, e.g. "REFERENCES scopes (id)"
    std::string defaultValue;  // SQL literal, empty for none
    Encoding encoding = Encoding::Text;
    std::optional<size_t> maxLength;  // checked before writing, not part of the SQL

    // Columns behind a converter are never checked before writing; the
    // database's own NOT NULL refuses a missing one.
    bool verified() const
    {
        return encoding != Encoding::Uuid && encoding != Encoding::TextList &&
               encoding != Encoding::Enum;
    }
};

// One table of the shared file, as declared by this program.
struct TableDef
{
    std::string sqlName;
    std::vector<ColumnDef> columns;
    std::vector<std::string> primaryKey;               // SQL names
    std::vector<std::vector<std::string>> uniqueKeys;  // SQL names, in order

    std::string createStatement() const;
    const ColumnDef* column(std::string_view sqlName) const;
};

// A table under its own name or an alias ("excluded" inside an upsert).
class TableRef
{
public:
    explicit TableRef(const TableDef& def, std::optional<std::string> alias = std::nullopt)
        : _def(&def), _alias(std::move(alias))
    {}
    const TableDef& def() const { return *_def; }
    const std::string& sqlName() const { return _def->sqlName; }
    const std::string& aliasedName() const { return _alias ? *_alias : _def->sqlName; }
    TableRef aliased(std::string alias) const { return TableRef(*_def, std::move(alias)); }
    bool operator==(const TableRef& o) const
    {
        return _def == o._def && aliasedName() == o.aliasedName();
    }
    size_t hash() const;

private:
    const TableDef* _def;
    std::optional<std::string> _alias;
};

// Member name and failure text, in the order the columns were visited.
using VerificationResult = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kNotNullableMessage =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be "
    "inserted.";
inline constexpr const char* kRequiredMessage = "This value was required, but isn't present";

// Raised before any SQL runs when a value set fails its table's checks.
class InvalidDataException : public std::invalid_argument
{
public:
    InvalidDataException(const std::string& subjectText, VerificationResult failures);
    const VerificationResult& failures() const { return _failures; }

private:
    VerificationResult _failures;
};

// "tbl"."col" AS "tbl.col", ... for every column, so joined rows can be read by prefix.
std::string prefixedSelectList(const TableDef& def);
std::string quoteIdentifier(std::string_view name);

}  // namespace sorvan::db
