/*
 * Helpers shared by the handlers: a dataset's read form with one link slot per file version, the
 * 403 error, dataset visibility, lookups that answer 404, and body checks that throw validation
 * errors naming the member.
 */
#include "tools/stand_in_service/endpoints.h"

#include "tools/stand_in_service/object_store.h"

namespace standin {

namespace {

// Uses find rather than operator[], so a missing key throws instead of inserting an empty record.
template <typename Record>
Record& recordOr404(std::map<std::string, Record>& records, const std::string& key,
                    const char* notFound)
{
    auto it = records.find(key);
    if (it == records.end())
        throw ApiError(404, notFound);
    return it->second;
}

}  // namespace

Json ServiceContext::datasetJson(const Dataset& d) const
{
    // One slot per file version, in the order of d.files, so datasetReadJson can pair links with
    // versions by position; an empty optional stands for a version without a link.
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
    // Admins see every dataset, even one whose scope is missing; other users need membership in an
    // existing scope.
    const Scope* s = state.findScope(d.scopeUuid);
    return isAdmin(u) || (s && isMember(*s, u.username));
}

User& userOr404(ServiceState& state, const std::string& username)
{
    return recordOr404(state.users, username, "User not found");
}

Scope& scopeOr404(ServiceState& state, const std::string& uuid)
{
    return recordOr404(state.scopes, uuid, "Scope not found");
}

Schema& schemaOr404(ServiceState& state, const std::string& uuid)
{
    return recordOr404(state.schemas, uuid, "Schema not found");
}

void checkNotEmpty(const std::optional<std::string>& value, const char* key)
{
    // An absent member passes; only a present but empty string fails.
    if (value && value->empty())
        throw validationError({"body", key}, "ensure this value has at least 1 characters",
                              "value_error.any_str.min_length");
}

void checkEmail(const std::optional<std::string>& email)
{
    // A loose check: an '@' that is neither first nor last is enough, so "a@b" passes while "@b"
    // and "a@" fail.
    if (email &&
        (email->find('@') == std::string::npos || email->front() == '@' || email->back() == '@'))
        throw validationError({"body", "email"}, "value is not a valid email address",
                              "value_error.email");
}

std::string checkedUuid(const BodyReader& b, const char* key)
{
    // The member is read as required and checked as given, then returned in lower case, so
    // mixed-case input yields the same key.
    std::string v = *b.text(key, true);
    if (!isUuid(v))
        throw validationError({"body", key}, "value is not a valid uuid", "type_error.uuid");
    return lower(v);
}

}  // namespace standin
