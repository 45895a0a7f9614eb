#include "hdf5/virtual_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace sorvan::h5 {

namespace {

// The numbers of the HDF5 file format: superblocks of versions 0 to 3, object headers of
// versions 1 and 2.
constexpr std::array<unsigned char, 8> kSignature = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
constexpr std::uint16_t kLayoutMessage = 0x0008;
constexpr std::uint16_t kContinuationMessage = 0x0010;
constexpr unsigned kVirtualLayoutClass = 3;
// Object header flags of version 2: the size of chunk 0's size field, whether every message
// carries its creation order (attribute creation order tracked; bit 3, "indexed", says nothing
// of the messages), whether the phase change values and the times are stored.
constexpr unsigned kChunkSizeBits = 0x03;
constexpr unsigned kOrderTracked = 0x04;
constexpr unsigned kPhaseChangeStored = 0x10;
constexpr unsigned kTimesStored = 0x20;
// The global heap aligns its collection header and each object's header and data to 8 bytes.
constexpr std::uint64_t kHeapAlignment = 8;
// What every mapping of a list takes at least: two names' ends and two selections' types.
constexpr std::uint64_t kLeastMappingBytes = 10;
// The mapping list's checksum after the mappings.
constexpr std::uint64_t kListChecksumBytes = 4;
// Lists up to this size have their checksum checked before the library decodes them (it
// checks only after decoding every mapping, which a damaged one can make it read or allocate
// past its end). A larger list is of more than 300,000 mappings, which no open could hold.
constexpr std::uint64_t kCheckedListBytes = std::uint64_t{64} << 20;

constexpr std::uint64_t kNone = UINT64_MAX;

std::uint64_t aligned(std::uint64_t size)
{
    return (size + kHeapAlignment - 1) / kHeapAlignment * kHeapAlignment;
}

// Little-endian unsigned of `size` bytes (1 to 32) at p; kNone when it does not fit 64 bits (so
// that the library's "undefined address", all bits set, reads as kNone too).
std::uint64_t number(const unsigned char* p, std::size_t size)
{
    for (std::size_t i = 8; i < size; ++i) {
        if (p[i] != 0) {
            return kNone;
        }
    }
    std::uint64_t value = 0;
    for (std::size_t i = std::min<std::size_t>(size, 8); i-- > 0;) {
        value = (value << 8) | p[i];
    }
    return value;
}

bool undefinedAddress(const unsigned char* p, std::size_t size)
{
    return std::all_of(p, p + size, [](unsigned char c) { return c == 0xFF; });
}

// A file's bytes up to an end, read through a block kept from the last read: the walk reads
// many small fields close together. Nothing is allocated by the sizes the file gives.
class FileBytes
{
public:
    explicit FileBytes(const std::string& path) : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st{};
        if (_fd >= 0 && ::fstat(_fd, &st) == 0 && S_ISREG(st.st_mode)) {
            _regular = true;
            _size = static_cast<std::uint64_t>(st.st_size);
            _end = _size;
            _identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                         _size,
                         static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                             static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
        }
    }
    ~FileBytes()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    using Identity = std::array<std::uint64_t, 4>;

    bool open() const { return _regular; }
    std::uint64_t size() const { return _size; }
    const Identity& identity() const { return _identity; }
    // Reads past this fail, as the library's do past the end of its address space.
    void setEnd(std::uint64_t end) { _end = std::min(end, _size); }
    std::uint64_t end() const { return _end; }

    // Whether `count` bytes from `at` lie before the end.
    bool holds(std::uint64_t at, std::uint64_t count) const
    {
        return at <= _end && count <= _end - at;
    }

