/*
 * Expands BRANNOC_DEFINE_MODEL once, for the scope summary ScopeReadNoSchema.
 */
#include "service_client/model/scope_read_no_schema.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(ScopeReadNoSchema)

}  // namespace brannoc
