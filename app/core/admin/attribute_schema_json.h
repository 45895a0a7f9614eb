#pragma once

// The attribute schema as JSON documents. Only for the files that build or read them: the JSON
// library is slow to compile.

#include "app/core/admin/attribute_schema.h"

#include <nlohmann/json.hpp>

namespace sorvan::app {

nlohmann::ordered_json schemaToMap(const Schema& schema);
nlohmann::ordered_json attributeToMap(const Attribute& attribute);
Attribute attributeFromMap(const nlohmann::ordered_json& map);

}  // namespace sorvan::app
