#include "tools/stand_in_service/endpoints.h"

#include "tools/stand_in_service/object_store.h"

namespace standin {

Json ServiceContext::datasetJson(const Dataset& d) const
{
    std::vector<std::optional<PresignedLink>> links;
    for (const FileVersion& f : d.files)
        links.push_back(store.linkFor(d, f));
    return datasetReadJson(state, d, links);
}

ApiError forbidden()
{
    return ApiError(403, "Not enough permissions");
}

bool canSee(const ServiceState& state, const User& u, const Dataset& d)
{
    const Scope* s = state.findScope(d.scopeUuid);
    return isAdmin(u) || (s && isMember(*s, u.username));
}

User& userOr404(ServiceState& state, const std::string& username)
{
    auto it = state.users.find(username);
    if (it == state.users.end())
        throw ApiError(404, "User not found");
    return it->second;
}

Scope& scopeOr404(ServiceState& state, const std::string& uuid)
{
    auto it = state.scopes.find(uuid);
    if (it == state.scopes.end())
        throw ApiError(404, "Scope not found");
    return it->second;
}

Schema& schemaOr404(ServiceState& state, const std::string& uuid)
{
    auto it = state.schemas.find(uuid);
    if (it == state.schemas.end())
        throw ApiError(404, "Schema not found");
    return it->second;
}

void checkNotEmpty(const std::optional<std::string>& value, const char* key)
{
    if (value && value->empty())
        throw validationError({"body", key}, "ensure this value has at least 1 characters",
                              "value_error.any_str.min_length");
}

void checkEmail(const std::optional<std::string>& email)
{
    if (email && (email->find('@') == std::string::npos || email->front() == '@' ||
                  email->back() == '@'))
        throw validationError({"body", "email"}, "value is not a valid email address",
                              "value_error.email");
}

std::string checkedUuid(const BodyReader& b, const char* key)
{
    std::string v = *b.text(key, true);
    if (!isUuid(v))
        throw validationError({"body", key}, "value is not a valid uuid", "type_error.uuid");
    return lower(v);
}

}  // namespace standin
