#pragma once

#include "service_client/model/model.h"

namespace brannoc {

// Summary of a scope as a schema record lists the scopes bound to it.
#define BRANNOC_SCOPE_READ_NO_SCHEMA_FIELDS(F)                         \
    F(name, "name", std::string, Required, std::nullopt)               \
    F(uuid, "uuid", std::string, Required, std::nullopt)               \
    F(description, "description", std::string, Required, std::nullopt) \
    F(archived, "archived", bool, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(ScopeReadNoSchema, BRANNOC_SCOPE_READ_NO_SCHEMA_FIELDS)

}  // namespace brannoc
