/*
 * Groups file versions by uuid and finds one version within those groups. Grouping looks up each
 * file's group by linear search, appends a new group the first time a uuid appears, then
 * stable-sorts each group by version id. findVersion scans the same groups, so its positions match
 * the labels versionLabel gives.
 */
#include "app/core/browser_combo/file_groups.h"

#include <algorithm>

namespace sorvan::app {

std::vector<FileGroup> groupFilesByUuid(const std::vector<FileDBPtr>& files)
{
    std::vector<FileGroup> groups;
    for (const FileDBPtr& file : files) {
        // Null entries are skipped, so the sort below never dereferences one.
        if (!file) {
            continue;
        }
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const FileGroup& g) { return g.uuid == file->uuid(); });
        if (it == groups.end()) {
            groups.push_back(FileGroup{file->uuid(), {}});
            it = std::prev(groups.end());
        }
        it->versions.push_back(file);
    }
    for (FileGroup& group : groups) {
        std::stable_sort(
            group.versions.begin(), group.versions.end(),
            [](const FileDBPtr& a, const FileDBPtr& b) { return a->versionId() < b->versionId(); });
    }
    return groups;
}

QString versionLabel(int position)
{
    return QStringLiteral("V") + QString::number(position);
}

VersionPosition findVersion(const std::vector<FileGroup>& groups, const FileDB& file)
{
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].uuid != file.uuid()) {
            continue;
        }
        const auto& versions = groups[g].versions;
        for (size_t v = 0; v < versions.size(); ++v) {
            if (versions[v]->versionId() == file.versionId()) {
                return {static_cast<int>(g), static_cast<int>(v)};
            }
        }
    }
    // With no match, both fields stay at -1.
    return {};
}

}  // namespace sorvan::app
