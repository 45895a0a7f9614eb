#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace sorvan::app {

// The temporary file a download writes beside its target: the target's file name, ".part-" and
// 12 hex digits; the name is cut (never inside a UTF-8 sequence) so that the whole fits the
// disk's limit for a name. A transfer cut by closing the program leaves none behind: every part
// file still open is removed when the program ends, and what a killed program left is removed
// at the next start (removeLeftoverPartFiles) or before the next download of its version.
//
// While it lives, the file is locked (on systems with advisory locks), so a second instance of
// the program neither removes it nor takes it for a leftover.
class PartFile
{
public:
    // Creates a new part file for `targetPath` in its folder, which must exist. Throws
    // std::system_error with the system's reason.
    static std::unique_ptr<PartFile> create(const std::string& targetPath, std::size_t nameMax);
    ~PartFile();  // removes the file unless it was moved into place
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const std::string& path() const { return _path; }
    // Renames it to `targetPath`, replacing what is there; throws std::system_error.
    void moveTo(const std::string& targetPath);
    void remove();

private:
    PartFile(std::string path, int handle);
    void release();

    std::string _path;
    int _handle = -1;
    bool _done = false;
};

// The beginning of the part files' names of `fileName` under that limit.
std::string partFilePrefix(std::string_view fileName, std::size_t nameMax);
// Whether `name` has the shape of a part file's name, of any target.
bool isPartFileName(std::string_view name);

// Removes the part files that transfers of `targetPath` left beside it, except those a running
// program still writes.
void removeLeftoverPartFiles(const std::string& targetPath, std::size_t nameMax);
// Removes every part file below the data folder (its layout: scope / dataset / file / version /
// name) that no running program writes. Returns how many went.
int removeLeftoverPartFilesBelow(const std::string& dataFolder);
// Removes the part files of this program that are still open; run when the program ends.
void removePartFilesInFlight();
// At start: removeLeftoverPartFilesBelow on the data folder, on a worker thread.
void removeLeftoverPartFilesInBackground();

}  // namespace sorvan::app
