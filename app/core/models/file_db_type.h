#pragma once

#include "local_db/converters.h"
#include "service_client/model/file_models.h"

#include <string>

namespace sorvan::app {

// The browser's file type.
enum class FileDBType { HDF5, HDF5_NETCDF, NDARRAY, JSON, TEXT, UNKNOWN };

// "FileDBType.HDF5_NETCDF" and so on.
std::string toString(FileDBType type);

namespace TypeRemoteLocal {
// Member of the same name; std::invalid_argument "Invalid enum value: ..." otherwise.
db::FileType remote2LocalFileType(brannoc::FileType type);
}  // namespace TypeRemoteLocal

namespace TypeDBConverter {
// Member of the same name; std::runtime_error "Unknown file status: ..." otherwise.
FileDBType parseFileTypeRemote(brannoc::FileType type);
FileDBType parseFileTypeLocal(db::FileType type);
}  // namespace TypeDBConverter

}  // namespace sorvan::app
