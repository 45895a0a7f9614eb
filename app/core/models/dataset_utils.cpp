/*
 * Converts one dataset record read from the service into the local database's value sets: the
 * dataset row, its scope row, one file row per file version and one attribute row per attribute.
 * remote2LocalDataset copies the fields and passes each file to remote2LocalFile, which plans a
 * local path through makeFilePath and turns optional validity seconds into a UTC instant. An
 * exception from any file ends the whole conversion, so no partial bundle is returned.
 */
#include "app/core/models/dataset_utils.h"

#include "app/core/api_client/stored_tokens.h"
#include "app/core/models/data_paths.h"
#include "app/core/models/file_db_type.h"
#include "local_db/utility/folders.h"

#include <cmath>
#include <stdexcept>

namespace sorvan::app {

DateTime DatasetUtils::validityFromSeconds(double seconds)
{
    // Truncation goes toward zero: 1.9996 s gives 1999.6 ms, kept as 1999, and -1.5 s gives -1500.
    const double ms = std::trunc(seconds * 1000.0);
    // NaN and infinite input fail here, as does a value beyond kMaxDateTimeMs on either side of
    // the epoch, so the cast below cannot overflow.
    if (!std::isfinite(ms) || std::fabs(ms) > static_cast<double>(kMaxDateTimeMs)) {
        throw std::out_of_range("Invalid S3_validity: " + std::to_string(seconds) +
                                " seconds from the epoch is outside the date-time range");
    }
    return DateTime::fromMillisecondsSinceEpoch(static_cast<int64_t>(ms), true);
}

std::string DatasetUtils::makeFilePath(const std::string& scopeUuid, const std::string& datasetUuid,
                                       const std::string& fileUuid, int64_t versionId,
                                       const std::string& fileName)
{
    return makeDataFilePath(db::getDataDir(), scopeUuid, datasetUuid, fileUuid, versionId,
                            fileName);
}

db::FilesCompanion DatasetUtils::remote2LocalFile(const brannoc::FileRead& file,
                                                  const std::string& scopeUuid,
                                                  const std::string& datasetUuid)
{
    db::FilesCompanion c;
    c.name = file.name();
    c.filename = file.filename();
    c.fileGenerator = std::optional<std::string>(file.fileGenerator());
    c.uuid = file.uuid();
    c.versionId = file.versionId();
    c.creator = file.creator();
    c.type = TypeRemoteLocal::remote2LocalFileType(file.type());
    c.collected = file.collected();
    c.created = file.created();
    c.modified = file.modified();
    c.etag = file.etag();
    c.size = file.size();
    // Every new row starts unavailable whatever its remote status; the path below is only planned,
    // and no file is made.
    c.status = db::FileStatus::unavailable;
    c.localPath = std::optional<std::string>(
        makeFilePath(scopeUuid, datasetUuid, file.uuid(), file.versionId(), file.filename()));
    c.S3Link = file.s3Link();
    // A missing validity stays missing; a present one that is out of range throws
    // std::out_of_range and abandons the row.
    c.S3Validity = file.s3Validity()
                       ? std::optional<DateTime>(validityFromSeconds(file.s3Validity()->toDouble()))
                       : std::optional<DateTime>();
    c.lastAccessed = std::optional<DateTime>(DateTime::nowUtc());
    return c;
}

db::DatasetScopeFileAttrCompanion DatasetUtils::remote2LocalDataset(
    const brannoc::DatasetRead& dataset)
{
    db::DatasetScopeFileAttrCompanion bundle;
    db::DatasetsCompanion& d = bundle.dataset;
    d.uuid = dataset.uuid();
    d.altUid = dataset.altUid();
    d.collected = dataset.collected();
    d.created = dataset.created();
    d.modified = dataset.modified();
    d.name = dataset.name();
    d.creator = dataset.creator();
    d.description = dataset.description();
    d.keywords = dataset.keywords();
    d.ranking = dataset.ranking();
    // Rows built from the service's record count as synchronized.
    d.synchronized = true;

    const brannoc::ScopeRead& scope = dataset.scope();
    db::ScopesCompanion& s = bundle.scope;
    s.uuid = scope.uuid();
    s.created = scope.created();
    s.modified = scope.modified();
    s.name = scope.name();
    s.description = scope.description();
    s.archived = scope.archived();

    for (const brannoc::FileRead& f : dataset.files()) {
        // Each file's path is planned under this dataset's own scope and dataset uuids.
        bundle.files.push_back(remote2LocalFile(f, scope.uuid(), dataset.uuid()));
    }
    // Without attributes, the bundle has no attribute rows.
    if (dataset.attributes()) {
        for (const auto& [key, value] : *dataset.attributes()) {
            db::DatasetAttrsCompanion a;
            a.key = key;
            a.value = value;
            bundle.attrs.push_back(std::move(a));
        }
    }
    return bundle;
}

}  // namespace sorvan::app
