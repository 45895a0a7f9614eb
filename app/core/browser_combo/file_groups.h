#pragma once

#include "app/core/models/file_db.h"

#include <QString>

#include <string>
#include <vector>

namespace sorvan::app {

// The versions of one file, lowest version id first.
struct FileGroup
{
    std::string uuid;
    std::vector<FileDBPtr> versions;
};

// The data file versions of a dataset grouped by file uuid, the files in the order their uuids
// first appear, each file's versions sorted by version id (equal ids keep their order).
std::vector<FileGroup> groupFilesByUuid(const std::vector<FileDBPtr>& files);

// The label of the version at `position` of its sorted group: "V0", "V1", ...
QString versionLabel(int position);

// The group and position of a version (same uuid and version id); {-1, -1} when absent.
struct VersionPosition
{
    int group = -1;
    int version = -1;
};
VersionPosition findVersion(const std::vector<FileGroup>& groups, const FileDB& file);

}  // namespace sorvan::app
