/*
 * Declares the scope wire models as field tables of the same form as the schema models. It
 * includes schema_models.h because ScopeRead nests a SchemaRead, and user_read.h because
 * ScopeReadWithUsers holds a list of UserRead. ScopeRead and ScopeReadWithUsers share their first
 * seven rows. ScopeUpdate makes name, description and archived Optional, so only the members that
 * were set are sent.
 */
#pragma once

#include "service_client/model/model.h"
#include "service_client/model/schema_models.h"
#include "service_client/model/user_read.h"

namespace brannoc {

// Unlike the schema models, description is Required here and name comes before uuid. Writing
// follows this row order whatever order the setters ran in, so the body is name, uuid,
// description.
#define BRANNOC_SCOPE_CREATE_FIELDS(F)                   \
    F(name, "name", std::string, Required, std::nullopt) \
    F(uuid, "uuid", std::string, Required, std::nullopt) \
    F(description, "description", std::string, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(ScopeCreate, BRANNOC_SCOPE_CREATE_FIELDS)

// A scope with its schema; `schema` is written as null when absent.
#define BRANNOC_SCOPE_READ_FIELDS(F)                                   \
    F(name, "name", std::string, Required, std::nullopt)               \
    F(uuid, "uuid", std::string, Required, std::nullopt)               \
    F(description, "description", std::string, Required, std::nullopt) \
    F(archived, "archived", bool, Required, std::nullopt)              \
    F(created, "created", sorvan::DateTime, Required, std::nullopt)    \
    F(modified, "modified", sorvan::DateTime, Required, std::nullopt)  \
    F(schema, "schema", SchemaRead, Nullable, std::nullopt)
BRANNOC_DECLARE_MODEL(ScopeRead, BRANNOC_SCOPE_READ_FIELDS)

#define BRANNOC_SCOPE_READ_WITH_USERS_FIELDS(F)                        \
    F(name, "name", std::string, Required, std::nullopt)               \
    F(uuid, "uuid", std::string, Required, std::nullopt)               \
    F(description, "description", std::string, Required, std::nullopt) \
    F(archived, "archived", bool, Required, std::nullopt)              \
    F(created, "created", sorvan::DateTime, Required, std::nullopt)    \
    F(modified, "modified", sorvan::DateTime, Required, std::nullopt)  \
    F(schema, "schema", SchemaRead, Nullable, std::nullopt)            \
    F(users, "users", List<UserRead>, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(ScopeReadWithUsers, BRANNOC_SCOPE_READ_WITH_USERS_FIELDS)

#define BRANNOC_SCOPE_UPDATE_FIELDS(F)                                 \
    F(name, "name", std::string, Optional, std::nullopt)               \
    F(description, "description", std::string, Optional, std::nullopt) \
    F(archived, "archived", bool, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(ScopeUpdate, BRANNOC_SCOPE_UPDATE_FIELDS)

}  // namespace brannoc
