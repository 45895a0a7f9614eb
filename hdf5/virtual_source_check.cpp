#include "hdf5/virtual_source_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <compare>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_id.h"

namespace sorvan::h5 {

namespace {

// Virtual datasets nested deeper than this are refused, a limit of the program's own: each level
// is a recursion of the library's read.
constexpr int kMaxVirtualDepth = 8;

// Other files the check keeps open between mappings, so that many mappings into a few files
// open each once; thousands of files are opened one after another instead of all at once (an
// open file costs the library about half a megabyte).
constexpr std::size_t kFilesKeptOpen = 16;

// H5F_ACC_RDONLY, without the macro's calls into a library that is not linked.
constexpr unsigned kReadOnly = 0u;

// A name the library hands out through a size query and a second call.
template <typename Get>
std::optional<std::string> libraryText(Get get)
{
    const auto length = get(nullptr, 0);
    if (length < 0) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    if (get(text.data(), text.size()) < 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// The library's list of folders (separated by ':') where it looks for the source files of
// virtual datasets first.
constexpr const char* kVirtualPrefixVariable = "HDF5_VDS_PREFIX";

// The files the library tries, in its order, for the source file name (not ".") of a virtual
// dataset in the file `fileName` (the name the library opened it by); it reads the first that
// opens. An absolute name is tried as it is, then by its last part only: under each folder of
// the prefix variable, under the dataset's access prefix, beside the file, as given (from the
// working folder), and beside the file a link of that name leads to.
std::vector<std::filesystem::path> sourceFileCandidates(const std::string& source,
                                                        const std::string& fileName,
                                                        const std::string& accessPrefix)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    fs::path name(source);
    if (name.is_absolute()) {
        candidates.push_back(name);
        name = name.filename();
    }
    if (name.empty()) {
        return candidates;
    }
    if (const char* list = std::getenv(kVirtualPrefixVariable); list != nullptr) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            if (const std::string_view folder = rest.substr(0, colon); !folder.empty()) {
                candidates.push_back(fs::path(folder) / name);
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    if (!accessPrefix.empty()) {
        candidates.push_back(fs::path(accessPrefix) / name);
    }
    const fs::path file(fileName);
    std::error_code ec;
    candidates.push_back(fs::absolute(file, ec).parent_path() / name);
    candidates.push_back(name);
    if (fs::is_symlink(file, ec)) {
        const fs::path target = fs::canonical(file, ec);
        if (!ec) {
            candidates.push_back(target.parent_path() / name);
        }
    }
    return candidates;
}

// A file by device and inode, as the library itself tells files apart: the same whatever name
// reaches it, and after it was closed and opened again (unlike the library's file number).
struct FileKey
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileKey&) const = default;
};

struct ObjectKey
{
    FileKey file;
    haddr_t address = 0;
    auto operator<=>(const ObjectKey&) const = default;
};

// "a FIFO", ...: what a name that is not a regular file is.
const char* kindOfNonFile(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "something else";
}

class VirtualSourceCheck
{
public:
    VirtualSourceCheck(const HDF5Bindings& b, std::int64_t datasetId, const std::string& name)
        : _b(b), _datasetId(datasetId), _name(name)
    {}

    VirtualSources run(hid_t dcpl)
    {
        haddr_t address = 0;
        const std::optional<Place> own = placeOf(_datasetId, &address);
        if (!own) {
            return {};
        }
        _ownFile = own->file;
        _chain.push_back({ObjectKey{own->file, address}, _name});
        std::size_t mappings = 0;
        _b.H5P.get_virtual_count(dcpl, &mappings);
        walk(*own, _datasetId, dcpl, 1);
        return VirtualSources{static_cast<std::int64_t>(_cleared.size()),
                              static_cast<std::int64_t>(_files.size()),
                              static_cast<std::int64_t>(mappings), _visits};
    }

private:
    // A file on the walk: an identifier to open its objects from, the name the library opened
    // it by (its mappings' file names are found from there), the file itself, and the library's
    // number for it while it is open.
    struct Place
    {
        hid_t location = -1;
        std::string fileName;
        FileKey file;
        unsigned long number = 0;
    };

