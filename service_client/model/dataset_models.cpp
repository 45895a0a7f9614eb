/*
 * Emits the model definitions for the dataset types declared in the header, and builds the uuid
 * wrapper used as a query value.
 */
#include "service_client/model/dataset_models.h"

#include "service_client/model/model_codec.h"

namespace brannoc {

BRANNOC_DEFINE_MODEL(DatasetCreate)
BRANNOC_DEFINE_MODEL(DatasetRead)
BRANNOC_DEFINE_MODEL(DatasetSearch)
BRANNOC_DEFINE_MODEL(DatasetSelection)
BRANNOC_DEFINE_MODEL(DatasetUpdate)
BRANNOC_DEFINE_MODEL(DatasetUuid)

}  // namespace brannoc

namespace brannoc {

DatasetUuid makeDatasetUuid(std::string uuid)
{
    // Only alternative 0 is filled; alternative 1 stays empty.
    return DatasetUuid::create(
        [&](DatasetUuid::Builder& b) { b.anyOf(UuidAnyOf::of<0>(std::move(uuid))); });
}

}  // namespace brannoc
