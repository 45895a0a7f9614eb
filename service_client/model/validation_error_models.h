#pragma once

#include "service_client/model/model.h"

namespace brannoc {

// The body with which the service refuses input that fails its validation.

// Where an offending input sits: a text or an integer, written bare.
using LocationAnyOf = AnyOf<std::string, int64_t>;
#define BRANNOC_LOCATION_INNER_FIELDS(F) F(anyOf, nullptr, LocationAnyOf, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(LocationInner, BRANNOC_LOCATION_INNER_FIELDS)

#define BRANNOC_VALIDATION_ERROR_FIELDS(F)                     \
    F(loc, "loc", List<LocationInner>, Required, std::nullopt) \
    F(msg, "msg", std::string, Required, std::nullopt)         \
    F(type, "type", std::string, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(ValidationError, BRANNOC_VALIDATION_ERROR_FIELDS)

#define BRANNOC_HTTP_VALIDATION_ERROR_FIELDS(F) \
    F(detail, "detail", List<ValidationError>, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(HTTPValidationError, BRANNOC_HTTP_VALIDATION_ERROR_FIELDS)

}  // namespace brannoc
