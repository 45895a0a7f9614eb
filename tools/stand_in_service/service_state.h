#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/date_time.h"

namespace standin {

using Json = nlohmann::ordered_json;
using sorvan::DateTime;

// An answer other than success: the status and the "detail" of the error body
// (a text, or for 422 a list of validation errors as the service writes them).
class ApiError : public std::runtime_error
{
public:
    ApiError(int statusCode, Json detailBody);
    int status;
    Json detail;
};

// 422 with one validation error; loc is e.g. {"body", "name"} or {"query", "offset"}.
ApiError validationError(std::vector<std::string> loc, std::string msg, std::string type);

class SeedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class UserType { admin, scopeAdmin, standardUser, superuser };
enum class FileStatus { announced, pending, secured };

std::string wireName(UserType type);
std::string wireName(FileStatus status);
std::optional<UserType> userTypeFromWire(std::string_view text);
std::optional<FileStatus> fileStatusFromWire(std::string_view text);
bool isFileType(std::string_view text);

struct User
{
    std::string username;
    std::string firstname;
    std::string lastname;
    std::string email;
    UserType userType = UserType::standardUser;
    std::optional<DateTime> disableOn;
    DateTime created;
    DateTime modified;
    bool active = true;
    std::string passwordHash;  // never written anywhere
};

struct Schema
{
    std::string uuid;
    std::string name;
    std::optional<std::string> description;
    Json schema;
    DateTime created;
    DateTime modified;
};

struct Scope
{
    std::string name;
    std::string uuid;
    std::string description;
    bool archived = false;
    DateTime created;
    DateTime modified;
    std::optional<std::string> schemaUuid;
    std::vector<std::string> members;  // user names, in the order they joined
};

struct FileVersion
{
    std::string name;
    std::string uuid;
    std::string filename;
    std::string fileGenerator;
    int64_t versionId = 1;
    std::string creator;
    DateTime collected;
    int64_t size = 0;
    std::string type = "UNKNOWN";  // wire name of the file kind
    DateTime created;
    DateTime modified;
    std::optional<std::string> etag;
    FileStatus status = FileStatus::secured;
    std::filesystem::path content;  // absolute; empty when the store holds no bytes
};

struct Dataset
{
    std::string uuid;
    std::optional<std::string> altUid;
    DateTime collected;
    std::string name;
    std::string creator;
    std::optional<std::string> description;
    std::vector<std::string> keywords;
    int64_t ranking = 0;
    DateTime created;
    DateTime modified;
    std::string scopeUuid;
    std::optional<std::map<std::string, std::string>> attributes;
    std::vector<FileVersion> files;
};

// Filter of the dataset search and of the distinct reads. Empty lists and
// texts filter nothing.
struct DatasetFilter
{
    std::vector<std::string> scopeUuids;
    std::map<std::string, std::vector<std::string>> attributes;
    std::string searchQuery;
    std::optional<int64_t> ranking;
    std::optional<DateTime> startDate;  // inclusive
    std::optional<DateTime> endDate;    // exclusive
};

// The whole record set of the service, loaded from a seed folder.
struct ServiceState
{
    std::map<std::string, User> users;      // by user name
    std::map<std::string, Schema> schemas;  // by uuid
    std::map<std::string, Scope> scopes;    // by uuid
    std::vector<Dataset> datasets;          // in seed order

    // Reads <seedDir>/seed.json; relative date-times ("today-2d+9h30m",
    // "now-15m") are taken relative to `now`. Throws SeedError.
    static ServiceState load(const std::filesystem::path& seedDir, DateTime now);

    const User* findUser(const std::string& username) const;
    const Scope* findScope(const std::string& uuid) const;
    const Schema* findSchema(const std::string& uuid) const;
    Dataset* findDataset(const std::string& uuid);
    // Every version of one file, over all datasets, in version order.
    std::vector<FileVersion*> fileVersions(const std::string& fileUuid);
    const Dataset* datasetOfFile(const std::string& fileUuid) const;

    // Datasets that pass the filter, newest collection first. `ignoreAttribute`
    // leaves one attribute's condition out (for the distinct values of it).
    std::vector<const Dataset*> select(const DatasetFilter& filter,
                                       const std::vector<std::string>& visibleScopes,
                                       const std::string* ignoreAttribute = nullptr) const;
};

// Admins and superusers see and change everything; scope admins manage scopes,
// schemas and list users as well.
bool isAdmin(const User& u);
bool isManager(const User& u);
bool isMember(const Scope& s, const std::string& username);
// Active and not past its "disable_on".
bool isEnabled(const User& u, DateTime now);

// 36-character dashed hexadecimal form.
bool isUuid(std::string_view text);
std::string lower(std::string_view text);

// Milliseconds since the epoch, the clock of tokens and links.
int64_t nowMs();

// "today-2d+9h30m", "now+1h" or ISO-8601 (without a zone: UTC).
std::optional<DateTime> parseSeedDateTime(std::string_view text, DateTime now);

// The service writes instants as "2024-03-05T10:00:00.000Z".
std::string isoUtc(const DateTime& t);

}  // namespace standin
