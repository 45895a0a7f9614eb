/*
 * Supplies the definitions for the four user models declared in user_models.h, through the model
 * codec's macro.
 */
#include "service_client/model/user_models.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(UserCreate)
BRANNOC_DEFINE_MODEL(UserReadWithScopes)
BRANNOC_DEFINE_MODEL(UserUpdate)
BRANNOC_DEFINE_MODEL(UserUpdateMe)

}  // namespace brannoc
