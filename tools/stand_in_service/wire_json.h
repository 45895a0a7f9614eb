#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/stand_in_service/service_state.h"

namespace standin {

// The JSON forms the service answers with (keys in the service's order).
Json userReadJson(const User& u);
Json userReadWithScopesJson(const ServiceState& s, const User& u);
Json schemaReadJson(const Schema& s);
Json schemaReadWithScopesJson(const ServiceState& s, const Schema& schema);
Json scopeReadJson(const ServiceState& s, const Scope& scope);
Json scopeReadWithUsersJson(const ServiceState& s, const Scope& scope);
Json scopeReadNoSchemaJson(const Scope& scope);

// A presigned link of one secured version: address and expiry in seconds since the epoch.
struct PresignedLink
{
    std::string url;
    double validity = 0;
};
Json fileReadJson(const FileVersion& f, const std::optional<PresignedLink>& link);
Json datasetReadJson(const ServiceState& s, const Dataset& d,
                     const std::vector<std::optional<PresignedLink>>& links);

// Reads a request body member by member; every complaint is a 422 naming
// the member, as the service's validation does.
class BodyReader
{
public:
    // Throws 422 when the text is not a JSON object.
    explicit BodyReader(const std::string& text);

    bool has(const char* key) const;
    std::optional<std::string> text(const char* key, bool required = false) const;
    std::optional<int64_t> integer(const char* key, bool required = false) const;
    std::optional<bool> boolean(const char* key) const;
    std::optional<DateTime> dateTime(const char* key) const;
    std::optional<std::vector<std::string>> textList(const char* key) const;
    std::optional<std::map<std::string, std::string>> textMap(const char* key) const;
    std::optional<std::map<std::string, std::vector<std::string>>> textListMap(
        const char* key) const;
    std::optional<Json> any(const char* key, bool required = false) const;

private:
    [[noreturn]] void fail(const char* key, const std::string& msg, const std::string& type) const;
    const Json* value(const char* key) const;
    Json _json;
};

// A JSON text for the "detail" body of an error.
std::string errorBody(const Json& detail);

}  // namespace standin
