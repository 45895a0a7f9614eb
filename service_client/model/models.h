#pragma once

// Every wire model, enumeration and the serializer registry.
//
//   auto search = brannoc::DatasetSearch::create([&](brannoc::DatasetSearch::Builder& b) {
//       b.scopeUuids().push_back(scopeUuid);        // nested list builder, filled in place
//       b.attributes().set("sample", {"A", "B"});
//       b.searchQuery(text).ranking(1).startDate(day.toUtc());
//   });
//   std::string body = search.toJson().dump();
//   auto found = brannoc::standardSerializers().deserialize<brannoc::List<brannoc::DatasetRead>>(
//       brannoc::JsonValue::parse(responseText));
//
// Value accessors are named as the members: required ones return const T&,
// the others const std::optional<T>&. Builder accessors return the slot
// (std::optional<T>&), or for lists, maps and nested models the nested
// builder, created empty on first use; setters take std::optional<...>.

#include "service_client/model/dataset_models.h"
#include "service_client/model/date.h"
#include "service_client/model/file_models.h"
#include "service_client/model/json_value.h"
#include "service_client/model/model_errors.h"
#include "service_client/model/schema_models.h"
#include "service_client/model/scope_models.h"
#include "service_client/model/scope_read_no_schema.h"
#include "service_client/model/serializers.h"
#include "service_client/model/token.h"
#include "service_client/model/user_models.h"
#include "service_client/model/user_read.h"
#include "service_client/model/validation_error_models.h"
