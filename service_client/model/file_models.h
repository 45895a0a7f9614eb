/*
 * Declares the wire models for file versions as field tables expanded by BRANNOC_DECLARE_MODEL,
 * and the EnumTraits that give FileStatus and FileType their texts. Each table row names the C++
 * member, its JSON key, its type and its Presence, which decides whether the member must be set
 * and when it is written. Every model keys on uuid and version_id, and FileSignedUploadLinks and
 * FileValidate also share upload_id. The partSize row is Defaulted, so every new
 * FileSignedUploadLinks builder starts with 5 * 1024 * 1024 = 5242880 there. The definitions come
 * from BRANNOC_DEFINE_MODEL in the matching .cpp.
 */
#pragma once

#include <array>

#include "service_client/model/model.h"

namespace brannoc {

// State of a file version on the service.
enum class FileStatus { announced, pending, secured };

// Kind of a file version; distinct from the local database's file kinds.
enum class FileType { hDF5, hDF5NETCDF, NDARRAY, JSON, TEXT, UNKNOWN };

template <>
struct EnumTraits<FileStatus>
{
    static constexpr const char* kName = "FileStatus";
    // Three entries, one per FileStatus enumerator in declaration order; the two texts of each
    // entry are the same word.
    static constexpr std::array<EnumEntry<FileStatus>, 3> entries{{
        {FileStatus::announced, "announced", "announced"},
        {FileStatus::pending, "pending", "pending"},
        {FileStatus::secured, "secured", "secured"},
    }};
};

template <>
struct EnumTraits<FileType>
{
    static constexpr const char* kName = "FileType";
    // Six entries, one per FileType enumerator; the second text differs from the first only for
    // hDF5 ("HDF5") and hDF5NETCDF ("HDF5_NETCDF"), so code that picks one text or the other
    // spells those two kinds differently.
    static constexpr std::array<EnumEntry<FileType>, 6> entries{{
        {FileType::hDF5, "hDF5", "HDF5"},
        {FileType::hDF5NETCDF, "hDF5NETCDF", "HDF5_NETCDF"},
        {FileType::NDARRAY, "NDARRAY", "NDARRAY"},
        {FileType::JSON, "JSON", "JSON"},
        {FileType::TEXT, "TEXT", "TEXT"},
        {FileType::UNKNOWN, "UNKNOWN", "UNKNOWN"},
    }};
};

// One stored file version. `s3Validity` is the expiry of `s3Link` in seconds
// since the Unix epoch (a fraction allowed); `etag` is written as null when
// absent.
#define BRANNOC_FILE_READ_FIELDS(F)                                         \
    F(name, "name", std::string, Required, std::nullopt)                    \
    F(uuid, "uuid", std::string, Required, std::nullopt)                    \
    F(filename, "filename", std::string, Required, std::nullopt)            \
    F(fileGenerator, "file_generator", std::string, Required, std::nullopt) \
    F(versionId, "version_id", int64_t, Required, std::nullopt)             \
    F(creator, "creator", std::string, Required, std::nullopt)              \
    F(collected, "collected", sorvan::DateTime, Required, std::nullopt)     \
    F(size, "size", int64_t, Required, std::nullopt)                        \
    F(type, "type", FileType, Required, std::nullopt)                       \
    F(created, "created", sorvan::DateTime, Required, std::nullopt)         \
    F(modified, "modified", sorvan::DateTime, Required, std::nullopt)       \
    F(etag, "etag", std::string, Nullable, std::nullopt)                    \
    F(status, "status", FileStatus, Required, std::nullopt)                 \
    F(s3Link, "S3_link", std::string, Optional, std::nullopt)               \
    F(s3Validity, "S3_validity", Number, Optional, std::nullopt)
// FileRead repeats FileCreate's first nine rows but has no ds_uuid, and adds created, modified,
// etag, status and the S3 pair; s3Link and s3Validity are Optional, so neither is written when
// unset.
BRANNOC_DECLARE_MODEL(FileRead, BRANNOC_FILE_READ_FIELDS)

#define BRANNOC_FILE_CREATE_FIELDS(F)                                       \
    F(name, "name", std::string, Required, std::nullopt)                    \
    F(uuid, "uuid", std::string, Required, std::nullopt)                    \
    F(filename, "filename", std::string, Required, std::nullopt)            \
    F(fileGenerator, "file_generator", std::string, Required, std::nullopt) \
    F(versionId, "version_id", int64_t, Required, std::nullopt)             \
    F(creator, "creator", std::string, Required, std::nullopt)              \
    F(collected, "collected", sorvan::DateTime, Required, std::nullopt)     \
    F(size, "size", int64_t, Required, std::nullopt)                        \
    F(type, "type", FileType, Required, std::nullopt)                       \
    F(dsUuid, "ds_uuid", std::string, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(FileCreate, BRANNOC_FILE_CREATE_FIELDS)

#define BRANNOC_FILE_SELECT_FIELDS(F)                    \
    F(uuid, "uuid", std::string, Required, std::nullopt) \
    F(versionId, "version_id", int64_t, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(FileSelect, BRANNOC_FILE_SELECT_FIELDS)

#define BRANNOC_FILE_SIGNED_UPLOAD_LINKS_FIELDS(F)                         \
    F(uuid, "uuid", std::string, Required, std::nullopt)                   \
    F(versionId, "version_id", int64_t, Required, std::nullopt)            \
    F(uploadId, "upload_id", std::string, Required, std::nullopt)          \
    F(partSize, "part_size", int64_t, Defaulted, int64_t{5 * 1024 * 1024}) \
    F(presignedUrls, "presigned_urls", StringList, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(FileSignedUploadLinks, BRANNOC_FILE_SIGNED_UPLOAD_LINKS_FIELDS)

#define BRANNOC_FILE_VALIDATE_FIELDS(F)                           \
    F(uuid, "uuid", std::string, Required, std::nullopt)          \
    F(versionId, "version_id", int64_t, Required, std::nullopt)   \
    F(uploadId, "upload_id", std::string, Required, std::nullopt) \
    F(etags, "etags", StringList, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(FileValidate, BRANNOC_FILE_VALIDATE_FIELDS)

}  // namespace brannoc
