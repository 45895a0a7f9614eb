/*
 * Opens HDF5 files read-only and follows their links across files. An open is refused for any name
 * of a file already kept open for good, and each opened file gets a smaller metadata cache. A
 * chain of soft and external links is walked hop by hop: each hop opens its target file through
 * the linking file's small recently-used list, and a repeated place or too many links ends the
 * walk with H5LinkRefused. Objects the library itself opened in another file are mapped, by file
 * number, to an H5File held weakly. Reference paths are answered from explicitly kept paths first,
 * then from the root members if the process-wide switch allows.
 */
#include "hdf5/h5_file.h"

#include <atomic>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/console.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_group.h"
#include "hdf5/h5_library.h"

namespace sorvan::h5 {

namespace {
// H5F_ACC_RDONLY, without the macro's calls into a library that is not linked.
constexpr unsigned kReadOnly = 0u;
// Fails the build if kAllObjectTypes, used in place of H5F_OBJ_ALL, ever differs from the
// library's value.
static_assert(kAllObjectTypes == H5F_OBJ_ALL);
// Files left for everything else the program opens, as for a virtual dataset's sources.
constexpr std::int64_t kSpareFiles = 64;

// Longest soft link value read on a chain of links; a longer one is left to the library.
constexpr std::size_t kMaxLinkValue = 4096;

// A file as the chain of links passes it, the same by whatever name it was opened.
std::string fileIdentity(const std::string& path)
{
    // When stat fails, the path itself serves as identity; otherwise device and inode, e.g.
    // "2049:131074", make a symlinked name and a direct name of one file equal.
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return path;
    }
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The library bounds its cache of a file's metadata (object headers, the root group's index) by
// their size in the file, 32 MiB by default, but keeps each object header with the messages it
// decoded from it, several times that size: after a file of 20,000 datasets was listed and
// read, it held 150 MiB, more than the values read. A header asked again is read again from the
// system's cache of the file, which costs little beside its decoding.
constexpr std::size_t kMetadataCacheBytes = std::size_t{2} << 20;

// Only lowers the bound: a file whose cache configuration cannot be read, or whose maximum is
// already 2 MiB or less, is left as it is.
void boundMetadataCache(const HDF5Bindings& b, hid_t file)
{
    H5AC_cache_config_t config{};
    // The library requires the version field before it fills the structure.
    config.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    if (b.H5F.get_mdc_config(file, &config) < 0 || config.max_size <= kMetadataCacheBytes) {
        return;
    }
    config.max_size = kMetadataCacheBytes;
    // The minimum and initial sizes are clamped so that neither exceeds the new maximum.
    config.min_size = std::min(config.min_size, kMetadataCacheBytes);
    config.set_initial_size = true;
    config.initial_size = std::min(config.initial_size, kMetadataCacheBytes);
    // A refusal leaves the library's bound.
    b.H5F.set_mdc_config(file, &config);
}

// Only a regular file is handed to the library: it would wait on a pipe for ever.
bool isRegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files kept open for good, by device and inode, with why.
struct KeptFile
{
    dev_t device;
    ino_t inode;
    Sentence why;
};

// Shared by all threads: the mutex guards files, and any is set once the first entry is added and
// never cleared, so until then keptOpenRefusal needs neither stat nor the lock.
struct KeptFiles
{
    std::mutex mutex;
    std::vector<KeptFile> files;
    std::atomic<bool> any{false};  // so that other opens ask the system nothing
};

KeptFiles& keptFiles()
{
    // Never freed, so the list outlives static destruction while the kept files are still open.
    static KeptFiles* kept = new KeptFiles;  // asked until the end, as the files stay open
    return *kept;
}
}  // namespace

