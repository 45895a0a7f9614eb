/*
 * Implements the scope endpoint group. Listing and reading build their query in place. The four
 * schema and member calls share one helper that puts "scope_uuid" first, then their second key,
 * and they send no body. Create and update send their model as JSON, and update also names the
 * scope in the query. The mutating calls read their answer as an untyped JsonValue.
 */
#include "service_client/api/scope_api.h"

#include "service_client/api/encode_query_parameter.h"
#include "service_client/api/endpoint_call.h"

namespace brannoc {

namespace {
// The schema and member endpoints name the scope first, whatever the argument order.
QueryParameters scopeAnd(const Serializers& s, const std::string& scopeUuid, const char* key,
                         const std::string& value)
{
    // Both values are std::string, so encodeQueryParameter passes them through as text.
    QueryParameters query;
    query.set(QStringLiteral("scope_uuid"), encodeQueryParameter(s, scopeUuid));
    query.set(QString::fromLatin1(key), encodeQueryParameter(s, value));
    return query;
}
}  // namespace

// Offset is always sent (the header defaults it to 0); limit is sent only when given. For example,
// getScopes(20) sends offset=20 with no limit key.
QCoro::Task<TypedResponse<List<ScopeReadWithUsers>>> ScopeApi::getScopesApiV2ScopesGet(
    int64_t offset, std::optional<int64_t> limit) const
{
    const Serializers& s = *_context.serializers;
    QueryParameters query;
    query.set(QStringLiteral("offset"), encodeQueryParameter(s, offset));
    if (limit) {
        query.set(QStringLiteral("limit"), encodeQueryParameter(s, *limit));
    }
    return callEndpoint<List<ScopeReadWithUsers>>(_context, endpoints::scopes, std::move(query),
                                                  {});
}

// A single scope comes back with its users. An empty answer, or a JSON null, gives an absent
// result rather than an error.
QCoro::Task<TypedResponse<ScopeReadWithUsers>> ScopeApi::getScopeApiV2ScopeGet(
    std::string scopeUuid) const
{
    QueryParameters query;
    query.set(QStringLiteral("scope_uuid"), encodeQueryParameter(*_context.serializers, scopeUuid));
    return callEndpoint<ScopeReadWithUsers>(_context, endpoints::scope, std::move(query), {});
}

// No query; the model is written as JSON only when callEndpoint runs the writer.
QCoro::Task<TypedResponse<JsonValue>> ScopeApi::createScopeApiV2ScopePost(
    ScopeCreate scopeCreate) const
{
    return callEndpoint<JsonValue>(_context, endpoints::createScope, {},
                                   jsonBody(std::move(scopeCreate)));
}

// The scope is named in the query while the changes travel in the body.
QCoro::Task<TypedResponse<JsonValue>> ScopeApi::updateScopeApiV2ScopePatch(
    ScopeUpdate scopeUpdate, std::string scopeUuid) const
{
    QueryParameters query;
    query.set(QStringLiteral("scope_uuid"), encodeQueryParameter(*_context.serializers, scopeUuid));
    return callEndpoint<JsonValue>(_context, endpoints::updateScope, std::move(query),
                                   jsonBody(std::move(scopeUpdate)));
}

// The schema comes first in the arguments, but scopeAnd reverses them in the query. For example,
// ("s1", "c1") gives scope_uuid=c1, then schema_uuid=s1.
QCoro::Task<TypedResponse<JsonValue>> ScopeApi::assignSchemaToScopeApiV2ScopeAssignSchemaPut(
    std::string schemaUuid, std::string scopeUuid) const
{
    // This is a PUT with an empty BodyWriter, so no body and no content type are set.
    return callEndpoint<JsonValue>(
        _context, endpoints::assignSchema,
        scopeAnd(*_context.serializers, scopeUuid, "schema_uuid", schemaUuid), {});
}

// This DELETE carries the same two query keys as the assign call.
QCoro::Task<TypedResponse<JsonValue>> ScopeApi::removeSchemaFromScopeApiV2ScopeRemoveSchemaDelete(
    std::string schemaUuid, std::string scopeUuid) const
{
    return callEndpoint<JsonValue>(
        _context, endpoints::removeSchema,
        scopeAnd(*_context.serializers, scopeUuid, "schema_uuid", schemaUuid), {});
}

// The member calls take the scope first, matching the query order.
QCoro::Task<TypedResponse<JsonValue>> ScopeApi::assignUserToScopeApiV2ScopeAssignMembersPut(
    std::string scopeUuid, std::string username) const
{
    return callEndpoint<JsonValue>(_context, endpoints::assignMembers,
                                   scopeAnd(*_context.serializers, scopeUuid, "username", username),
                                   {});
}

// The user is identified by username, not by uuid.
QCoro::Task<TypedResponse<JsonValue>> ScopeApi::removeUserFromScopeApiV2ScopeRemoveMembersDelete(
    std::string scopeUuid, std::string username) const
{
    return callEndpoint<JsonValue>(_context, endpoints::removeMembers,
                                   scopeAnd(*_context.serializers, scopeUuid, "username", username),
                                   {});
}

}  // namespace brannoc
