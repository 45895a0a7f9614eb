#pragma once

#include <functional>
#include <memory>

#include "service_client/http/http_client.h"
#include "service_client/model/serializers.h"

namespace brannoc {

// What an endpoint group holds: the shared HTTP client and the registry.
struct ApiContext
{
    std::shared_ptr<HttpClient> http;
    const Serializers* serializers = nullptr;
};

// One row of the endpoint table: what differs between endpoints beyond their
// query, body and result type.
struct Endpoint
{
    const char* name;     // the operation, for error texts
    const char* method;   // "GET", "POST", "PATCH", "PUT", "DELETE"
    const char* path;     // exactly as the service spells it
    bool secured = true;  // carries the "OAuth2PasswordBearer" requirement
};

// The 24 endpoints of the service.
namespace endpoints {
// Datasets.
inline constexpr Endpoint readDataset{"readDatasetApiV2DatasetGet", "GET", "/api/v2/dataset/"};
inline constexpr Endpoint updateDataset{"updateDatasetApiV2DatasetPatch", "PATCH",
                                        "/api/v2/dataset/"};
inline constexpr Endpoint datasetSearch{"datasetSearchApiV2DatasetsSearchPost", "POST",
                                        "/api/v2/datasets/search/"};
inline constexpr Endpoint datasetDistinctDates{
    "datasetGetDistinctDatesApiV2DatasetsDistinctDatesPost", "POST",
    "/api/v2/datasets/distinct_dates/"};
inline constexpr Endpoint datasetAttributes{"datasetGetAttributesApiV2DatasetsAttributesPost",
                                            "POST", "/api/v2/datasets/attributes/"};
// Token and users.
inline constexpr Endpoint token{"getTokenApiV2TokenPost", "POST", "/api/v2/token", false};
inline constexpr Endpoint myUserInfo{"getMyUserInfoApiV2UserMeGet", "GET", "/api/v2/user/me/"};
inline constexpr Endpoint updateUserMe{"updateUserApiV2UserMePatch", "PATCH", "/api/v2/user/me"};
inline constexpr Endpoint users{"getUsersApiV2UsersGet", "GET", "/api/v2/users/"};
inline constexpr Endpoint user{"getUserApiV2UserGet", "GET", "/api/v2/user/"};
inline constexpr Endpoint createUser{"createUserApiV2UserPost", "POST", "/api/v2/user/"};
inline constexpr Endpoint updateUser{"updateUserApiV2UserPatch", "PATCH", "/api/v2/user"};
// Scopes.
inline constexpr Endpoint scopes{"getScopesApiV2ScopesGet", "GET", "/api/v2/scopes/"};
inline constexpr Endpoint scope{"getScopeApiV2ScopeGet", "GET", "/api/v2/scope/"};
inline constexpr Endpoint createScope{"createScopeApiV2ScopePost", "POST", "/api/v2/scope/"};
inline constexpr Endpoint updateScope{"updateScopeApiV2ScopePatch", "PATCH", "/api/v2/scope/"};
inline constexpr Endpoint assignSchema{"assignSchemaToScopeApiV2ScopeAssignSchemaPut", "PUT",
                                       "/api/v2/scope/assign_schema/"};
inline constexpr Endpoint removeSchema{"removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete",
                                       "DELETE", "/api/v2/scope/remove_schema/"};
inline constexpr Endpoint assignMembers{"assignUserToScopeApiV2ScopeAssignMembersPut", "PUT",
                                        "/api/v2/scope/assign_members/"};
inline constexpr Endpoint removeMembers{"removeUserFromScopeApiV2ScopeRemoveMembersDelete",
                                        "DELETE", "/api/v2/scope/remove_members/"};
// Schemas.
inline constexpr Endpoint schemas{"getSchemasApiV2SchemasGet", "GET", "/api/v2/schemas/"};
inline constexpr Endpoint createSchema{"createSchemaApiV2SchemaPost", "POST", "/api/v2/schema/"};
inline constexpr Endpoint updateSchema{"updateSchemaApiV2SchemaPatch", "PATCH", "/api/v2/schema/"};
// Files.
inline constexpr Endpoint readFile{"readFileApiV2FileGet", "GET", "/api/v2/file/"};
}  // namespace endpoints

// Writes a request body; may throw (a date-time not in UTC, for instance).
using BodyWriter = std::function<RequestBody(const Serializers&)>;

// The one call pattern of every endpoint: security metadata, body, query,
// send, and the result read as `Result` (absent for an empty body). Failures
// to write or read arrive as HttpError of kind unknown; the HTTP client's own
// errors pass unchanged; a cancelled token fails the call with an error of kind cancel.
// Defined in endpoint_call.h.
template <class Result>
QCoro::Task<TypedResponse<Result>> callEndpoint(ApiContext context, Endpoint endpoint,
                                                QueryParameters query, BodyWriter writeBody,
                                                std::shared_ptr<CancelToken> cancelToken = nullptr);

// A body writer for a model sent as JSON.
template <class Model>
BodyWriter jsonBody(Model model)
{
    return [model = std::move(model)](const Serializers& serializers) {
        return RequestBody::json(QByteArray::fromStdString(serializers.serialize(model).dump()));
    };
}

}  // namespace brannoc
