/*
 * Translates file types between the dataset service's brannoc::FileType, the local database's
 * db::FileType and the browser's FileDBType, and names FileDBType values as text. Each function is
 * a switch that lists every enumerator and has no default. Only a value outside the enumerators,
 * such as one cast from an int, gets past the switch. toString still returns a name for it, and
 * the converters throw.
 */
#include "app/core/models/file_db_type.h"

#include <stdexcept>

namespace sorvan::app {

std::string toString(FileDBType type)
{
    // Each case returns the enumerator's own name, so toString(FileDBType::JSON) gives
    // "FileDBType.JSON".
    switch (type) {
        case FileDBType::HDF5:
            return "FileDBType.HDF5";
        case FileDBType::HDF5_NETCDF:
            return "FileDBType.HDF5_NETCDF";
        case FileDBType::NDARRAY:
            return "FileDBType.NDARRAY";
        case FileDBType::JSON:
            return "FileDBType.JSON";
        case FileDBType::TEXT:
            return "FileDBType.TEXT";
        case FileDBType::UNKNOWN:
            return "FileDBType.UNKNOWN";
    }
    // Only a value outside the enumerators gets here, so it is named by its number:
    // static_cast<FileDBType>(9) gives "FileDBType.9".
    return "FileDBType." + std::to_string(static_cast<int>(type));
}

db::FileType TypeRemoteLocal::remote2LocalFileType(brannoc::FileType type)
{
    switch (type) {
        // The remote spellings hDF5 and hDF5NETCDF map to HDF5 and HDF5_NETCDF; every other member
        // maps to the member of the same name.
        case brannoc::FileType::hDF5:
            return db::FileType::HDF5;
        case brannoc::FileType::hDF5NETCDF:
            return db::FileType::HDF5_NETCDF;
        case brannoc::FileType::NDARRAY:
            return db::FileType::NDARRAY;
        case brannoc::FileType::JSON:
            return db::FileType::JSON;
        case brannoc::FileType::TEXT:
            return db::FileType::TEXT;
        case brannoc::FileType::UNKNOWN:
            return db::FileType::UNKNOWN;
    }
    // This converter throws std::invalid_argument, while the two TypeDBConverter functions throw
    // std::runtime_error, so a caller that catches one type does not catch the other.
    throw std::invalid_argument("Invalid enum value: " + std::to_string(static_cast<int>(type)));
}

FileDBType TypeDBConverter::parseFileTypeRemote(brannoc::FileType type)
{
    switch (type) {
        case brannoc::FileType::hDF5:
            return FileDBType::HDF5;
        case brannoc::FileType::hDF5NETCDF:
            return FileDBType::HDF5_NETCDF;
        case brannoc::FileType::NDARRAY:
            return FileDBType::NDARRAY;
        case brannoc::FileType::JSON:
            return FileDBType::JSON;
        case brannoc::FileType::TEXT:
            return FileDBType::TEXT;
        case brannoc::FileType::UNKNOWN:
            return FileDBType::UNKNOWN;
    }
    throw std::runtime_error("Unknown file status: " + std::to_string(static_cast<int>(type)));
}

FileDBType TypeDBConverter::parseFileTypeLocal(db::FileType type)
{
    switch (type) {
        case db::FileType::HDF5:
            return FileDBType::HDF5;
        case db::FileType::HDF5_NETCDF:
            return FileDBType::HDF5_NETCDF;
        case db::FileType::NDARRAY:
            return FileDBType::NDARRAY;
        case db::FileType::JSON:
            return FileDBType::JSON;
        case db::FileType::TEXT:
            return FileDBType::TEXT;
        case db::FileType::UNKNOWN:
            return FileDBType::UNKNOWN;
    }
    throw std::runtime_error("Unknown file status: " + std::to_string(static_cast<int>(type)));
}

}  // namespace sorvan::app
