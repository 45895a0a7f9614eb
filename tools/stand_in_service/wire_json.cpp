/*
 * Turns service records into the JSON bodies the service answers with, and reads request bodies
 * into typed values. The read functions build on each other: a scope embeds its schema, a user or
 * a schema lists its scopes, and a dataset embeds its scope and one entry per file version.
 * BodyReader parses a body once, treats null members as absent, and turns each type mismatch into
 * a 422 located at body.<key>. errorBody wraps any detail in the {"detail": ...} form used by
 * error answers.
 */
#include "tools/stand_in_service/wire_json.h"

namespace standin {

Json userReadJson(const User& u)
{
    Json j = Json::object();
    j["username"] = u.username;
    j["firstname"] = u.firstname;
    j["lastname"] = u.lastname;
    j["email"] = u.email;
    j["user_type"] = wireName(u.userType);
    // disable_on is left out when unset, while etag further down is sent as null instead.
    if (u.disableOn)
        j["disable_on"] = isoUtc(*u.disableOn);
    j["created"] = isoUtc(u.created);
    j["modified"] = isoUtc(u.modified);
    j["active"] = u.active;
    return j;
}

Json userReadWithScopesJson(const ServiceState& s, const User& u)
{
    Json j = userReadJson(u);
    Json scopes = Json::array();
    // Scans every scope and lists those that have the user as a member.
    for (const auto& [uuid, scope] : s.scopes)
        if (isMember(scope, u.username))
            scopes.push_back(scopeReadJson(s, scope));
    j["scopes"] = std::move(scopes);
    return j;
}

Json schemaReadJson(const Schema& s)
{
    Json j = Json::object();
    j["uuid"] = s.uuid;
    j["name"] = s.name;
    if (s.description)
        j["description"] = *s.description;
    j["schema"] = s.schema;
    j["created"] = isoUtc(s.created);
    j["modified"] = isoUtc(s.modified);
    return j;
}

Json schemaReadWithScopesJson(const ServiceState& s, const Schema& schema)
{
    Json j = schemaReadJson(schema);
    Json scopes = Json::array();
    // Each matching scope is listed in the short form, without its schema.
    for (const auto& [uuid, scope] : s.scopes)
        if (scope.schemaUuid == schema.uuid)
            scopes.push_back(scopeReadNoSchemaJson(scope));
    j["scopes"] = std::move(scopes);
    return j;
}

Json scopeReadNoSchemaJson(const Scope& scope)
{
    Json j = Json::object();
    j["name"] = scope.name;
    j["uuid"] = scope.uuid;
    j["description"] = scope.description;
    j["archived"] = scope.archived;
    return j;
}

Json scopeReadJson(const ServiceState& s, const Scope& scope)
{
    Json j = scopeReadNoSchemaJson(scope);
    j["created"] = isoUtc(scope.created);
    j["modified"] = isoUtc(scope.modified);
    // A scope with no schema uuid, or whose schema is not found, gets "schema": null.
    const Schema* schema = scope.schemaUuid ? s.findSchema(*scope.schemaUuid) : nullptr;
    j["schema"] = schema ? schemaReadJson(*schema) : Json(nullptr);
    return j;
}

Json scopeReadWithUsersJson(const ServiceState& s, const Scope& scope)
{
    Json j = scopeReadJson(s, scope);
    Json users = Json::array();
    for (const std::string& name : scope.members)
        if (const User* u = s.findUser(name))
            users.push_back(userReadJson(*u));
    j["users"] = std::move(users);
    return j;
}

Json fileReadJson(const FileVersion& f, const std::optional<PresignedLink>& link)
{
    Json j = Json::object();
    j["name"] = f.name;
    j["uuid"] = f.uuid;
    j["filename"] = f.filename;
    j["file_generator"] = f.fileGenerator;
    j["version_id"] = f.versionId;
    j["creator"] = f.creator;
    j["collected"] = isoUtc(f.collected);
    j["size"] = f.size;
    j["type"] = f.type;
    j["created"] = isoUtc(f.created);
    j["modified"] = isoUtc(f.modified);
    j["etag"] = f.etag ? Json(*f.etag) : Json(nullptr);
    j["status"] = wireName(f.status);
    // S3_link and S3_validity appear only for versions that were given a link.
    if (link) {
        j["S3_link"] = link->url;
        j["S3_validity"] = link->validity;
    }
    return j;
}

Json datasetReadJson(const ServiceState& s, const Dataset& d,
                     const std::vector<std::optional<PresignedLink>>& links)
{
    Json j = Json::object();
    j["uuid"] = d.uuid;
    if (d.altUid)
        j["alt_uid"] = *d.altUid;
    j["collected"] = isoUtc(d.collected);
    j["name"] = d.name;
    j["creator"] = d.creator;
    if (d.description)
        j["description"] = *d.description;
    j["keywords"] = d.keywords;
    j["ranking"] = d.ranking;
    j["created"] = isoUtc(d.created);
    j["modified"] = isoUtc(d.modified);
    const Scope* scope = s.findScope(d.scopeUuid);
    j["scope"] = scope ? scopeReadJson(s, *scope) : Json(nullptr);
    if (d.attributes) {
        Json a = Json::object();
        for (const auto& [k, v] : *d.attributes)
            a[k] = v;
        j["attributes"] = std::move(a);
    }
    Json files = Json::array();
    // links runs parallel to files by index, and a shorter list leaves the later files without a
    // link: 3 files and 2 links give no link on the third.
    for (size_t i = 0; i < d.files.size(); ++i)
        files.push_back(fileReadJson(d.files[i], i < links.size() ? links[i] : std::nullopt));
    j["files"] = std::move(files);
    return j;
}

BodyReader::BodyReader(const std::string& text)
{
    // Any parse error becomes a single 422 on the whole body.
    try {
        _json = Json::parse(text);
    } catch (const std::exception&) {
        throw validationError({"body"}, "value is not a valid JSON document",
                              "value_error.jsondecode");
    }
    // Valid JSON that is not an object, such as [1] or "x", is rejected as well, so every accessor
    // below can look members up by key.
    if (!_json.is_object())
        throw validationError({"body"}, "value is not a valid dict", "type_error.dict");
}

// Marked noreturn, so the readers below reach get<> only after their type check has passed.
void BodyReader::fail(const char* key, const std::string& msg, const std::string& type) const
{
    throw validationError({"body", key}, msg, type);
}

const Json* BodyReader::value(const char* key) const
{
    auto it = _json.find(key);
    // A member sent as null counts as absent: an optional member with null reads as not given, and
    // a required one as missing.
    if (it == _json.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool BodyReader::has(const char* key) const
{
    return value(key) != nullptr;
}

std::optional<std::string> BodyReader::text(const char* key, bool required) const
{
    const Json* v = value(key);
    if (!v) {
        if (required)
            fail(key, "field required", "value_error.missing");
        return std::nullopt;
    }
    // Numbers and other types are not converted to text; 5 fails with type_error.str.
    if (!v->is_string())
        fail(key, "str type expected", "type_error.str");
    return v->get<std::string>();
}

std::optional<int64_t> BodyReader::integer(const char* key, bool required) const
{
    const Json* v = value(key);
    if (!v) {
        if (required)
            fail(key, "field required", "value_error.missing");
        return std::nullopt;
    }
    // Only integral JSON numbers pass; 1.5 fails.
    if (!v->is_number_integer())
        fail(key, "value is not a valid integer", "type_error.integer");
    return v->get<int64_t>();
}

std::optional<bool> BodyReader::boolean(const char* key) const
{
    const Json* v = value(key);
    if (!v)
        return std::nullopt;
    // Unlike activeOf in the user endpoints, this does not accept texts such as "true".
    if (!v->is_boolean())
        fail(key, "value could not be parsed to a boolean", "type_error.bool");
    return v->get<bool>();
}

std::optional<DateTime> BodyReader::dateTime(const char* key) const
{
    auto t = text(key);
    if (!t)
        return std::nullopt;
    auto parsed = DateTime::tryParseIso(*t);
    if (!parsed)
        fail(key, "invalid datetime format", "value_error.datetime");
    if (parsed->isUtc())
        return parsed;
    // Without a zone the service takes the text as UTC.
    auto f = parsed->fields();
    // The wall-clock fields are kept down to the microsecond and only the zone is set, so 10:30
    // with no zone is stored as 10:30 UTC.
    return DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond,
                         f.microsecond);
}

std::optional<std::vector<std::string>> BodyReader::textList(const char* key) const
{
    const Json* v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        fail(key, "value is not a valid list", "type_error.list");
    std::vector<std::string> out;
    // One non-string element fails the whole list under the member's key, not under the element's
    // index.
    for (const Json& e : *v) {
        if (!e.is_string())
            fail(key, "str type expected", "type_error.str");
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::optional<std::map<std::string, std::string>> BodyReader::textMap(const char* key) const
{
    const Json* v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_object())
        fail(key, "value is not a valid dict", "type_error.dict");
    std::map<std::string, std::string> out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (!it.value().is_string())
            fail(key, "str type expected", "type_error.str");
        // Entries come out sorted by key in the std::map, whatever their order in the body.
        out[it.key()] = it.value().get<std::string>();
    }
    return out;
}

std::optional<std::map<std::string, std::vector<std::string>>> BodyReader::textListMap(
    const char* key) const
{
    const Json* v = value(key);
    if (!v)
        return std::nullopt;
    if (!v->is_object())
        fail(key, "value is not a valid dict", "type_error.dict");
    std::map<std::string, std::vector<std::string>> out;
    for (auto it = v->begin(); it != v->end(); ++it) {
        if (!it.value().is_array())
            fail(key, "value is not a valid list", "type_error.list");
        // The list for a key is created even when its array is empty, so {"k": []} yields k with
        // no texts.
        auto& list = out[it.key()];
        for (const Json& e : it.value()) {
            if (!e.is_string())
                fail(key, "str type expected", "type_error.str");
            list.push_back(e.get<std::string>());
        }
    }
    return out;
}

std::optional<Json> BodyReader::any(const char* key, bool required) const
{
    const Json* v = value(key);
    if (!v) {
        if (required)
            fail(key, "field required", "value_error.missing");
        return std::nullopt;
    }
    // The value is returned as a copy with no type check, for callers that read several shapes.
    return *v;
}

std::string errorBody(const Json& detail)
{
    // A detail of "Not authenticated" gives {"detail":"Not authenticated"}.
    Json j = Json::object();
    j["detail"] = detail;
    return j.dump();
}

}  // namespace standin
