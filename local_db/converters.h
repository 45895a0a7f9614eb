#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"

namespace sorvan::db {

// The two enumerations of the local schema, stored by member name.
enum class FileType { HDF5, HDF5_NETCDF, NDARRAY, JSON, TEXT, UNKNOWN };
enum class FileStatus { writing, complete, unavailable, available };

// A stored value that does not decode (bad uuid text, keywords, enum name,
// date-time text, or a NULL where the column forbids it).
class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A uuid that is refused on write or in a comparison.
class UuidFormatError : public std::invalid_argument
{
public:
    UuidFormatError(const std::string& message, std::string source)
        : std::invalid_argument(message), _source(std::move(source))
    {}
    const std::string& source() const { return _source; }

private:
    std::string _source;
};

// Date-times as the companion tool stores them: UTC text, no zone mark,
// three fraction digits, six when there are microseconds.
struct SqlAlchemyCompatibleDateTime
{
    static constexpr std::string_view sqlTypeName = "TEXT";
    static std::string write(const DateTime& value);
    // A zoneless text is UTC; the result is always marked UTC. Throws ReadError.
    static DateTime read(std::string_view stored);
};

struct UUIDTypeConverter
{
    // Dashed text (any case) to 32 lower-case digits. Throws UuidFormatError.
    static std::string toSql(std::string_view uuid);
    // Stored text to the dashed lower-case form. Throws UuidFormatError.
    static std::string fromSql(std::string_view stored);
    // Validates and lower-cases a dashed uuid. Throws UuidFormatError.
    static std::string validate(std::string_view uuid);
};

struct StringListConverter
{
    static std::string toSql(const std::vector<std::string>& list);
    // Throws ReadError unless the text is a JSON array of strings.
    static std::vector<std::string> fromSql(std::string_view stored);
};

std::string_view enumName(FileType v);
std::string_view enumName(FileStatus v);
// Exact, case-sensitive lookup; throws ReadError for an unknown name.
template <class E>
E enumFromName(std::string_view name);
template <>
FileType enumFromName<FileType>(std::string_view name);
template <>
FileStatus enumFromName<FileStatus>(std::string_view name);
inline constexpr std::string_view enumTypeName(FileType)
{
    return "FileType";
}
inline constexpr std::string_view enumTypeName(FileStatus)
{
    return "FileStatus";
}

// "2024-03-05 14:07:09.120456Z": the text form rows and value sets use.
std::string dateTimeText(const DateTime& value);

}  // namespace sorvan::db
