#pragma once

#include "service_client/model/dataset_models.h"
#include "service_client/model/file_models.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>

namespace sorvan::app {

// The reads from the dataset service that the dataset and file models make while they sync and
// download. The caller hands one in (the service connection is one), so the models do not reach
// for the connection that itself builds them. Must outlive the operation it is handed to.
class ServiceReader
{
public:
    virtual ~ServiceReader() = default;

    // The service's record of the dataset; none when the service does not know it.
    virtual QCoro::Task<std::optional<brannoc::DatasetRead>> getDataset(
        std::string datasetUuid) = 0;
    // One version of a file; none when the service does not list it.
    virtual QCoro::Task<std::optional<brannoc::FileRead>> getFileWithVersion(std::string fileUuid,
                                                                             int64_t versionId) = 0;
};

}  // namespace sorvan::app