    struct OpenFile
    {
        std::string path;
        H5Id id;
        Place place;
    };

    // The place of an open object: the file it really lives in, which an external link may
    // have led into. Its header address goes to `address`.
    std::optional<Place> placeOf(hid_t object, haddr_t* address) const
    {
        Place place;
        if (_b.objectAddressByName(object, ".", &place.number, address) < 0) {
            return std::nullopt;
        }
        place.location = object;
        place.fileName = libraryText([&](char* buf, std::size_t size) {
                             return _b.H5F.get_name(object, buf, size);
                         }).value_or(std::string());
        struct stat st
        {
        };
        if (!place.fileName.empty() && ::stat(place.fileName.c_str(), &st) == 0) {
            place.file = FileKey{static_cast<std::uint64_t>(st.st_dev),
                                 static_cast<std::uint64_t>(st.st_ino)};
        } else {
            // Gone from its folder while open: known by the library's number for this walk.
            place.file = FileKey{~std::uint64_t{0}, place.number};
        }
        return place;
    }

    void walk(const Place& here, hid_t datasetId, hid_t dcpl, int depth)
    {
        std::size_t count = 0;
        if (_b.H5P.get_virtual_count(dcpl, &count) < 0) {
            return;
        }
        std::optional<std::string> accessPrefix;
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<std::string> file = libraryText([&](char* buf, std::size_t size) {
                return _b.H5P.get_virtual_filename(dcpl, i, buf, size);
            });
            const std::optional<std::string> source = libraryText([&](char* buf, std::size_t size) {
                return _b.H5P.get_virtual_dsetname(dcpl, i, buf, size);
            });
            if (!file || !source) {
                continue;
            }
            const auto visitBlock = [&](std::uint64_t block) {
                return visit(here, datasetId, blockSourceName(*file, block),
                             blockSourceName(*source, block), accessPrefix, depth);
            };
            if (!namesBlocks(*file) && !namesBlocks(*source)) {
                visitBlock(0);
                continue;
            }
            // The library reads block after block while it finds their sources, skipping up to
            // the access list's gap of missing ones in a row.
            const hsize_t gap = printfGap(datasetId);
            hsize_t missing = 0;
            for (std::uint64_t block = 0; missing <= gap; ++block) {
                missing = visitBlock(block) ? 0 : missing + 1;
            }
        }
    }