// Matches by device and inode, so every name of a kept file is refused; a path that stat cannot
// see gets no refusal and is left to fail in the open itself.
std::optional<Sentence> keptOpenRefusal(const std::string& path)
{
    KeptFiles& kept = keptFiles();
    if (!kept.any.load()) {
        return std::nullopt;
    }
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    const std::lock_guard lock(kept.mutex);
    for (const KeptFile& file : kept.files) {
        if (file.device == st.st_dev && file.inode == st.st_ino) {
            return Sentence(file.why,
                            " This was found when it was opened before: what the library holds of "
                            "it stays open until the program ends, so it cannot be opened again "
                            "until then.");
        }
    }
    return std::nullopt;
}

// For a kept file the identifier is taken out of _id before the members go, so the library's
// handle stays open.
H5File::~H5File()
{
    if (_keptOpen) {
        _id.release();
    }
}

// A second call returns at once, which also ends the recursion when linked files lead back here. A
// file that stat cannot find is still kept open but not recorded, so later opens of it are not
// refused.
void H5File::keepOpenUntilExit(const Sentence& why)
{
    if (_keptOpen) {
        return;
    }
    _keptOpen = true;
    markFileKeptOpen();
    struct stat st = {};
    if (::stat(_path.c_str(), &st) == 0) {
        KeptFiles& kept = keptFiles();
        const std::lock_guard lock(kept.mutex);
        kept.files.push_back({st.st_dev, st.st_ino, why});
        kept.any = true;
    }
    // Held and still living linked files are kept open with the same reason.
    for (const auto& [name, file] : _held) {
        file->keepOpenUntilExit(why);
    }
    for (const auto& [number, linked] : _linked) {
        if (const std::shared_ptr<H5File> file = linked.lock()) {
            file->keepOpenUntilExit(why);
        }
    }
}

// Candidates in order, duplicates dropped: for name "/data/a.h5", prefixes "/x:/y" and linking
// file "/home/f.h5" they are "/data/a.h5", "/x/a.h5", "/y/a.h5", "/home/a.h5" and "a.h5". A
// relative name such as "sub/a.h5" keeps its folders under each place.
std::vector<std::string> externalFileCandidates(const std::string& linkingFile,
                                                const std::string& name, const char* envPrefix)
{
    std::vector<std::string> out;
    const auto add = [&out](std::string path) {
        if (std::find(out.begin(), out.end(), path) == out.end()) {
            out.push_back(std::move(path));
        }
    };
    std::string rest = name;
    // An absolute name is tried as written first; elsewhere only its last component is looked for,
    // and the name "/" yields just itself.
    if (name.starts_with('/')) {
        add(name);
        rest = name.substr(name.rfind('/') + 1);
    }
    if (rest.empty()) {
        return out;
    }
    const auto under = [&](std::string folder) {
        if (folder.empty()) {
            return;
        }
        if (!folder.ends_with('/')) {
            folder += '/';
        }
        add(folder + rest);
    };
    if (envPrefix != nullptr) {
        const std::string prefixes = envPrefix;
        std::size_t from = 0;
        // The bound includes size so that the segment after a last colon is visited; for "/x:" the
        // empty second segment is skipped by under.
        while (from <= prefixes.size()) {
            const std::size_t colon = std::min(prefixes.find(':', from), prefixes.size());
            under(prefixes.substr(from, colon - from));
            from = colon + 1;
        }
    }
    // The library's link-access prefix comes next; the reader's default access list sets none.
    const std::size_t slash = linkingFile.rfind('/');
    if (slash != std::string::npos) {
        under(linkingFile.substr(0, slash + 1));
    }
    // Last, the bare name, relative to the working directory.
    add(rest);
    return out;
}

