#pragma once

#include "local_db/companions.h"
#include "service_client/model/dataset_models.h"

#include <cstdint>
#include <string>

namespace sorvan::app {

// Turns the service's records into the local database's insert value sets and plans where each
// file version goes under the data folder.
namespace DatasetUtils {

// Dataset, scope, file and attribute values of one remote dataset.
db::DatasetScopeFileAttrCompanion remote2LocalDataset(const brannoc::DatasetRead& dataset);
// A file version in status unavailable with its planned local path. Throws UnsafePathError for
// parts that may not become a path, std::out_of_range for an "S3_validity" beyond the date range.
db::FilesCompanion remote2LocalFile(const brannoc::FileRead& file, const std::string& scopeUuid,
                                    const std::string& datasetUuid);
// Data folder + scope uuid / dataset uuid / file uuid / version id / file name, checked.
std::string makeFilePath(const std::string& scopeUuid, const std::string& datasetUuid,
                         const std::string& fileUuid, int64_t versionId,
                         const std::string& fileName);

// Seconds since the epoch (a fraction allowed) as a UTC instant, cut to whole milliseconds.
DateTime validityFromSeconds(double seconds);

}  // namespace DatasetUtils

}  // namespace sorvan::app
