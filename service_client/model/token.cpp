/*
 * Supplies the definitions for the Token login model declared in its header, through the model
 * codec's macro.
 */
#include "service_client/model/token.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(Token)

}  // namespace brannoc