    // `count` (at most kBlock) bytes at `at` into out; false when they do not lie before the end.
    bool read(std::uint64_t at, std::size_t count, unsigned char* out)
    {
        if (count > kBlock || !holds(at, count)) {
            return false;
        }
        if (at < _blockAt || at + count > _blockAt + _blockSize) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, _end - at));
            std::size_t done = 0;
            while (done < want) {
                const ssize_t n = ::pread(_fd, _block.data() + done, want - done,
                                          static_cast<off_t>(at + done));
                if (n <= 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
            }
            _blockAt = at;
            _blockSize = done;
            if (done < count) {
                return false;
            }
        }
        std::memcpy(out, _block.data() + (at - _blockAt), count);
        return true;
    }

    // `count` bytes at `at` straight into out, past the block; false as read() says.
    bool readBulk(std::uint64_t at, std::size_t count, unsigned char* out) const
    {
        if (!holds(at, count)) {
            return false;
        }
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::pread(_fd, out + done, count - done, static_cast<off_t>(at + done));
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    static constexpr std::size_t kBlock = 4096;
    int _fd;
    bool _regular = false;
    std::uint64_t _size = 0;
    std::uint64_t _end = 0;
    Identity _identity{};
    std::array<unsigned char, kBlock> _block{};
    std::uint64_t _blockAt = 0;
    std::size_t _blockSize = 0;
};

struct Superblock
{
    // Where the signature is: the library's base of every address, whatever the stored base
    // address says.
    std::uint64_t position = 0;
    std::size_t offsetSize = 8;
    std::size_t lengthSize = 8;
    // The first byte past what the library reads, in the file.
    std::uint64_t end = 0;
};

bool validSize(std::size_t s)
{
    return s == 2 || s == 4 || s == 8 || s == 16 || s == 32;
}

std::optional<Superblock> readSuperblock(FileBytes& file)
{
    // At 0, or after a user block of 512, 1024, 2048, ... bytes.
    for (std::uint64_t at = 0; at < file.size(); at = at == 0 ? 512 : at * 2) {
        std::array<unsigned char, 9> head{};
        if (!file.read(at, head.size(), head.data())) {
            return std::nullopt;
        }
        if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) {
            continue;
        }
        Superblock sb;
        sb.position = at;
        const unsigned version = head[8];
        std::array<unsigned char, 16> sizes{};
        std::uint64_t baseAt = 0;
        if (version == 0 || version == 1) {
            if (!file.read(at, sizes.size(), sizes.data())) {
                return std::nullopt;
            }
            sb.offsetSize = sizes[13];
            sb.lengthSize = sizes[14];
            // Version 1 keeps the chunk B-tree's K and two reserved bytes before it.
            baseAt = version == 0 ? 24 : 28;
        } else if (version == 2 || version == 3) {
            if (!file.read(at, sizes.size(), sizes.data())) {
                return std::nullopt;
            }
            sb.offsetSize = sizes[9];
            sb.lengthSize = sizes[10];
            baseAt = 12;
        } else {
            return std::nullopt;
        }
        if (!validSize(sb.offsetSize) || !validSize(sb.lengthSize)) {
            return std::nullopt;
        }
        // The base address, then the free-space (or extension) address, then the end of file.
        std::array<unsigned char, 32> field{};
        if (!file.read(at + baseAt, sb.offsetSize, field.data())) {
            return std::nullopt;
        }
        const std::uint64_t storedBase = number(field.data(), sb.offsetSize);
        if (!file.read(at + baseAt + 2 * sb.offsetSize, sb.offsetSize, field.data())) {
            return std::nullopt;
        }
        const std::uint64_t storedEnd = number(field.data(), sb.offsetSize);
        // The library moves the stored end of file by as much as the superblock moved from
        // the stored base, and reads nothing past it; a file shorter than that it does not open.
        if (storedEnd == kNone || storedBase == kNone || storedEnd > kNone - at ||
            storedEnd + at < storedBase) {
            return std::nullopt;
        }
        sb.end = storedEnd + at - storedBase;
        if (sb.end <= at || sb.end > file.size()) {
            return std::nullopt;
        }
        return sb;
    }
    return std::nullopt;
}

