/*
 * Declares the scope endpoint group, a const holder of one ApiContext. Each method returns a QCoro
 * task yielding a TypedResponse.
 */
#pragma once

#include <optional>
#include <string>

#include "service_client/api/endpoint.h"
#include "service_client/model/models.h"

namespace brannoc {

// Scopes: list, read, create, update, their schema and their members.
class ScopeApi
{
public:
    // The context is moved in, and only the serializers pointer is kept, so the registry must
    // outlive the group.
    explicit ScopeApi(ApiContext context) : _context(std::move(context)) {}

    // Called with no arguments, this sends offset=0 and no limit.
    QCoro::Task<TypedResponse<List<ScopeReadWithUsers>>> getScopesApiV2ScopesGet(
        int64_t offset = 0, std::optional<int64_t> limit = std::nullopt) const;
    QCoro::Task<TypedResponse<ScopeReadWithUsers>> getScopeApiV2ScopeGet(
        std::string scopeUuid) const;
    QCoro::Task<TypedResponse<JsonValue>> createScopeApiV2ScopePost(ScopeCreate scopeCreate) const;
    QCoro::Task<TypedResponse<JsonValue>> updateScopeApiV2ScopePatch(ScopeUpdate scopeUpdate,
                                                                     std::string scopeUuid) const;
    // Both schema calls take the schema uuid before the scope uuid; swapping them swaps the two
    // query values.
    QCoro::Task<TypedResponse<JsonValue>> assignSchemaToScopeApiV2ScopeAssignSchemaPut(
        std::string schemaUuid, std::string scopeUuid) const;
    QCoro::Task<TypedResponse<JsonValue>> removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete(
        std::string schemaUuid, std::string scopeUuid) const;
    // Both member calls take the scope uuid before the username.
    QCoro::Task<TypedResponse<JsonValue>> assignUserToScopeApiV2ScopeAssignMembersPut(
        std::string scopeUuid, std::string username) const;
    QCoro::Task<TypedResponse<JsonValue>> removeUserFromScopeApiV2ScopeRemoveMembersDelete(
        std::string scopeUuid, std::string username) const;

private:
    ApiContext _context;
};

}  // namespace brannoc
