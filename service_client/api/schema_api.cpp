/*
 * Implements the schema endpoint group by passing query values and JSON body writers to
 * callEndpoint.
 */
#include "service_client/api/schema_api.h"

#include "service_client/api/encode_query_parameter.h"
#include "service_client/api/endpoint_call.h"

namespace brannoc {

// This always asks from offset 0 and never sends a limit key, so the caller cannot page.
QCoro::Task<TypedResponse<List<SchemaReadWithScopes>>> SchemaApi::getSchemasApiV2SchemasGet() const
{
    QueryParameters query;
    query.set(QStringLiteral("offset"), encodeQueryParameter(*_context.serializers, int64_t{0}));
    return callEndpoint<List<SchemaReadWithScopes>>(_context, endpoints::schemas, std::move(query),
                                                    {});
}

QCoro::Task<TypedResponse<JsonValue>> SchemaApi::createSchemaApiV2SchemaPost(
    SchemaCreate schemaCreate) const
{
    // Create sends no query, and its answer is read as an untyped JsonValue.
    return callEndpoint<JsonValue>(_context, endpoints::createSchema, {},
                                   jsonBody(std::move(schemaCreate)));
}

QCoro::Task<TypedResponse<JsonValue>> SchemaApi::updateSchemaApiV2SchemaPatch(
    SchemaUpdate schemaUpdate, std::string schemaUuid) const
{
    QueryParameters query;
    // The uuid is a plain string, so it becomes the "schema_uuid" value unchanged.
    query.set(QStringLiteral("schema_uuid"),
              encodeQueryParameter(*_context.serializers, schemaUuid));
    return callEndpoint<JsonValue>(_context, endpoints::updateSchema, std::move(query),
                                   jsonBody(std::move(schemaUpdate)));
}

}  // namespace brannoc
