/*
 * Supplies the definitions for the three validation-error models through the model codec's macro.
 */
#include "service_client/model/validation_error_models.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(HTTPValidationError)
BRANNOC_DEFINE_MODEL(LocationInner)
BRANNOC_DEFINE_MODEL(ValidationError)

}  // namespace brannoc