    // Walks one source; false when the library would find none there (its values fill).
    bool visit(const Place& here, hid_t datasetId, const std::string& file, std::string source,
               std::optional<std::string>& accessPrefix, int depth)
    {
        std::optional<Place> other;
        if (file != ".") {
            if (!accessPrefix) {
                accessPrefix = virtualPrefix(datasetId);
            }
            other = otherFile(file, here.fileName, *accessPrefix);
            if (!other) {
                return false;
            }
        }
        const Place& there = other ? *other : here;
        // The library looks a source up from the root of its file.
        if (!source.starts_with('/')) {
            source.insert(0, 1, '/');
        }
        unsigned long number = 0;
        haddr_t address = 0;
        if (_b.objectAddressByName(there.location, source.c_str(), &number, &address) < 0) {
            return false;
        }
        H5Id dataset;
        Place inner = there;
        if (number != there.number) {
            // An external link led into another file, where its mappings' "." is.
            dataset =
                H5Id(_b.H5D.open2(there.location, source.c_str(), H5P_DEFAULT), IdKind::Dataset);
            std::optional<Place> linked;
            if (dataset.valid()) {
                linked = placeOf(dataset.get(), &address);
            }
            if (!linked) {
                return false;
            }
            inner = std::move(*linked);
        }
        const ObjectKey key{inner.file, address};
        if (_cleared.contains(key)) {
            return true;  // seen sound
        }
        for (std::size_t j = 0; j < _chain.size(); ++j) {
            if (_chain[j].first == key) {
                refuse(loopText(j));
            }
        }
        if (!dataset.valid()) {
            dataset =
                H5Id(_b.H5D.open2(there.location, source.c_str(), H5P_DEFAULT), IdKind::Dataset);
            if (!dataset.valid()) {
                return false;
            }
        }
        ++_visits;
        inner.location = dataset.get();
        H5Id sourceDcpl(_b.H5D.get_create_plist(dataset.get()), IdKind::PropertyList);
        if (sourceDcpl.valid() && _b.H5P.get_layout(sourceDcpl.get()) == H5D_VIRTUAL) {
            _chain.push_back({key, shownName(there, source)});
            if (depth >= kMaxVirtualDepth) {
                // The program's limit, not damage.
                throw H5Exception(Sentence("the dataset ", Quoted{_name}, " ", depthText(),
                                           ", and the program reads at most " +
                                               std::to_string(kMaxVirtualDepth) +
                                               ", so it cannot be read"));
            }
            walk(inner, dataset.get(), sourceDcpl.get(), depth + 1);
            _chain.pop_back();
        }
        _cleared.insert(key);
        if (key.file != _ownFile) {
            _files.insert(key.file);
        }
        return true;
    }

    // The prefix the dataset's access list gives its source files (the library's, from the
    // prefix variable or the list it was opened with), "" for none.
    std::string virtualPrefix(hid_t datasetId) const
    {
        H5Id dapl(_b.H5D.get_access_plist(datasetId), IdKind::PropertyList);
        if (!dapl.valid()) {
            return {};
        }
        return libraryText([&](char* buf, std::size_t size) {
                   return _b.H5P.get_virtual_prefix(dapl.get(), buf, size);
               })
            .value_or(std::string());
    }

    hsize_t printfGap(hid_t datasetId) const
    {
        H5Id dapl(_b.H5D.get_access_plist(datasetId), IdKind::PropertyList);
        hsize_t gap = 0;
        if (!dapl.valid() || _b.H5P.get_virtual_printf_gap(dapl.get(), &gap) < 0) {
            return 0;
        }
        return gap;
    }

    // The file a mapping's file name leads to from the file `from`; none when none of the
    // library's candidates opens. Refuses the read at a candidate the library would try that is
    // not a regular file.
    std::optional<Place> otherFile(const std::string& file, const std::string& from,
                                   const std::string& accessPrefix)
    {
        // Many mappings of a dataset name the same file.
        std::string lookup = file;
        lookup.append(1, '\0').append(from).append(1, '\0').append(accessPrefix);
        const auto [found, added] = _found.try_emplace(std::move(lookup));
        if (added) {
            found->second = findFile(file, from, accessPrefix);
        }
        if (!found->second) {
            return std::nullopt;
        }
        return openFile(*found->second);
    }

    std::optional<std::string> findFile(const std::string& file, const std::string& from,
                                        const std::string& accessPrefix)
    {
        for (const std::filesystem::path& candidate :
             sourceFileCandidates(file, from, accessPrefix)) {
            const std::string path = candidate.string();
            struct stat st
            {
            };
            if (::stat(path.c_str(), &st) != 0) {
                continue;  // not there: the library's open fails, and it tries the next
            }
            if (!S_ISREG(st.st_mode)) {
                throw H5Exception(
                    Sentence("the dataset ", Quoted{_name}, " cannot be read: its source file ",
                             Quoted{path},
                             std::string(" is ") + kindOfNonFile(st.st_mode) + ", not a file"));
            }
            if (openFile(path)) {
                return path;
            }
        }
        return std::nullopt;
    }

