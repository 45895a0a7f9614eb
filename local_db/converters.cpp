/*
 * Converts column values between their in-memory forms and the text stored in the local database:
 * date-times as zoneless UTC text, uuids as 32 undashed lower-case digits, keyword lists as a JSON
 * array, and the two enums by member name. Text that does not decode throws ReadError. Uuid text
 * that fails the strict shape check throws UuidFormatError, whose message tells a GUID-like
 * variant digit apart from other bad text. fromSql passes the dashed text it rebuilds back through
 * validate, so reading applies the same check as writing.
 */
#include "local_db/converters.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace sorvan::db {

namespace {

bool isHex(char c)
{
    // Lower-case digits only: callers lower-case first, so 'A' to 'F' count as non-hex here.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string lower(std::string_view s)
{
    // ASCII-only lowering; any byte outside 'A' to 'Z', multibyte UTF-8 included, is copied
    // unchanged.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";
constexpr std::string_view kInvalidUuid = "The provided UUID is invalid.";
constexpr std::string_view kGuidUuid =
    "The provided UUID is not RFC4122 compliant. It seems you might be using a Microsoft GUID. "
    "Relax the validation to accept non-RFC4122 identifiers.";

// Checks the lower-cased text; variantOk tells whether the variant digit alone is wrong.
bool strictShape(const std::string& s, bool& variantOk)
{
    variantOk = true;
    // The expected layout is 8-4-4-4-12 hex digits with dashes at offsets 8, 13, 18 and 23, 36
    // characters in all.
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHex(s[i]))
            return false;
    }
    // Offset 14 is the version digit, accepted from 0 through 8; failing here leaves variantOk
    // true, so validate gives the generic message.
    if (s[14] < '0' || s[14] > '8')
        return false;
    // Offset 19 is the variant digit and only 8, 9, a or b pass; a 'c' there leaves variantOk
    // false, which validate reports as a GUID-like id.
    variantOk = s[19] == '8' || s[19] == '9' || s[19] == 'a' || s[19] == 'b';
    return variantOk;
}

std::string formatDateTime(const DateTimeFields& f)
{
    char buf[64];
    // Example: millisecond 120 gives ".120", and microsecond 456 then appends "456" for ".120456";
    // six fraction digits appear only when microsecond is nonzero.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second, f.millisecond);
    std::string out = buf;
    if (f.microsecond != 0) {
        std::snprintf(buf, sizeof buf, "%03d", f.microsecond);
        out += buf;
    }
    return out;
}

}  // namespace

std::string SqlAlchemyCompatibleDateTime::write(const DateTime& value)
{
    // Converted to UTC and written with no zone mark, which read() takes back as UTC.
    return formatDateTime(value.toUtc().fields());
}

DateTime SqlAlchemyCompatibleDateTime::read(std::string_view stored)
{
    // A zoneless text is UTC, so it gets the mark before its one parse: read
    // as local time it would consult the zone rules for every value.
    std::optional<DateTime> parsed;
    const size_t separator = stored.find_first_of("Tt ");
    const bool hasTime = separator != std::string_view::npos;
    // A zone mark is looked for only after the separator, so the dashes of the date part are not
    // taken for a negative offset.
    if (hasTime && stored.find_first_of("Zz+-", separator + 1) != std::string_view::npos) {
        parsed = DateTime::tryParseIso(stored);
    } else {
        // A date alone gets midnight as well as the UTC mark.
        const std::string_view mark = hasTime ? "Z" : " 00:00:00Z";
        char buf[64];
        // The 64-byte stack buffer avoids an allocation for ordinary lengths; longer text falls
        // back to a concatenated string.
        if (stored.size() + mark.size() <= sizeof buf) {
            std::memcpy(buf, stored.data(), stored.size());
            std::memcpy(buf + stored.size(), mark.data(), mark.size());
            parsed = DateTime::tryParseIso(std::string_view(buf, stored.size() + mark.size()));
        } else {
            parsed = DateTime::tryParseIso(std::string(stored) + std::string(mark));
        }
    }
    if (!parsed)
        throw ReadError("Invalid date format: " + std::string(stored));
    // toUtc makes the result UTC even when the text carried another offset.
    return parsed->toUtc();
}