// Walks soft links from at, adding each one passed to the caller's links; returns the external
// link the chain ends on, or nullopt when it ends at an object, a value is unreadable, empty or
// possibly cut, or the count runs out, which the caller tells apart by links.
std::optional<ExternalLink> externalLinkAt(std::int64_t location, std::string at, int& links)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    // One byte more than the size passed, and zeroed each round, so the value always ends in a
    // zero byte even when the library cuts it.
    std::vector<char> value(kMaxLinkValue + 1);
    while (links <= kMaxFollowedLinks) {
        std::fill(value.begin(), value.end(), '\0');
        // Fails for a hard link: the path ends at an object of this file.
        if (b.H5L.get_val(location, at.c_str(), value.data(), kMaxLinkValue, H5P_DEFAULT) < 0) {
            return std::nullopt;
        }
        ++links;
        unsigned flags = 0;
        const char* file = nullptr;
        const char* object = nullptr;
        // A soft link's value is a path, which never unpacks (its first byte is no version 0).
        if (b.H5L.unpack_elink_val(value.data(), kMaxLinkValue, &flags, &file, &object) >= 0) {
            if (file == nullptr || object == nullptr) {
                return std::nullopt;
            }
            return ExternalLink{file, object};
        }
        std::string path(value.data());
        // A value that fills the buffer may have been cut, so it is not followed.
        if (path.empty() || path.size() >= kMaxLinkValue) {
            return std::nullopt;
        }
        // A relative value is a path from the group its link is in.
        if (!path.starts_with('/')) {
            // For at "/g/h/link" and value "x/y" the next place is "/g/h/x/y"; an at without a
            // slash gets no prefix.
            const std::size_t slash = at.rfind('/');
            path.insert(0, slash == std::string::npos ? std::string() : at.substr(0, slash + 1));
        }
        at = std::move(path);
    }
    return std::nullopt;
}

// The soft limit less the entries of /proc/self/fd; nullopt when the limit is unbounded or the
// directory cannot be listed.
std::optional<std::int64_t> openFileRoom()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    std::error_code ec;
    std::int64_t open = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        ++open;
    }
    if (ec) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(limit.rlim_cur) - open;
}

std::shared_ptr<H5File> H5File::open(const std::string& path)
{
    // Checked before the library is asked, since a kept file cannot be opened again.
    if (std::optional<Sentence> refusal = keptOpenRefusal(path)) {
        throw H5Exception(Sentence("the file ", Quoted{path}, " is not opened: ", *refusal));
    }
    const HDF5Bindings& b = HDF5Bindings::instance();
    const hid_t id = b.H5F.open(path.c_str(), kReadOnly, H5P_DEFAULT);
    // The identifier is logged even when the open failed and it is negative.
    consoleLine("file opened with the following ID " + std::to_string(id));
    if (id < 0) {
        throw H5Exception(Sentence("the file could not be opened: ", Quoted{path}, librarySays()));
    }
    boundMetadataCache(b, id);
    return std::shared_ptr<H5File>(new H5File(id, path));
}

// Needs this file to be owned by a shared_ptr, as open makes it, so the group can share ownership.
H5Group H5File::openGroup(const std::string& path)
{
    return H5Group(shared_from_this(), path);
}

H5Dataset H5File::openDataset(const std::string& path)
{
    return H5Dataset(shared_from_this(), path);
}

// The file number of the root object, cached after the first success; a failure throws and caches
// nothing, so the next call asks again.
unsigned long H5File::ownNumber()
{
    if (!_number) {
        unsigned long number = 0;
        haddr_t address = 0;
        if (HDF5Bindings::instance().objectAddressByName(_id.get(), "/", &number, &address) < 0) {
            throw H5Exception(
                Sentence("the file could not be described: ", Quoted{_path}, librarySays()));
        }
        _number = number;
    }
    return *_number;
}

// Points into this object: its own path, or the one fileOf recorded, which stays after the linked
// file has closed.
const std::string* H5File::pathOfNumber(unsigned long number)
{
    if (number == ownNumber()) {
        return &_path;
    }
    const auto linked = _linkedPaths.find(number);
    return linked == _linkedPaths.end() ? nullptr : &linked->second;
}

