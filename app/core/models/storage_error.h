#pragma once

#include "common/cut_text.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

namespace sorvan::app {

// A data file that cannot be stored under the data folder, with the reason in words: "The data
// file <name> cannot be stored: <reason>". Nothing of it is left on disk. It is an answer for the
// user, not a fault of the program.
class StorageError : public SentenceError
{
public:
    using SentenceError::SentenceError;
};

// Whether `failure` is a StorageError: an answer that its words give whole, which no log of
// uncaught errors needs.
bool isStorageError(std::exception_ptr failure);

// The failure for `fileName`, whose writing in `folder` failed with `error`.
StorageError storageError(const std::string& fileName, const std::string& folder,
                          std::error_code error);
// The failure for a reason already in words.
StorageError storageError(const std::string& fileName, const Sentence& reason);

// What the disk that would hold a folder allows, asked of the folder or, while it does not exist
// yet, of its nearest existing parent.
struct DiskLimits
{
    std::size_t nameMax = 255;                // bytes of one name
    std::size_t pathMax = 4096;               // bytes of a whole path, its end included
    std::optional<std::uintmax_t> available;  // free bytes, when known
};
DiskLimits diskLimitsFor(const std::string& folder);

// Throws the StorageError of a file of `size` bytes at `path` that its disk cannot take: a name
// or path too long, or less space free than the file needs.
void checkStorable(const std::string& fileName, const std::string& path, int64_t size,
                   const DiskLimits& limits);

}  // namespace sorvan::app