// Superblocks read before, by path, while the file is the same one.
class SuperblockCache
{
public:
    std::optional<Superblock> get(const std::string& path, FileBytes& file)
    {
        {
            const std::lock_guard lock(_mutex);
            const auto it = _entries.find(path);
            if (it != _entries.end() && it->second.identity == file.identity()) {
                return it->second.superblock;
            }
        }
        std::optional<Superblock> sb = readSuperblock(file);
        if (sb) {
            const std::lock_guard lock(_mutex);
            // A handful of files are open at a time; the rest were open before.
            if (_entries.size() >= kEntries) {
                _entries.clear();
            }
            _entries[path] = Entry{file.identity(), *sb};
        }
        return sb;
    }

private:
    static constexpr std::size_t kEntries = 64;
    struct Entry
    {
        FileBytes::Identity identity;
        Superblock superblock;
    };
    std::mutex _mutex;
    std::map<std::string, Entry> _entries;
};

SuperblockCache& superblocks()
{
    static SuperblockCache cache;
    return cache;
}

// The global heap object (collection address, index) that a virtual layout message names.
struct HeapObject
{
    bool undefined = false;  // no list: a virtual dataset without mappings
    std::uint64_t collection = 0;
    std::uint32_t index = 0;
};

// What the layout message of an object header says.
struct Layout
{
    MappingCount::Kind kind = MappingCount::Kind::NotVirtual;
    HeapObject object;
};

// The layout message's data: version, then for versions 3 and up the layout class; virtual
// layouts (version 4) name the heap object of their mapping list.
Layout readLayout(FileBytes& file, const Superblock& sb, std::uint64_t at, std::uint64_t size)
{
    std::array<unsigned char, 2 + 32 + 4> data{};
    if (size < 2 || !file.read(at, 2, data.data())) {
        return {};
    }
    const unsigned version = data[0];
    if (version < 3 || data[1] != kVirtualLayoutClass) {
        return {};
    }
    Layout layout{MappingCount::Kind::Unreadable, {}};
    const std::size_t need = 2 + sb.offsetSize + 4;
    if (version != 4 || size < need || !file.read(at, need, data.data())) {
        return layout;
    }
    layout.kind = MappingCount::Kind::Counted;
    layout.object.undefined = undefinedAddress(data.data() + 2, sb.offsetSize);
    layout.object.collection = number(data.data() + 2, sb.offsetSize);
    layout.object.index = static_cast<std::uint32_t>(number(data.data() + 2 + sb.offsetSize, 4));
    return layout;
}

// Walks the messages of an object header for its layout message, through its continuation
// chunks.
Layout findLayout(FileBytes& file, const Superblock& sb, std::uint64_t address)
{
    struct Chunk
    {
        std::uint64_t at;
        std::uint64_t size;
    };
    std::vector<Chunk> chunks;
    if (address >= file.end() - sb.position) {
        return {};
    }
    const std::uint64_t start = sb.position + address;
    std::array<unsigned char, 48> head{};
    if (!file.read(start, 16, head.data())) {
        return {};
    }
    bool version2 = false;
    bool creationOrder = false;
    if (std::memcmp(head.data(), "OHDR", 4) == 0) {
        if (head[4] != 2) {
            return {};
        }
        version2 = true;
        const unsigned flags = head[5];
        creationOrder = (flags & kOrderTracked) != 0;
        std::size_t at = 6;
        if ((flags & kTimesStored) != 0) {
            at += 16;
        }
        if ((flags & kPhaseChangeStored) != 0) {
            at += 4;
        }
        const std::size_t sizeBytes = std::size_t{1} << (flags & kChunkSizeBits);
        if (!file.read(start, at + sizeBytes, head.data())) {
            return {};
        }
        chunks.push_back({start + at + sizeBytes, number(head.data() + at, sizeBytes)});
    } else if (head[0] == 1) {
        // Version, reserved, message count, reference count, chunk size, padding to 16.
        chunks.push_back({start + 16, number(head.data() + 8, 4)});
    } else {
        return {};
    }
    const std::size_t messageHead = version2 ? (creationOrder ? 6 : 4) : 8;
    std::set<std::uint64_t> seen;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const Chunk chunk = chunks[c];
        // A damaged header may link its chunks in a circle.
        if (!seen.insert(chunk.at).second || !file.holds(chunk.at, chunk.size)) {
            return {};
        }
        const std::uint64_t chunkEnd = chunk.at + chunk.size;
        std::uint64_t at = chunk.at;
        while (at + messageHead <= chunkEnd) {
            std::array<unsigned char, 8> m{};
            if (!file.read(at, messageHead, m.data())) {
                return {};
            }
            std::uint16_t type = 0;
            std::uint64_t size = 0;
            if (version2) {
                type = m[0];
                size = number(&m[1], 2);
            } else {
                type = static_cast<std::uint16_t>(number(&m[0], 2));
                size = number(&m[2], 2);
            }
            const std::uint64_t data = at + messageHead;
            if (size > chunkEnd - data) {
                break;
            }
            if (type == kLayoutMessage) {
                return readLayout(file, sb, data, size);
            }
            if (type == kContinuationMessage && size >= sb.offsetSize + sb.lengthSize) {
                std::array<unsigned char, 64> c2{};
                if (!file.read(data, sb.offsetSize + sb.lengthSize, c2.data())) {
                    return {};
                }
                const std::uint64_t next = number(c2.data(), sb.offsetSize);
                std::uint64_t length = number(c2.data() + sb.offsetSize, sb.lengthSize);
                if (next == kNone || next >= file.end()) {
                    return {};
                }
                std::uint64_t nextAt = sb.position + next;
                if (version2) {
                    // "OCHK" before the messages, a checksum after them.
                    if (length < 8) {
                        return {};
                    }
                    nextAt += 4;
                    length -= 8;
                }
                chunks.push_back({nextAt, length});
            }
            at = data + size;
        }
    }
    return {};
}