// One file plus 64 spare must fit: with 60 left (65 > 60) the held files are dropped and room
// measured again; with 70 then, the link is followed. Room that cannot be measured never refuses.
std::optional<Sentence> H5File::linkedFileRefusal(const std::string& name, const std::string& link)
{
    std::optional<std::int64_t> room = openFileRoom();
    if (room && 1 + kSpareFiles > *room && !_held.empty()) {
        _held.clear();  // what they free may be enough
        room = openFileRoom();
    }
    if (!room || 1 + kSpareFiles <= *room) {
        return std::nullopt;
    }
    return Sentence("the link ", Quoted{link}, " cannot be followed: it leads to the other file ",
                    Quoted{name},
                    ", and the program may open only " +
                        std::to_string(std::max<std::int64_t>(*room, 0)) + " more files at once");
}

// The held list keeps the most recent at the back: a hit moves its entry there, and a new open
// past kHeldLinkedFiles drops the front. Entries are keyed by the name as the link writes it, so
// two names of one file hold two entries.
std::shared_ptr<H5File> H5File::linkedFile(const std::string& name, const std::string& link)
{
    const auto held = std::find_if(_held.begin(), _held.end(),
                                   [&name](const auto& entry) { return entry.first == name; });
    if (held != _held.end()) {
        auto entry = std::move(*held);
        _held.erase(held);
        _held.push_back(std::move(entry));
        return _held.back().second;
    }
    if (std::optional<Sentence> refusal = linkedFileRefusal(name, link)) {
        throw H5LinkRefused(*refusal);
    }
    // Candidates that are not regular files are skipped; if one was refused by open, the last such
    // refusal is thrown, otherwise "not found". Any other exception leaves at once.
    std::exception_ptr refused;
    for (const std::string& candidate :
         externalFileCandidates(_path, name, std::getenv("HDF5_EXT_PREFIX"))) {
        if (!isRegularFile(candidate)) {
            continue;
        }
        try {
            std::shared_ptr<H5File> file = open(candidate);
            _held.emplace_back(name, file);
            if (_held.size() > kHeldLinkedFiles) {
                _held.pop_front();
            }
            return file;
        } catch (const H5Exception&) {
            // As the library does, the next place is tried.
            refused = std::current_exception();
        }
    }
    if (refused) {
        std::rethrow_exception(refused);
    }
    throw H5Exception(Sentence("the link ", Quoted{link}, " leads to the file ", Quoted{name},
                               ", which was not found"));
}

// passed begins with the link's own place and grows by each end reached; for A:/x leading to B:/y
// whose link leads back to A:/x, the pair for A and "/x" is found again and the walk is refused as
// a loop.
LinkEnd H5File::followLink(const ExternalLink& link, const std::string& name, const std::string& at,
                           int links)
{
    const auto absolute = [](std::string path) {
        // Object paths of external links are taken from the root, so a relative one gets a leading
        // slash.
        return path.starts_with('/') ? path : "/" + path;
    };
    std::vector<std::pair<std::string, std::string>> passed{{fileIdentity(_path), absolute(at)}};
    const auto tooLong = [&] {
        return H5LinkRefused(Sentence("the link ", Quoted{name},
                                      " cannot be followed: it leads through more than " +
                                          std::to_string(kMaxFollowedLinks) +
                                          " links in a row, more than the HDF5 library follows"));
    };
    if (links > kMaxFollowedLinks) {
        throw tooLong();
    }
    ExternalLink next = link;
    LinkEnd end{linkedFile(next.file, name), absolute(next.object)};
    for (;;) {
        std::pair<std::string, std::string> here{fileIdentity(end.file->path()), end.object};
        if (std::find(passed.begin(), passed.end(), here) != passed.end()) {
            // The library would go round until its count of links ran out.
            throw H5LinkRefused(Sentence("the link ", Quoted{name},
                                         " cannot be followed: the links it leads through come "
                                         "round in a loop to ",
                                         Quoted{next.file + ":" + end.object}, " again"));
        }
        passed.push_back(std::move(here));
        // The length check comes after the walk, since a nullopt returned because the count ran
        // out would otherwise pass as the end.
        std::optional<ExternalLink> further = externalLinkAt(end.file->fileId(), end.object, links);
        if (links > kMaxFollowedLinks) {
            throw tooLong();
        }
        if (!further) {
            return end;
        }
        next = std::move(*further);
        std::shared_ptr<H5File> from = end.file;
        // Each hop opens its target through the file holding that link, so relative names resolve
        // beside it and land in its held list.
        end = LinkEnd{from->linkedFile(next.file, name), absolute(next.object)};
    }
}

