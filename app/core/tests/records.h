/*
 * Builds service JSON records and local database rows with fixed UUIDs and field values, so tests
 * can set up the same dataset on both sides and vary only modified times, file versions and types.
 * The JSON builders nest: datasetJson embeds scopeJson and takes a files array made by fileJson,
 * and remoteDataset parses the result into a service record. localDataset and localFile fill the
 * matching local rows, whose name, ranking and keywords differ from the JSON so that a test can
 * tell which side a merged value came from.
 */
#pragma once

// Service records and local rows for tests, written out field by field.
#include "local_db/dataset_scope_file_attr.h"
#include "service_client/model/dataset_models.h"

#include <nlohmann/json.hpp>

#include <string>

namespace sorvan::app::testing {

// The JSON builders and the local rows share these UUIDs, so both sides name the same scope,
// dataset and files.
inline const char* kScopeUuid = "0a1b2c3d-0000-4000-8000-00000000000a";
inline const char* kDatasetUuid = "d5000000-0000-4000-8000-000000000001";
inline const char* kFileUuid = "f1000000-0000-4000-8000-000000000001";
inline const char* kJsonFileUuid = "f1000000-0000-4000-8000-000000000002";

inline nlohmann::json scopeJson()
{
    return {{"name", "A"},
            {"uuid", kScopeUuid},
            {"description", "scope a"},
            {"archived", false},
            {"created", "2024-01-01T00:00:00.000Z"},
            {"modified", "2024-01-02T00:00:00.000Z"},
            {"schema", nullptr}};
}

// Every field is fixed except uuid, version, modified, type and filename; S3_validity is given in
// seconds, 1.5 here.
inline nlohmann::json fileJson(const std::string& uuid, int version, const std::string& modified,
                               const std::string& type = "HDF5_NETCDF",
                               const std::string& filename = "data.h5")
{
    return {{"name", "data"},
            {"uuid", uuid},
            {"filename", filename},
            {"file_generator", "gen"},
            {"version_id", version},
            {"creator", "ann"},
            {"collected", "2024-03-05T10:00:00Z"},
            {"size", 10},
            {"type", type},
            {"created", "2024-03-05T10:00:00Z"},
            {"modified", modified},
            {"etag", nullptr},
            {"status", "secured"},
            {"S3_link", "https://store.example/x"},
            {"S3_validity", 1.5}};
}

// files is inserted as given, so an empty array yields a dataset without files; attributes holds
// the single pair sample to S1.
inline nlohmann::json datasetJson(const std::string& modified, nlohmann::json files)
{
    return {{"uuid", kDatasetUuid},  {"alt_uid", "M1"},      {"collected", "2024-03-05T10:00:00Z"},
            {"name", "remote name"}, {"creator", "ann"},     {"description", "remote description"},
            {"keywords", {"qubit"}}, {"ranking", 0},         {"created", "2024-03-05T10:00:00Z"},
            {"modified", modified},  {"scope", scopeJson()}, {"attributes", {{"sample", "S1"}}},
            {"files", files}};
}

inline brannoc::DatasetRead remoteDataset(const nlohmann::json& j)
{
    return brannoc::DatasetRead::fromJson(brannoc::JsonValue(j));
}

inline db::File localFile(const std::string& uuid, int version, const DateTime& modified,
                          db::FileType type = db::FileType::HDF5_NETCDF)
{
    db::File f;
    // The row id equals the version, so two versions of one uuid get different ids.
    f.id = version;
    f.name = "data";
    f.filename = "data.h5";
    f.uuid = uuid;
    f.versionId = version;
    f.creator = "ann";
    f.type = type;
    f.collected = DateTime::utc(2024, 3, 5, 10);
    f.created = DateTime::utc(2024, 3, 5, 10);
    f.modified = modified;
    // Every local file starts unavailable, whatever the remote status.
    f.status = db::FileStatus::unavailable;
    f.localPath = "/nowhere/data.h5";
    return f;
}

inline db::DatasetScopeFileAttr localDataset(const DateTime& modified, std::vector<db::File> files)
{
    db::DatasetScopeFileAttr d;
    // The dataset id 7 and scope id 3 are fixed, and tests check the id after a merge.
    d.dataset.id = 7;
    d.dataset.uuid = kDatasetUuid;
    d.dataset.collected = DateTime::utc(2024, 3, 5, 10);
    d.dataset.created = DateTime::utc(2024, 3, 5, 10);
    d.dataset.modified = modified;
    // "local name", ranking 1 and the keyword "local" differ from datasetJson's values so that the
    // winning side is visible.
    d.dataset.name = "local name";
    d.dataset.creator = "ann";
    d.dataset.keywords = {"local"};
    d.dataset.ranking = 1;
    d.scope.id = 3;
    d.scope.uuid = kScopeUuid;
    d.scope.name = "A";
    // The files are moved in as given, duplicates included.
    d.files = std::move(files);
    return d;
}

}  // namespace sorvan::app::testing
