/*
 * Declares the schema endpoint group, which keeps only its ApiContext. Create and update take
 * models that are sent as JSON bodies.
 */
#pragma once

#include <string>

#include "service_client/api/endpoint.h"
#include "service_client/model/models.h"

namespace brannoc {

// List, create and update attribute schemas.
class SchemaApi
{
public:
    explicit SchemaApi(ApiContext context) : _context(std::move(context)) {}

    QCoro::Task<TypedResponse<List<SchemaReadWithScopes>>> getSchemasApiV2SchemasGet() const;
    QCoro::Task<TypedResponse<JsonValue>> createSchemaApiV2SchemaPost(
        SchemaCreate schemaCreate) const;
    // The schema uuid travels in the query, beside the update body.
    QCoro::Task<TypedResponse<JsonValue>> updateSchemaApiV2SchemaPatch(
        SchemaUpdate schemaUpdate, std::string schemaUuid) const;

private:
    ApiContext _context;
};

}  // namespace brannoc
