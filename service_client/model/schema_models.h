/*
 * Declares the schema wire models as field tables, and BRANNOC_DECLARE_MODEL builds a model from
 * each table. Each F row gives a member name, its JSON key, its type, its presence class and its
 * default. Row order is the order in which members are written to JSON. It is also the order in
 * which a build looks for missing Required members. SchemaRead adds created and modified to the
 * SchemaCreate rows, and SchemaReadWithScopes also adds the bound scopes. SchemaUpdate makes every
 * member Optional, so unset members are left out of the body.
 */
#pragma once

#include "service_client/model/model.h"
#include "service_client/model/scope_read_no_schema.h"

namespace brannoc {

// Schemas: named attribute definitions, carried whole as the free JSON value
// `schema`. `description` starts as the empty text in every new builder of
// the three models that have a uuid.

#define BRANNOC_SCHEMA_CREATE_FIELDS(F)                       \
    F(uuid, "uuid", std::string, Required, std::nullopt)      \
    F(name, "name", std::string, Required, std::nullopt)      \
    F(description, "description", std::string, Defaulted, "") \
    F(schema, "schema", JsonValue, Required, std::nullopt)
// A Defaulted row is filled in on read when its key is missing or null. For example,
// SchemaReadWithScopes read with "description":null holds "". Clearing it with
// description(std::nullopt) drops the key from the written body. Because description is not
// Required, a SchemaRead lacking both schema and modified reports schema first.
BRANNOC_DECLARE_MODEL(SchemaCreate, BRANNOC_SCHEMA_CREATE_FIELDS)

#define BRANNOC_SCHEMA_READ_FIELDS(F)                               \
    F(uuid, "uuid", std::string, Required, std::nullopt)            \
    F(name, "name", std::string, Required, std::nullopt)            \
    F(description, "description", std::string, Defaulted, "")       \
    F(schema, "schema", JsonValue, Required, std::nullopt)          \
    F(created, "created", sorvan::DateTime, Required, std::nullopt) \
    F(modified, "modified", sorvan::DateTime, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(SchemaRead, BRANNOC_SCHEMA_READ_FIELDS)

#define BRANNOC_SCHEMA_READ_WITH_SCOPES_FIELDS(F)                     \
    F(uuid, "uuid", std::string, Required, std::nullopt)              \
    F(name, "name", std::string, Required, std::nullopt)              \
    F(description, "description", std::string, Defaulted, "")         \
    F(schema, "schema", JsonValue, Required, std::nullopt)            \
    F(created, "created", sorvan::DateTime, Required, std::nullopt)   \
    F(modified, "modified", sorvan::DateTime, Required, std::nullopt) \
    F(scopes, "scopes", List<ScopeReadNoSchema>, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(SchemaReadWithScopes, BRANNOC_SCHEMA_READ_WITH_SCOPES_FIELDS)

#define BRANNOC_SCHEMA_UPDATE_FIELDS(F)                                \
    F(name, "name", std::string, Optional, std::nullopt)               \
    F(description, "description", std::string, Optional, std::nullopt) \
    F(schema, "schema", JsonValue, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(SchemaUpdate, BRANNOC_SCHEMA_UPDATE_FIELDS)

}  // namespace brannoc