std::string dateTimeText(const DateTime& value)
{
    // Unlike write(), this keeps the value's own fields and adds 'Z' only for a UTC value.
    std::string out = formatDateTime(value.fields());
    if (value.isUtc())
        out += 'Z';
    return out;
}

std::string UUIDTypeConverter::validate(std::string_view uuid)
{
    std::string s = lower(uuid);
    if (s == kNilUuid)
        return s;
    bool variantOk = true;
    if (strictShape(s, variantOk))
        return s;
    // Would it pass with any hexadecimal variant digit?
    if (!variantOk && isHex(s[19]))
        throw UuidFormatError(std::string(kGuidUuid), std::string(uuid));
    throw UuidFormatError(std::string(kInvalidUuid), std::string(uuid));
}

std::string UUIDTypeConverter::toSql(std::string_view uuid)
{
    std::string s = validate(uuid);
    std::string out;
    // A valid dashed uuid has 36 characters, four of them dashes, which leaves 32 digits.
    out.reserve(32);
    for (char c : s)
        if (c != '-')
            out += c;
    return out;
}

std::string UUIDTypeConverter::fromSql(std::string_view stored)
{
    const std::string s = lower(stored);
    std::array<std::string, 16> bytes;
    size_t count = 0;
    // Collects up to 16 pairs of adjacent hex digits and steps over any other character one at a
    // time, so dashed and undashed stored text both decode.
    for (size_t i = 0; i + 1 < s.size() && count < 16;) {
        if (isHex(s[i]) && isHex(s[i + 1])) {
            bytes[count++] = s.substr(i, 2);
            i += 2;
        } else {
            ++i;
        }
    }
    // Short input is padded with "00" bytes; the padded text still has to pass validate.
    for (; count < 16; ++count)
        bytes[count] = "00";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += bytes[i];
    }
    return validate(text);
}

std::string StringListConverter::toSql(const std::vector<std::string>& list)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto& item : list)
        array.push_back(item);
    // Non-ASCII stays as it is; invalid UTF-8 is replaced rather than thrown on.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> StringListConverter::fromSql(std::string_view stored)
{
    // With allow_exceptions false, malformed JSON yields a discarded value instead of throwing,
    // and the next line turns that into ReadError.
    nlohmann::json parsed = nlohmann::json::parse(stored, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        throw ReadError("Keywords are not a JSON array: " + std::string(stored));
    std::vector<std::string> out;
    out.reserve(parsed.size());
    for (const auto& item : parsed) {
        if (!item.is_string())
            throw ReadError("Keywords hold a value that is not a string: " + std::string(stored));
        out.push_back(item.get<std::string>());
    }
    return out;
}

namespace {
// The names follow enumerator order, so an index converts directly to and from the enum value.
constexpr std::array<std::string_view, 6> kFileTypeNames = {"HDF5", "HDF5_NETCDF", "NDARRAY",
                                                            "JSON", "TEXT",        "UNKNOWN"};
constexpr std::array<std::string_view, 4> kFileStatusNames = {"writing", "complete", "unavailable",
                                                              "available"};
}  // namespace

std::string_view enumName(FileType v)
{
    // at() throws std::out_of_range for a value outside the table instead of reading past its end.
    return kFileTypeNames.at(static_cast<size_t>(v));
}
std::string_view enumName(FileStatus v)
{
    return kFileStatusNames.at(static_cast<size_t>(v));
}

template <>
FileType enumFromName<FileType>(std::string_view name)
{
    // A linear, case-sensitive scan; the index of the matching name is the enumerator.
    for (size_t i = 0; i < kFileTypeNames.size(); ++i)
        if (kFileTypeNames[i] == name)
            return static_cast<FileType>(i);
    throw ReadError("No FileType value named " + std::string(name));
}

template <>
FileStatus enumFromName<FileStatus>(std::string_view name)
{
    for (size_t i = 0; i < kFileStatusNames.size(); ++i)
        if (kFileStatusNames[i] == name)
            return static_cast<FileStatus>(i);
    throw ReadError("No FileStatus value named " + std::string(name));
}

}  // namespace sorvan::db
