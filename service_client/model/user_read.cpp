#include "service_client/model/user_read.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(UserRead)

}  // namespace brannoc
