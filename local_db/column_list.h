#pragma once

// How a table's columns are declared: one list per table, in column order,
//
//   #define SORVAN_DB_SCOPE_COLUMNS(C)
//       C(id, "id", int64_t, {}, .insert = kGenerated)
//       C(created, "created", DateTime, {})
//       C(schemaId, "schema_id", std::optional<int64_t>, {}, .insert = kOptional)
//
// (with line continuations), one C(member, "sql_name", Type, initial value,
// options...) row per column; the options are designated initialisers of
// ColumnOptions. The same list gives the row's members (rows.h), the value
// set's slots (companions.h), the traits the generic code walks (record.h) and
// the table's column declarations (tables.cpp), so a member can never be paired
// with another column's name. The encoding follows from Type (std::optional for
// a nullable column); only uuid text is named explicitly.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/date_time.h"
#include "local_db/table.h"

namespace sorvan::db {

enum class OnInsert {
    Required,   // an insert must give it
    Optional,   // NULL or the column default when not given
    Generated,  // the row id: INTEGER PRIMARY KEY AUTOINCREMENT, assigned by the database
};
inline constexpr OnInsert kOptional = OnInsert::Optional;
inline constexpr OnInsert kGenerated = OnInsert::Generated;

// What a column row states beyond member, name and type, in declaration order.
struct ColumnOptions
{
    std::optional<Encoding> encoding{};  // only Encoding::Uuid, for a text held as a uuid
    OnInsert insert = OnInsert::Required;
    std::string_view constraint{};    // written after the type, e.g. "REFERENCES scopes (id)"
    std::string_view defaultValue{};  // SQL literal
    size_t maxLength = 0;             // checked before writing; 0 for no limit
};

// One column row with its type resolved, available at compile time.
struct ColumnSpec
{
    std::string_view member;
    std::string_view sqlName;
    Encoding encoding;
    bool nullable;
    ColumnOptions options;
};

namespace detail {

template <class T>
struct ColumnValue
{
    using type = T;
    static constexpr bool nullable = false;
};
template <class T>
struct ColumnValue<std::optional<T>>
{
    using type = T;
    static constexpr bool nullable = true;
};

template <class>
inline constexpr bool kUnsupportedColumnType = false;

template <class V>
consteval Encoding naturalEncoding()
{
    if constexpr (std::is_same_v<V, int64_t>)
        return Encoding::Integer;
    else if constexpr (std::is_same_v<V, bool>)
        return Encoding::Boolean;
    else if constexpr (std::is_same_v<V, std::string>)
        return Encoding::Text;
    else if constexpr (std::is_same_v<V, DateTime>)
        return Encoding::DateTime;
    else if constexpr (std::is_same_v<V, std::vector<std::string>>)
        return Encoding::TextList;
    else if constexpr (std::is_enum_v<V>)
        return Encoding::Enum;
    else
        static_assert(kUnsupportedColumnType<V>, "no stored form for this column type");
}

}  // namespace detail

// A throw stops the compilation: the column row contradicts itself.
template <class T>
consteval ColumnSpec columnSpec(std::string_view member, std::string_view sqlName,
                                ColumnOptions options)
{
    using Value = detail::ColumnValue<T>;
    const Encoding natural = detail::naturalEncoding<typename Value::type>();
    if (options.encoding && !(*options.encoding == Encoding::Uuid && natural == Encoding::Text))
        throw("only a text column can be stored as a uuid");
    if (options.insert == OnInsert::Generated &&
        (natural != Encoding::Integer || Value::nullable || !options.constraint.empty()))
        throw("a generated row id is a plain integer without a constraint");
    if (options.maxLength && natural != Encoding::Text)
        throw("only text has a length");
    return {member, sqlName, options.encoding.value_or(natural), Value::nullable, options};
}

}  // namespace sorvan::db

// Expansions of a column list row.
#define SORVAN_DB_ROW_MEMBER(member, sqlName, Type, init, ...) Type member = init;
#define SORVAN_DB_SLOT_MEMBER(member, sqlName, Type, init, ...) \
    ::sorvan::db::ColumnSlot<Type> member{};
#define SORVAN_DB_COLUMN_SPEC(member, sqlName, Type, init, ...) \
    ::sorvan::db::columnSpec<Type>(#member, sqlName, {__VA_ARGS__}),
#define SORVAN_DB_MEMBER_POINTER(member, ...) &Self::member,
