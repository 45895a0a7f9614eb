/*
 * Every operation here walks a record or value set through forEachField, which pairs each member
 * in the traits' fields tuple with its ColumnDef at compile time. Per-member work is picked by
 * overload on the member's type: decode and encode move values between the C++ types and their
 * stored SqlValue forms, and text, json and hashValue build the other views. Writes run in a fixed
 * order: insertValues and updateValues call verifyOrThrow first, then toColumns, then build a
 * statement whose ? marks are bound in column order. RecordTraits describes stored rows and
 * CompanionTraits describes value sets of ColumnSlot members; toColumns and toText accept either,
 * while toJson and hashRecord take records only.
 */
#pragma once

// The one generic mechanism behind every table: reading a row into its record,
// turning records and value sets into bound columns, their text and JSON forms,
// hashes, and the checks that run before a write. Driven by RecordTraits and
// CompanionTraits, so each rule lives here once.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "local_db/companions.h"
#include "local_db/rows.h"
#include "local_db/sqlite_connection.h"
#include "local_db/table.h"

namespace sorvan::db {

namespace detail {

// Trait used by if constexpr to tell nullable members apart from plain ones.
template <class T>
struct IsOptional : std::false_type
{
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

// Trait that separates value-set slots from record members in toColumns.
template <class T>
struct IsSlot : std::false_type
{
};
template <class T>
struct IsSlot<ColumnSlot<T>> : std::true_type
{
};

const ColumnDef& rowidColumn();
std::string jsonString(std::string_view text);
[[noreturn]] void nullInNotNull(const TableDef& table, const ColumnDef& column);

inline int64_t integerOf(const SqlValue& v, const ColumnDef& c)
{
    // An integer is taken as is. A real must be whole and inside int64: 3.0 gives 3, while 3.5
    // throws. 2^63 is excluded because it is the first double past the int64 range.
    if (auto i = std::get_if<int64_t>(&v))
        return *i;
    if (auto d = std::get_if<double>(&v)) {
        // Only a whole number in range; anything else would be cut or overflow.
        if (std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
            return static_cast<int64_t>(*d);
        throw ReadError("Column \"" + c.sqlName + "\" holds no integer: " + sqlValueText(v));
    }
    // Any other value goes through its text and must parse fully: "12" gives 12, while "12x" or ""
    // throws.
    const std::string text = sqlValueText(v);
    int64_t out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size())
        throw ReadError("Column \"" + c.sqlName + "\" holds no integer: " + text);
    return out;
}

inline void decode(int64_t& out, const SqlValue& v, const ColumnDef& c)
{
    out = integerOf(v, c);
}
inline void decode(bool& out, const SqlValue& v, const ColumnDef& c)
{
    // Any nonzero integer is true, so a stored 2 decodes as true.
    out = integerOf(v, c) != 0;
}
inline void decode(std::string& out, const SqlValue& v, const ColumnDef& c)
{
    out = c.encoding == Encoding::Uuid ? UUIDTypeConverter::fromSql(sqlValueText(v))
                                       : sqlValueText(v);
}
inline void decode(DateTime& out, const SqlValue& v, const ColumnDef& c)
{
    // Only text can hold a date-time; an integer or real in the column throws.
    auto text = std::get_if<std::string>(&v);
    if (!text)
        throw ReadError("Column \"" + c.sqlName + "\" holds no date-time text");
    out = SqlAlchemyCompatibleDateTime::read(*text);
}
inline void decode(std::vector<std::string>& out, const SqlValue& v, const ColumnDef&)
{
    out = StringListConverter::fromSql(sqlValueText(v));
}
inline void decode(FileType& out, const SqlValue& v, const ColumnDef&)
{
    out = enumFromName<FileType>(sqlValueText(v));
}
inline void decode(FileStatus& out, const SqlValue& v, const ColumnDef&)
{
    out = enumFromName<FileStatus>(sqlValueText(v));
}

inline SqlValue encode(int64_t v, const ColumnDef&)
{
    return v;
}
inline SqlValue encode(bool v, const ColumnDef&)
{
    return int64_t(v ? 1 : 0);
}
inline SqlValue encode(const std::string& v, const ColumnDef& c)
{
    return c.encoding == Encoding::Uuid ? UUIDTypeConverter::toSql(v) : v;
}
inline SqlValue encode(const DateTime& v, const ColumnDef&)
{
    return SqlAlchemyCompatibleDateTime::write(v);
}
inline SqlValue encode(const std::vector<std::string>& v, const ColumnDef&)
{
    return StringListConverter::toSql(v);
}
inline SqlValue encode(FileType v, const ColumnDef&)
{
    return std::string(enumName(v));
}
inline SqlValue encode(FileStatus v, const ColumnDef&)
{
    return std::string(enumName(v));
}
template <class T>
SqlValue encode(const std::optional<T>& v, const ColumnDef& c)
{
    // An empty optional becomes a default-constructed SqlValue, so a present slot holding null
    // writes that value.
    return v ? encode(*v, c) : SqlValue{};
}

inline std::string text(int64_t v)
{
    return std::to_string(v);
}
inline std::string text(bool v)
{
    return v ? "true" : "false";
}
inline std::string text(const std::string& v)
{
    return v;
}
inline std::string text(const DateTime& v)
{
    return dateTimeText(v);
}
inline std::string text(const std::vector<std::string>& v)
{
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i)
        out += (i ? ", " : "") + v[i];
    return out + "]";
}
template <class E>
requires std::is_enum_v<E> std::string text(E v)
{
    return std::string(enumTypeName(v)) + "." + std::string(enumName(v));
}
template <class T>
std::string text(const std::optional<T>& v)
{
    return v ? text(*v) : "null";
}
template <class T>
std::string text(const ColumnSlot<T>& slot)
{
    // Mirrors the value set's own notation: a present slot prints as Value(x), an absent one as
    // Value.absent().
    return slot.present() ? "Value(" + text(slot.value()) + ")" : "Value.absent()";
}

inline std::string json(int64_t v)
{
    return std::to_string(v);
}
inline std::string json(bool v)
{
    return v ? "true" : "false";
}
inline std::string json(const std::string& v)
{
    return jsonString(v);
}
// Milliseconds since the epoch, the sub-millisecond part cut toward zero.
inline std::string json(const DateTime& v)
{
    // Integer division cuts toward zero, so -1500 microseconds gives -1, not -2.
    return std::to_string(v.microsecondsSinceEpoch() / 1000);
}
inline std::string json(const std::vector<std::string>& v)
{
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i)
        out += (i ? "," : "") + jsonString(v[i]);
    return out + "]";
}
template <class E>
requires std::is_enum_v<E> std::string json(E v)
{
    return jsonString(enumName(v));
}
template <class T>
std::string json(const std::optional<T>& v)
{
    return v ? json(*v) : "null";
}

inline void hashInto(size_t& seed, size_t h)
{
    // Each step mixes in the shifted seed, so the same values in another order give another hash.
    seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}
template <class T>
void hashValue(size_t& seed, const T& v)
{
    if constexpr (IsOptional<T>::value) {
        // The presence flag is hashed first, so an empty optional and a present default value hash
        // differently.
        hashInto(seed, v.has_value());
        if (v)
            hashValue(seed, *v);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        for (const auto& s : v)
            hashInto(seed, std::hash<std::string>()(s));
    } else if constexpr (std::is_enum_v<T>) {
        hashInto(seed, static_cast<size_t>(v));
    } else {
        hashInto(seed, std::hash<T>()(v));
    }
}

inline size_t codePoints(std::string_view s)
{
    size_t n = 0;
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is two bytes and counts
    // once, matching the character lengths that verify checks.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Calls f(column, member, index) for each member of a record or value set;
// a value set's slot after the columns is the implicit row id.
template <class Traits, class R, class F, size_t... I>
void forEachFieldImpl(R& record, F& f, std::index_sequence<I...>)
{
    const std::vector<ColumnDef>& columns = Traits::table().columns;
    // Indexes below columnCount use the table's columns; the one index after them, present only
    // when hasRowid is set, uses the rowid column.
    auto columnAt = [&columns]<size_t N>() -> const ColumnDef& {
        if constexpr (N < Traits::columnCount)
            return columns[N];
        else
            return rowidColumn();
    };
    (f(columnAt.template operator()<I>(), record.*std::get<I>(Traits::fields), I), ...);
}

template <class Traits, class R, class F>
void forEachField(R& record, F&& f)
{
    constexpr size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(Traits::fields)>>;
    // Keeps the fields tuple and the column list the same length, so index N always names column
    // N.
    static_assert(n == Traits::columnCount + Traits::hasRowid,
                  "one member per column, and at most the row id after them");
    forEachFieldImpl<Traits>(record, f, std::make_index_sequence<n>());
}

}  // namespace detail

// Reads one record from a result row; prefix "files" reads the keys "files.id", ...
// Throws ReadError for a NULL in a NOT NULL column or a value that does not decode.
template <class R>
R readRecord(const ResultSet::RowView& row, std::string_view prefix = {})
{
    using Traits = RecordTraits<R>;
    R record;
    // Reused for every column so the key buffer is not rebuilt from scratch each time.
    std::string key;
    detail::forEachField<Traits>(record, [&](const ColumnDef& c, auto& member, size_t) {
        key.assign(prefix);
        if (!prefix.empty())
            key += '.';
        key += c.sqlName;
        // A key missing from the row is handled the same as a NULL value.
        const SqlValue* v = row.get(key);
        using T = std::remove_cvref_t<decltype(member)>;
        if constexpr (detail::IsOptional<T>::value) {
            if (!v || isNull(*v)) {
                member.reset();
            } else {
                detail::decode(member.emplace(), *v, c);
            }
        } else {
            // A plain member has no empty state, so a missing value or NULL throws naming the
            // table and column.
            if (!v || isNull(*v))
                detail::nullInNotNull(Traits::table(), c);
            detail::decode(member, *v, c);
        }
    });
    return record;
}

// Whether a joined row carries this table at all (an outer join may leave it out).
template <class R>
bool recordPresent(const ResultSet::RowView& row, std::string_view prefix)
{
    for (const ColumnDef& c : RecordTraits<R>::table().columns) {
        const SqlValue* v = row.get(std::string(prefix) + "." + c.sqlName);
        // An outer join that found no row leaves every column of the table null; a single non-null
        // column is enough.
        if (v && !isNull(*v))
            return true;
    }
    return false;
}

// Columns to write: a record's members that hold a value, or a value set's
// present slots, converted to their stored forms (an invalid uuid throws here).
template <class R>
ColumnMap toColumns(const R& record)
{
    ColumnMap out;
    auto add = [&](const ColumnDef& c, const auto& member, size_t) {
        using T = std::remove_cvref_t<decltype(member)>;
        if constexpr (detail::IsSlot<T>::value) {
            // Absent slots are left out of the write, so an update changes only the slots that
            // were set.
            if (member.present())
                out.push_back({c.sqlName, detail::encode(member.value(), c)});
        } else if constexpr (detail::IsOptional<T>::value) {
            if (member)
                out.push_back({c.sqlName, detail::encode(*member, c)});
        } else {
            out.push_back({c.sqlName, detail::encode(member, c)});
        }
    };
    // A value set is walked by its CompanionTraits; anything else is walked as a stored record.
    if constexpr (requires { CompanionTraits<R>::fields; })
        detail::forEachField<CompanionTraits<R>>(record, add);
    else
        detail::forEachField<RecordTraits<R>>(record, add);
    return out;
}

// "Dataset(id: 7, uuid: ..., altUid: null, ...)" / "DatasetsCompanion(id: Value.absent(), ...)".
template <class R>
std::string toText(const R& record)
{
    std::string out;
    auto add = [&](const ColumnDef& c, const auto& member, size_t i) {
        // Traits that set hidesPassword keep the password column out of the text, which also goes
        // into InvalidDataException messages.
        if constexpr (requires { RecordTraits<R>::hidesPassword; }) {
            if (RecordTraits<R>::hidesPassword && c.sqlName == "password")
                return;
        }
        if (i)
            out += ", ";
        out += c.member + ": " + detail::text(member);
    };
    if constexpr (requires { CompanionTraits<R>::fields; }) {
        out = std::string(CompanionTraits<R>::className) + "(";
        detail::forEachField<CompanionTraits<R>>(record, add);
    } else {
        out = std::string(RecordTraits<R>::className) + "(";
        detail::forEachField<RecordTraits<R>>(record, add);
    }
    return out + ")";
}

// Compact JSON object, members in column order under their member names.
template <class R>
std::string toJson(const R& record)
{
    std::string out = "{";
    detail::forEachField<RecordTraits<R>>(
        record, [&](const ColumnDef& c, const auto& member, size_t i) {
            if (i)
                out += ",";
            out += detail::jsonString(c.member) + ":" + detail::json(member);
        });
    return out + "}";
}

template <class R>
size_t hashRecord(const R& record)
{
    size_t seed = 0;
    // The seed starts at 0 and folds every member in column order, so two records with equal
    // members hash alike.
    detail::forEachField<RecordTraits<R>>(record, [&](const ColumnDef&, const auto& member,
                                                      size_t) { detail::hashValue(seed, member); });
    return seed;
}

// The checks before an insert (inserting) or an update: a present null where
// NULL is not allowed, a text over its length, a required slot missing.
template <class C>
VerificationResult verify(const C& values, bool inserting)
{
    VerificationResult failures;
    detail::forEachField<CompanionTraits<C>>(values, [&](const ColumnDef& c, const auto& slot,
                                                         size_t) {
        // The implicit row id and columns that ask for no checks are skipped.
        if (&c == &detail::rowidColumn() || !c.verified())
            return;
        if (!slot.present()) {
            // An absent slot fails only on insert and only for a column required then; an update
            // may leave any slot absent.
            if (inserting && c.requiredOnInsert)
                failures.emplace_back(c.member, kRequiredMessage);
            return;
        }
        using T = std::remove_cvref_t<decltype(slot.value())>;
        if constexpr (detail::IsOptional<T>::value) {
            // A slot that is present but holds null fails on a non-nullable column; the length
            // check is then skipped.
            if (!slot.value() && !c.nullable) {
                failures.emplace_back(c.member, kNotNullableMessage);
                return;
            }
        }
        if constexpr (std::is_same_v<T, std::string>) {
            // Length is counted in code points, so a 10-character limit allows 10 two-byte
            // characters.
            if (c.maxLength && detail::codePoints(slot.value()) > *c.maxLength)
                failures.emplace_back(c.member, "Must at most be " + std::to_string(*c.maxLength) +
                                                    " characters long.");
        }
    });
    return failures;
}

template <class C>
void verifyOrThrow(const C& values, bool inserting)
{
    VerificationResult failures = verify(values, inserting);
    if (!failures.empty())
        throw InvalidDataException(toText(values), std::move(failures));
}

// Verified insert of a value set; gives the new row id.
template <class C>
int64_t insertValues(SqliteConnection& connection, const C& values)
{
    verifyOrThrow(values, true);
    const ColumnMap columns = toColumns(values);
    const std::string& table = CompanionTraits<C>::table().sqlName;
    std::string sql = "INSERT INTO " + quoteIdentifier(table);
    std::vector<SqlValue> params;
    if (columns.empty()) {
        // With no present slots, SQLite fills every column with its default.
        sql += " DEFAULT VALUES";
    } else {
        std::string names, marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            names += (i ? ", " : "") + quoteIdentifier(columns[i].name);
            marks += i ? ", ?" : "?";
            params.push_back(columns[i].value);
        }
        sql += " (" + names + ") VALUES (" + marks + ")";
    }
    connection.run(sql, params);
    // The connection's last inserted row id, read right after the insert on the same connection.
    return connection.lastInsertRowId();
}

// Verified update of the present slots; gives the number of rows changed.
template <class C>
int64_t updateValues(SqliteConnection& connection, const C& values, const std::string& where,
                     std::vector<SqlValue> whereParams)
{
    verifyOrThrow(values, false);
    const ColumnMap columns = toColumns(values);
    // Nothing present means no statement is run and 0 rows are reported.
    if (columns.empty())
        return 0;
    std::string sql = "UPDATE " + quoteIdentifier(CompanionTraits<C>::table().sqlName) + " SET ";
    std::vector<SqlValue> params;
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + quoteIdentifier(columns[i].name) + " = ?";
        params.push_back(columns[i].value);
    }
    // The where text is inserted as given, so its ? marks must match whereParams, which are bound
    // after all SET values.
    sql += " WHERE " + where;
    for (auto& p : whereParams)
        params.push_back(std::move(p));
    return connection.run(sql, params);
}

}  // namespace sorvan::db
