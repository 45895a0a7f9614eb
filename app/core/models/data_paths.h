#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvan::app {

// A path under the data folder was refused: a part that is not what it must be, or a result
// outside the data folder.
class UnsafePathError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// `text` for a message: control characters as escapes ("\n", "\t", "\x00", "\u0085") and
// the backslash doubled, so a hostile name can neither cut nor end the line it is shown in.
std::string printableText(std::string_view text);

bool isUuidText(std::string_view text);
// Not empty, not "." or "..", no "/" or "\", no control characters.
bool isPlainFileName(std::string_view name);

// The planned place of a file version: data folder, scope uuid, dataset uuid, file uuid, version
// id, file name. Every part is checked before anything is made; only the data folder itself is
// created. Throws UnsafePathError.
std::string makeDataFilePath(const std::string& dataFolder, const std::string& scopeUuid,
                             const std::string& datasetUuid, const std::string& fileUuid,
                             int64_t versionId, const std::string& fileName);

// `path` (for instance a local path read from the database) when it lies strictly inside the
// data folder once "." and ".." are resolved; throws UnsafePathError otherwise.
std::string checkedDataPath(const std::string& dataFolder, const std::string& path);

}  // namespace sorvan::app
