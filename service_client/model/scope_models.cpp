/*
 * Expands BRANNOC_DEFINE_MODEL once for each of the four scope models declared in scope_models.h.
 */
#include "service_client/model/scope_models.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(ScopeCreate)
BRANNOC_DEFINE_MODEL(ScopeRead)
BRANNOC_DEFINE_MODEL(ScopeReadWithUsers)
BRANNOC_DEFINE_MODEL(ScopeUpdate)

}  // namespace brannoc
