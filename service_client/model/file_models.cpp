/*
 * Emits, through model_codec.h, the out-of-line definitions of the five file models declared in
 * the header.
 */
#include "service_client/model/file_models.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(FileCreate)
BRANNOC_DEFINE_MODEL(FileRead)
BRANNOC_DEFINE_MODEL(FileSelect)
BRANNOC_DEFINE_MODEL(FileSignedUploadLinks)
BRANNOC_DEFINE_MODEL(FileValidate)

}  // namespace brannoc
