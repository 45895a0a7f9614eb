#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/cut_text.h"
#include "hdf5/h5_id.h"

namespace sorvan::h5 {

class H5File;
class H5Group;
class H5Dataset;

// An HDF5 file opened read-only. Shared by every group, dataset and attribute manager opened
// through it, so the file closes after the last of them.
// H5F_OBJ_ALL: files, datasets, groups, named datatypes and attributes.
inline constexpr unsigned kAllObjectTypes = 0x1Fu;

// Linked files kept open by the file that links to them, the most recently used: a file of
// thousands of external links held every linked file (and about 0.6 MB of the library's memory
// for each) for as long as it was open.
inline constexpr std::size_t kHeldLinkedFiles = 8;

// Where an external link leads: the file as the link names it, and the object's path there.
struct ExternalLink
{
    std::string file;
    std::string object;
};

// Soft and external links the library follows in a row on one path under its default link
// access list (H5Pset_nlinks); one more fails as "too many links", which is how it ends a loop.
inline constexpr int kMaxFollowedLinks = 16;

// Where a chain of links ends: the file it ends in, and the object's path there.
struct LinkEnd
{
    std::shared_ptr<H5File> file;
    std::string object;
};

// The external link that the path `at` of the file or group `location` ends at, through the
// soft links its last part leads through (none when it is an external link itself); absent when
// it ends at an object of that file, or where that cannot be told. Each link met adds one to
// `links`; past kMaxFollowedLinks the walk stops, absent, with `links` above it.
std::optional<ExternalLink> externalLinkAt(std::int64_t location, std::string at, int& links);

// The places the library looks for the file `name` that an external link of the file
// `linkingFile` names, in its order: an absolute name as it is; then the name (an absolute one
// cut to its last part) under each folder of `envPrefix` (the HDF5_EXT_PREFIX variable, folders
// separated by ':'), under the folder of the linking file, and as it is, from the working
// folder.
std::vector<std::string> externalFileCandidates(const std::string& linkingFile,
                                                const std::string& name, const char* envPrefix);

class H5File : public std::enable_shared_from_this<H5File>
{
public:
    // Throws H5Exception "the file could not be opened: <path>" when the library refuses it,
    // or with the words of keptOpenRefusal for a file kept open for good, and H5LoadError when
    // the library itself cannot be loaded. The path is UTF-8.
    static std::shared_ptr<H5File> open(const std::string& path);
    ~H5File();

    H5File(const H5File&) = delete;
    H5File& operator=(const H5File&) = delete;

    // Keeps this file open until the process ends: for a damaged file whose close crashed the
    // library in the same walk in another process (the data explorer's check), as the library
    // frees its state of the file as it closes it, and that state is what is damaged. The
    // identifiers of this file, of the groups and datasets opened through it and of the linked
    // files it holds are let go without closing, the library is left open at exit, and the file
    // is not opened again, by whatever name (the library would share the state it kept):
    // keptOpenRefusal says why, with `why`. A deliberate leak, bounded by the damaged files
    // opened, each once.
    void keepOpenUntilExit(const Sentence& why);
    bool keptOpen() const noexcept { return _keptOpen; }

    std::int64_t fileId() const noexcept { return _id.get(); }
    const std::string& path() const noexcept { return _path; }

    // Absolute paths inside the file ("/" is the root group).
    H5Group openGroup(const std::string& path);
    H5Dataset openDataset(const std::string& path);

    // The file the open object `objectId` lives in: this one, or one an external link led to,
    // opened by the name the library opened it by and shared while anything holds it, so that
    // what refers into it (a dataset's scales) is looked up there. Throws H5Exception when that
    // file cannot be told or opened.
    std::shared_ptr<H5File> fileOf(std::int64_t objectId);

    // The file an external link of this one names, found where the library would look for it
    // (externalFileCandidates) and opened, or one of the kHeldLinkedFiles kept. Throws
    // H5Exception when it is found nowhere, or H5LinkRefused when the process may not open
    // another file (its descriptor limit), in words that say so.
    // `link` names the link in the words.
    std::shared_ptr<H5File> linkedFile(const std::string& name, const std::string& link);
    // Where the external link `link` of this file leads, at `at` here (named `name` in the
    // words), `links` links into the walk there (1 for the link itself): when its object in the
    // linked file is an external link again, or a soft link to one, that link is followed in
    // turn, its file looked for from the file it is in, as the library does. Throws
    // H5LinkRefused when the chain comes back to a link it passed, is longer than the library
    // follows, or leads to a file the process may not open; H5Exception when a file of it is
    // found nowhere.
    LinkEnd followLink(const ExternalLink& link, const std::string& name, const std::string& at,
                       int links = 1);
    // The name a file was opened by here, by the library's number for it: this file's path, or
    // that of a linked file fileOf() opened; null for a file not opened here.
    const std::string* pathOfNumber(unsigned long number);

    // Identifiers the library holds open for this file (kAllObjectTypes counts the file itself).
    std::int64_t openObjectCount(unsigned types = kAllObjectTypes) const;

    // The path the library gave for an object reference (its 8 bytes), kept for the file's life:
    // the library finds a path by walking the file's links until it meets the object, so a file
    // of thousands of datasets that share a few scales was walked once per reference read. The
    // file is read-only, so a path stays what it was.
    const std::string* referencePath(std::uint64_t reference) const;
    void keepReferencePath(std::uint64_t reference, const std::string& path);
    // The root group's members by the header address their hard links hold, for a root that
    // holds no group and no object twice: the library's walk then meets each of them by that
    // one link, so its path is known without the walk (which looks at every object before it,
    // for each scale of a file of 20,000 datasets).
    void keepRootMembers(std::unordered_map<std::uint64_t, std::string> paths);
    // Whether referencePath answers from those members, for the whole process; on by default.
    // The library's walk it saves also made the library let go of the decoded headers in its
    // cache; open() bounds that cache instead.
    static void setRootMembersAnswer(bool on) noexcept;

private:
    H5File(std::int64_t id, std::string path) : _id(id, IdKind::File), _path(std::move(path)) {}
    H5Id _id;
    std::string _path;
    bool _keptOpen = false;
    unsigned long ownNumber();
    // The words linkedFile() refuses with when the process may not open the linked file `name`,
    // one it does not hold (those it holds are let go first); absent when it may.
    std::optional<Sentence> linkedFileRefusal(const std::string& name, const std::string& link);

    std::unordered_map<std::uint64_t, std::string> _referencePaths;
    std::unordered_map<std::uint64_t, std::string> _rootMembers;
    // The library's number for this file, once asked, and the linked files fileOf() opened by
    // theirs, as long as something holds them (the library never gives a number twice), with
    // the names they were opened by.
    std::optional<unsigned long> _number;
    std::unordered_map<unsigned long, std::weak_ptr<H5File>> _linked;
    std::unordered_map<unsigned long, std::string> _linkedPaths;
    // What linkedFile() keeps, by the name the link gives, oldest first.
    std::deque<std::pair<std::string, std::shared_ptr<H5File>>> _held;
};

// Why the file at `path` is not opened: it is one kept open for good (H5File::keepOpenUntilExit),
// the same file as the library tells files apart (by device and inode); absent for any other.
std::optional<Sentence> keptOpenRefusal(const std::string& path);

// Files this process may still open: its descriptor limit less the descriptors it has open;
// absent where the system does not say.
std::optional<std::int64_t> openFileRoom();

// Identifiers open in the whole process, over all files.
std::int64_t openObjectCountAll(unsigned types = kAllObjectTypes);

}  // namespace sorvan::h5