std::shared_ptr<H5File> H5File::fileOf(std::int64_t objectId)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    unsigned long number = 0;
    haddr_t address = 0;
    if (b.objectAddressByName(objectId, ".", &number, &address) < 0) {
        throw H5Exception(Sentence("the file of an object in ", Quoted{_path}, " could not be told",
                                   librarySays()));
    }
    if (number == ownNumber()) {
        return shared_from_this();
    }
    // operator[] creates an empty slot; each failure below erases it so no dead entry remains.
    std::shared_ptr<H5File> linked = _linked[number].lock();
    if (!linked) {
        std::string name(1024, '\0');
        ssize_t length = b.H5F.get_name(objectId, name.data(), name.size());
        // For a name of 1500 bytes the first call returns 1500, at least the 1024 offered, so the
        // buffer grows to 1501 and the call is repeated.
        if (length >= static_cast<ssize_t>(name.size())) {
            name.assign(static_cast<std::size_t>(length) + 1, '\0');
            length = b.H5F.get_name(objectId, name.data(), name.size());
        }
        if (length < 0) {
            _linked.erase(number);
            throw H5Exception(Sentence("the file an external link of ", Quoted{_path},
                                       " leads to could not be told", librarySays()));
        }
        name.resize(static_cast<std::size_t>(length));
        try {
            linked = open(name);
        } catch (...) {
            _linked.erase(number);
            throw;
        }
        _linked[number] = linked;
        // Held only weakly, so the file is opened again once all its owners let go; its path is
        // remembered for pathOfNumber.
        _linkedPaths[number] = linked->path();
    }
    return linked;
}

// The count as the library gives it, negative when the call fails.
std::int64_t H5File::openObjectCount(unsigned types) const
{
    return HDF5Bindings::instance().H5F.get_obj_count(_id.get(), types);
}

namespace {
// One switch for every file in the process; when off, referencePath answers only from kept
// reference paths.
std::atomic<bool> g_rootMembersAnswer{true};
}  // namespace

// Explicitly kept paths win over root members. The pointer is into these maps, so keepRootMembers
// makes any earlier root-member answer invalid.
const std::string* H5File::referencePath(std::uint64_t reference) const
{
    if (const auto it = _referencePaths.find(reference); it != _referencePaths.end()) {
        return &it->second;
    }
    if (!g_rootMembersAnswer) {
        return nullptr;
    }
    const auto member = _rootMembers.find(reference);
    return member == _rootMembers.end() ? nullptr : &member->second;
}

void H5File::setRootMembersAnswer(bool on) noexcept
{
    g_rootMembersAnswer = on;
}

void H5File::keepRootMembers(std::unordered_map<std::uint64_t, std::string> paths)
{
    _rootMembers = std::move(paths);
}

void H5File::keepReferencePath(std::uint64_t reference, const std::string& path)
{
    // emplace keeps the first path of a reference; a later one for it is ignored.
    _referencePaths.emplace(reference, path);
}

std::int64_t openObjectCountAll(unsigned types)
{
    // Counts across every file the library has open, not only this one.
    return HDF5Bindings::instance().H5F.get_obj_count(static_cast<hid_t>(H5F_OBJ_ALL), types);
}

}  // namespace sorvan::h5
