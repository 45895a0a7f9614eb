/*
 * Builds StorageError messages and checks in advance whether a planned file fits its disk.
 * diskLimitsFor asks pathconf and fs::space about the folder, or about its nearest existing
 * parent, and keeps the DiskLimits defaults where the system gives no answer. checkStorable
 * compares a planned path and size with those limits and throws before anything is written.
 * storageError turns the error code of a failed write into a reason in words.
 */
#include "app/core/models/storage_error.h"

#include "app/core/models/data_paths.h"
#include "common/amount_text.h"

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace sorvan::app {

namespace fs = std::filesystem;

namespace {

fs::path nearestExistingFolder(fs::path folder)
{
    std::error_code error;
    // Climbs one parent at a time until a directory exists. It stops at the root, whose parent is
    // itself, or when a relative path runs out. Example: "/data/a/b" with only "/data" present
    // gives "/data".
    while (!folder.empty() && !fs::is_directory(folder, error)) {
        const fs::path up = folder.parent_path();
        if (up == folder) {
            break;
        }
        folder = up;
    }
    return folder;
}

Sentence reasonOf(const std::string& folder, std::error_code error)
{
    // Only errno-style categories are mapped to fixed reasons; other errors fall through to the
    // system's message.
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        switch (error.value()) {
            case ENAMETOOLONG:
                return Sentence("its name or path is too long for the disk");
            case ENOSPC:
                return Sentence("there is no space left on the disk");
#ifdef EDQUOT
            case EDQUOT:
                return Sentence("the disk quota is used up");
#endif
            case EACCES:
            case EPERM:
                return Sentence("there is no permission to write in ",
                                Quoted{printableText(folder)});
            case EROFS:
                return Sentence("the disk of ", Quoted{printableText(folder)}, " is read-only");
            case EFBIG:
                return Sentence("the file is larger than the system allows");
            default:
                break;
        }
    }
    // The system message gets a lowercase first letter so that it reads on after the colon:
    // "Input/output error" becomes "input/output error (in …)".
    QString words = QString::fromStdString(error.message());
    if (!words.isEmpty()) {
        words[0] = words[0].toLower();
    }
    return Sentence(words.toStdString() + " (in ", Quoted{printableText(folder)}, ")");
}

}  // namespace

bool isStorageError(std::exception_ptr failure)
{
    try {
        // Rethrowing is how the dynamic type of the stored exception is tested.
        std::rethrow_exception(failure);
    } catch (const StorageError&) {
        return true;
    } catch (...) {
    }
    return false;
}

StorageError storageError(const std::string& fileName, const Sentence& reason)
{
    return StorageError(
        Sentence("The data file ", Quoted{printableText(fileName)}, " cannot be stored: ", reason));
}

StorageError storageError(const std::string& fileName, const std::string& folder,
                          std::error_code error)
{
    return storageError(fileName, reasonOf(folder, error));
}

DiskLimits diskLimitsFor(const std::string& folder)
{
    DiskLimits limits;
    const fs::path existing = nearestExistingFolder(folder);
#ifdef Q_OS_UNIX
    // pathconf returns -1 when there is no limit or on error, and the default is then kept.
    if (const long name = ::pathconf(existing.c_str(), _PC_NAME_MAX); name > 0) {
        limits.nameMax = static_cast<std::size_t>(name);
    }
    if (const long path = ::pathconf(existing.c_str(), _PC_PATH_MAX); path > 0) {
        limits.pathMax = static_cast<std::size_t>(path);
    }
#endif
    std::error_code error;
    const fs::space_info space = fs::space(existing, error);
    // fs::space reports an all-ones value when the amount is unknown; available then stays empty.
    if (!error && space.available != static_cast<std::uintmax_t>(-1)) {
        limits.available = space.available;
    }
    return limits;
}

void checkStorable(const std::string& fileName, const std::string& path, int64_t size,
                   const DiskLimits& limits)
{
    const std::string name = fs::path(path).filename().string();
    if (name.size() > limits.nameMax) {
        throw storageError(
            fileName, Sentence("its name is too long for the disk (" + std::to_string(name.size()) +
                               " bytes, at most " + std::to_string(limits.nameMax) + ")"));
    }
    // The limit counts the terminating zero.
    if (path.size() >= limits.pathMax) {
        throw storageError(
            fileName, Sentence("its path is too long for the disk (" + std::to_string(path.size()) +
                               " bytes, at most " + std::to_string(limits.pathMax - 1) + ")"));
    }
    // The space check is skipped for a size of zero or less and when the free space is unknown.
    if (size > 0 && limits.available && *limits.available < static_cast<std::uintmax_t>(size)) {
        throw storageError(
            fileName, Sentence("there is not enough space on the disk (" +
                               byteCountText(static_cast<int64_t>(*limits.available)) + " free, " +
                               byteCountText(size) + " needed)"));
    }
}

}  // namespace sorvan::app