// The checksum the library keeps its metadata with (Bob Jenkins' lookup3 "hashlittle", seed
// 0), over `length` bytes fed in pieces of whole multiples of 12 bytes but the last.
class MetadataChecksum
{
public:
    explicit MetadataChecksum(std::uint64_t length)
        : _left(length), _a(0xdeadbeefu + static_cast<std::uint32_t>(length)), _b(_a), _c(_a)
    {
    }

    void add(const unsigned char* k, std::size_t n)
    {
        while (n > 0 && _left > 12) {
            _a += word(k);
            _b += word(k + 4);
            _c += word(k + 8);
            mix();
            k += 12;
            n -= 12;
            _left -= 12;
        }
        if (n > 0) {
            // The last 1 to 12 bytes.
            std::array<unsigned char, 12> tail{};
            std::memcpy(tail.data(), k, n);
            _a += word(tail.data());
            _b += word(tail.data() + 4);
            _c += word(tail.data() + 8);
            finish();
            _left = 0;
        }
    }

    std::uint32_t value() const { return _c; }

private:
    static std::uint32_t rot(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    static std::uint32_t word(const unsigned char* p)
    {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    void mix()
    {
        _a -= _c; _a ^= rot(_c, 4);  _c += _b;
        _b -= _a; _b ^= rot(_a, 6);  _a += _c;
        _c -= _b; _c ^= rot(_b, 8);  _b += _a;
        _a -= _c; _a ^= rot(_c, 16); _c += _b;
        _b -= _a; _b ^= rot(_a, 19); _a += _c;
        _c -= _b; _c ^= rot(_b, 4);  _b += _a;
    }
    void finish()
    {
        _c ^= _b; _c -= rot(_b, 14);
        _a ^= _c; _a -= rot(_c, 11);
        _b ^= _a; _b -= rot(_a, 25);
        _c ^= _b; _c -= rot(_b, 16);
        _a ^= _c; _a -= rot(_c, 4);
        _b ^= _a; _b -= rot(_a, 14);
        _c ^= _b; _c -= rot(_b, 24);
    }

    std::uint64_t _left;
    std::uint32_t _a;
    std::uint32_t _b;
    std::uint32_t _c;
};

// Whether the list of `size` bytes at `at` ends in the checksum of what comes before it.
bool listIntact(const FileBytes& file, std::uint64_t at, std::uint64_t size)
{
    const std::uint64_t length = size - kListChecksumBytes;
    MetadataChecksum sum(length);
    // A whole multiple of 12 bytes, so that only the last piece is short.
    std::vector<unsigned char> piece(12 * 5461);
    for (std::uint64_t done = 0; done < length;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - done));
        if (!file.readBulk(at + done, n, piece.data())) {
            return false;
        }
        sum.add(piece.data(), n);
        done += n;
    }
    std::array<unsigned char, 4> stored{};
    return file.readBulk(at + length, stored.size(), stored.data()) &&
           number(stored.data(), stored.size()) == sum.value();
}

