/*
 * Expands BRANNOC_DEFINE_MODEL, from the codec header, once for each of the four schema models.
 */
#include "service_client/model/schema_models.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(SchemaCreate)
BRANNOC_DEFINE_MODEL(SchemaRead)
BRANNOC_DEFINE_MODEL(SchemaReadWithScopes)
BRANNOC_DEFINE_MODEL(SchemaUpdate)

}  // namespace brannoc