    // A file by the name that opened it, from the few kept open or opened again.
    std::optional<Place> openFile(const std::string& path)
    {
        const auto kept = std::find_if(_open.begin(), _open.end(),
                                       [&](const OpenFile& f) { return f.path == path; });
        if (kept != _open.end()) {
            _open.splice(_open.begin(), _open, kept);
            return _open.front().place;
        }
        H5Id id(_b.H5F.open(path.c_str(), kReadOnly, H5P_DEFAULT), IdKind::File);
        if (!id.valid()) {
            return std::nullopt;
        }
        haddr_t root = 0;
        std::optional<Place> place = placeOf(id.get(), &root);
        if (!place) {
            return std::nullopt;
        }
        // By the name it was opened by, as the library names it when it opens it for the read.
        place->fileName = path;
        _open.push_front(OpenFile{path, std::move(id), *place});
        if (_open.size() > kFilesKeptOpen) {
            _open.pop_back();
        }
        return place;
    }

    // A dataset as the messages name it: by its path in the dataset's own file, by its file's
    // name and its path in another.
    std::string shownName(const Place& place, const std::string& source) const
    {
        if (place.file == _ownFile) {
            return source;
        }
        return std::filesystem::path(place.fileName).filename().string() + ":" + source;
    }

    // The loop closed at chain entry j: the dataset itself (through the ones after it), or one
    // on the way to it. The names on the way are quoted, so a long one is cut where it is shown.
    Sentence loopText(std::size_t j) const
    {
        if (j > 0) {
            return Sentence("is a virtual dataset whose values come from ",
                            Quoted{_chain[j].second},
                            ", a virtual dataset whose values come from itself");
        }
        Sentence text("is a virtual dataset whose values come from itself");
        for (std::size_t k = 1; k < _chain.size(); ++k) {
            text.add(k == 1 ? " through " : ", ").add(Quoted{_chain[k].second});
        }
        return text;
    }

    Sentence depthText() const
    {
        const bool ownFileOnly = std::all_of(_chain.begin(), _chain.end(), [&](const auto& entry) {
            return entry.first.file == _ownFile;
        });
        return Sentence("is a virtual dataset whose values come through more than " +
                        std::to_string(kMaxVirtualDepth) + " levels of virtual datasets" +
                        (ownFileOnly ? " of its own file" : ", some of them in other files"));
    }

    [[noreturn]] void refuse(const Sentence& why) const
    {
        throw H5Exception(Sentence("the dataset ", Quoted{_name}, " ", why,
                                   ", so it cannot be read; the file may be damaged"));
    }

    const HDF5Bindings& _b;
    hid_t _datasetId;
    const std::string& _name;
    FileKey _ownFile;
    std::vector<std::pair<ObjectKey, std::string>> _chain;
    std::set<ObjectKey> _cleared;
    std::set<FileKey> _files;
    std::int64_t _visits = 0;
    // The name each mapping's file name led to (none when no candidate opened), by that name,
    // the file it was named from and the access prefix.
    std::map<std::string, std::optional<std::string>> _found;
    // The files kept open, the last used first.
    std::list<OpenFile> _open;
};

}  // namespace

bool namesBlocks(std::string_view pattern)
{
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '%') {
            if (pattern[i + 1] == 'b') {
                return true;
            }
            ++i;  // "%%"
        }
    }
    return false;
}

std::string blockSourceName(std::string_view pattern, std::uint64_t block)
{
    std::string name;
    name.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '%') {
                name += '%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == 'b') {
                name += std::to_string(block);
                ++i;
                continue;
            }
        }
        name += pattern[i];
    }
    return name;
}

VirtualSources checkVirtualSources(std::int64_t datasetId, const std::string& name)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    H5Id dcpl(b.H5D.get_create_plist(datasetId), IdKind::PropertyList);
    if (!dcpl.valid() || b.H5P.get_layout(dcpl.get()) != H5D_VIRTUAL) {
        return {};
    }
    return VirtualSourceCheck(b, datasetId, name).run(dcpl.get());
}

}  // namespace sorvan::h5