// The count at the head of the mapping list, the heap object `object`: the collection is
// walked as the library walks it, a later object of the same index replacing an earlier one.
MappingCount countMappings(FileBytes& file, const Superblock& sb, const HeapObject& object)
{
    const MappingCount unreadable{MappingCount::Kind::Unreadable, 0};
    if (object.undefined) {
        return {MappingCount::Kind::Counted, 0};
    }
    if (object.collection == kNone || object.index == 0 ||
        object.collection >= file.end() - sb.position) {
        return unreadable;
    }
    // "GCOL", its version (1), three reserved bytes, its size; padded to 8.
    const std::uint64_t collection = sb.position + object.collection;
    const std::uint64_t headSize = aligned(8 + sb.lengthSize);
    std::array<unsigned char, 48> head{};
    if (!file.read(collection, 8 + sb.lengthSize, head.data()) ||
        std::memcmp(head.data(), "GCOL", 4) != 0 || head[4] != 1) {
        return unreadable;
    }
    const std::uint64_t size = number(head.data() + 8, sb.lengthSize);
    if (size < headSize || !file.holds(collection, size)) {
        return unreadable;
    }
    const std::uint64_t end = collection + size;
    // Each object: its index, a reference count, four reserved bytes, its size; padded to 8.
    const std::uint64_t objectHead = aligned(8 + sb.lengthSize);
    std::optional<std::uint64_t> found;
    std::uint64_t foundSize = 0;
    std::uint64_t at = collection + headSize;
    while (at < end && end - at >= objectHead) {
        if (!file.read(at, 8 + sb.lengthSize, head.data())) {
            return unreadable;
        }
        const auto index = static_cast<std::uint32_t>(number(head.data(), 2));
        const std::uint64_t objectSize = number(head.data() + 8, sb.lengthSize);
        std::uint64_t step = 0;
        if (index == 0) {
            // Free space, whose size counts its header; the library would not get past one of
            // no size.
            if (objectSize < objectHead || objectSize % kHeapAlignment != 0) {
                return unreadable;
            }
            step = objectSize;
        } else {
            if (index == object.index) {
                found = at + objectHead;
                foundSize = objectSize;
            }
            if (objectSize > end - at) {
                break;
            }
            step = objectHead + aligned(objectSize);
        }
        if (step > end - at) {
            break;
        }
        at += step;
    }
    // The library would copy an object that runs past its collection from beyond it.
    if (!found || foundSize > end - *found) {
        return unreadable;
    }
    // The list: its version (0), the number of mappings, the mappings, a checksum.
    const std::uint64_t listHead = 1 + sb.lengthSize;
    if (foundSize < listHead + kListChecksumBytes || !file.read(*found, listHead, head.data()) ||
        head[0] != 0) {
        return unreadable;
    }
    const std::uint64_t count = number(head.data() + 1, sb.lengthSize);
    if (count == kNone ||
        count > (foundSize - listHead - kListChecksumBytes) / kLeastMappingBytes) {
        return unreadable;
    }
    if (foundSize <= kCheckedListBytes && !listIntact(file, *found, foundSize)) {
        return unreadable;
    }
    return {MappingCount::Kind::Counted, static_cast<std::int64_t>(count)};
}

}  // namespace

MappingCount virtualMappingCount(const std::string& path, std::uint64_t address)
{
    FileBytes file(path);
    if (!file.open()) {
        return {};
    }
    const std::optional<Superblock> sb = superblocks().get(path, file);
    if (!sb) {
        return {};
    }
    file.setEnd(sb->end);
    const Layout layout = findLayout(file, *sb, address);
    if (layout.kind != MappingCount::Kind::Counted) {
        return {layout.kind, 0};
    }
    return countMappings(file, *sb, layout.object);
}

}  // namespace sorvan::h5
