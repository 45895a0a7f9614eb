#include "hdf5/virtual_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

namespace sorvan::h5 {

namespace {

// The numbers of the HDF5 file format: superblocks of versions 0 to 3, object headers of
// versions 1 and 2.
constexpr std::array<unsigned char, 8> kSignature = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1A, '\n'};
constexpr std::uint16_t kLayoutMessage = 0x0008;
constexpr std::uint16_t kContinuationMessage = 0x0010;
constexpr unsigned kVirtualLayoutClass = 3;
// Continuation chunks followed at most: a damaged header may link its chunks in a circle.
constexpr int kMaxChunks = 64;
// Heap objects looked at before the one wanted: a collection holds a few thousand at most.
constexpr int kMaxHeapObjects = 1 << 16;

class FileBytes
{
public:
    explicit FileBytes(const std::string& path) : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileBytes()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool open() const { return _fd >= 0; }

    // count bytes at `at`, or empty when the file has fewer.
    std::vector<unsigned char> read(std::uint64_t at, std::size_t count) const
    {
        std::vector<unsigned char> out(count);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::pread(_fd, out.data() + done, count - done, static_cast<off_t>(at + done));
            if (n <= 0) {
                return {};
            }
            done += static_cast<std::size_t>(n);
        }
        return out;
    }

private:
    int _fd;
};

// Little-endian unsigned of `size` bytes (1 to 8) at p.
std::uint64_t number(const unsigned char* p, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | p[i];
    }
    return value;
}

struct Superblock
{
    std::uint64_t base = 0;
    std::size_t offsetSize = 8;
    std::size_t lengthSize = 8;
};

std::optional<Superblock> readSuperblock(const FileBytes& file)
{
    // At 0, or after a user block of 512, 1024, 2048, ... bytes.
    for (std::uint64_t at = 0; at < (std::uint64_t{1} << 40); at = at == 0 ? 512 : at * 2) {
        const std::vector<unsigned char> head = file.read(at, 48);
        if (head.empty()) {
            return std::nullopt;
        }
        if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) {
            continue;
        }
        Superblock sb;
        const unsigned version = head[8];
        std::size_t baseAt = 0;
        if (version <= 1) {
            sb.offsetSize = head[13];
            sb.lengthSize = head[14];
            baseAt = version == 0 ? 24 : 28;
        } else {
            sb.offsetSize = head[9];
            sb.lengthSize = head[10];
            baseAt = 12;
        }
        const auto sane = [](std::size_t s) { return s == 2 || s == 4 || s == 8; };
        if (!sane(sb.offsetSize) || !sane(sb.lengthSize) || baseAt + sb.offsetSize > head.size()) {
            return std::nullopt;
        }
        sb.base = number(head.data() + baseAt, sb.offsetSize);
        return sb;
    }
    return std::nullopt;
}

// The global heap object (collection address, index) that a virtual layout message names.
struct HeapObject
{
    std::uint64_t collection = 0;
    std::uint32_t index = 0;
};

// The layout message's heap object, from the data of a layout message; absent for another
// layout.
std::optional<HeapObject> virtualLayout(const unsigned char* data, std::size_t size,
                                        const Superblock& sb)
{
    if (size < 2 + sb.offsetSize + 4 || data[0] != 4 || data[1] != kVirtualLayoutClass) {
        return std::nullopt;
    }
    return HeapObject{number(data + 2, sb.offsetSize),
                      static_cast<std::uint32_t>(number(data + 2 + sb.offsetSize, 4))};
}

// Walks the messages of an object header for its layout message, through its continuation
// chunks.
std::optional<HeapObject> findLayout(const FileBytes& file, const Superblock& sb,
                                     std::uint64_t address)
{
    struct Chunk
    {
        std::uint64_t at;
        std::uint64_t size;
    };
    std::vector<Chunk> chunks;
    bool version2 = false;
    // Whether every message carries its creation order (attribute creation order tracked).
    bool creationOrder = false;
    const std::vector<unsigned char> head = file.read(sb.base + address, 32);
    if (head.size() < 16) {
        return std::nullopt;
    }
    if (std::memcmp(head.data(), "OHDR", 4) == 0) {
        version2 = true;
        const unsigned flags = head[5];
        creationOrder = (flags & 0x04) != 0;
        std::size_t at = 6;
        if ((flags & 0x20) != 0) {
            at += 16;  // times
        }
        if ((flags & 0x10) != 0) {
            at += 4;  // attribute storage phase change
        }
        const std::size_t sizeBytes = std::size_t{1} << (flags & 0x03);
        if (at + sizeBytes > head.size()) {
            return std::nullopt;
        }
        chunks.push_back({sb.base + address + at + sizeBytes, number(head.data() + at, sizeBytes)});
    } else if (head[0] == 1) {
        chunks.push_back({sb.base + address + 16, number(head.data() + 8, 4)});
    } else {
        return std::nullopt;
    }
    const std::size_t messageHead = version2 ? (creationOrder ? 6 : 4) : 8;
    for (std::size_t c = 0; c < chunks.size() && c < kMaxChunks; ++c) {
        // Headers are small; a chunk of more than 64 MiB is damage.
        if (chunks[c].size > (std::uint64_t{64} << 20)) {
            return std::nullopt;
        }
        const std::vector<unsigned char> bytes =
            file.read(chunks[c].at, static_cast<std::size_t>(chunks[c].size));
        if (bytes.empty()) {
            return std::nullopt;
        }
        std::size_t at = 0;
        while (at + messageHead <= bytes.size()) {
            std::uint16_t type = 0;
            std::size_t size = 0;
            std::size_t data = 0;
            if (version2) {
                type = bytes[at];
                size = static_cast<std::size_t>(number(&bytes[at + 1], 2));
                data = at + messageHead;
            } else {
                type = static_cast<std::uint16_t>(number(&bytes[at], 2));
                size = static_cast<std::size_t>(number(&bytes[at + 2], 2));
                data = at + 8;
            }
            if (data + size > bytes.size()) {
                break;
            }
            if (type == kLayoutMessage) {
                return virtualLayout(&bytes[data], size, sb);
            }
            if (type == kContinuationMessage && size >= sb.offsetSize + sb.lengthSize) {
                const std::uint64_t next = number(&bytes[data], sb.offsetSize);
                std::uint64_t length = number(&bytes[data + sb.offsetSize], sb.lengthSize);
                std::uint64_t start = sb.base + next;
                if (version2) {
                    // "OCHK" before the messages, a checksum after them.
                    if (length < 8) {
                        return std::nullopt;
                    }
                    start += 4;
                    length -= 8;
                }
                chunks.push_back({start, length});
            }
            at = data + size;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> virtualMappingCount(const std::string& path, std::uint64_t address)
{
    const FileBytes file(path);
    if (!file.open()) {
        return std::nullopt;
    }
    const std::optional<Superblock> sb = readSuperblock(file);
    if (!sb) {
        return std::nullopt;
    }
    const std::optional<HeapObject> object = findLayout(file, *sb, address);
    if (!object) {
        return std::nullopt;
    }
    // The collection: "GCOL", its version, three reserved bytes, its size; then its objects,
    // each an index, a reference count, four reserved bytes, a size and the data padded to 8.
    const std::uint64_t collection = sb->base + object->collection;
    const std::vector<unsigned char> head = file.read(collection, 8 + sb->lengthSize);
    if (head.empty() || std::memcmp(head.data(), "GCOL", 4) != 0) {
        return std::nullopt;
    }
    const std::uint64_t end = collection + number(head.data() + 8, sb->lengthSize);
    std::uint64_t at = collection + 8 + sb->lengthSize;
    const std::size_t objectHead = 8 + sb->lengthSize;
    for (int k = 0; k < kMaxHeapObjects && at + objectHead <= end; ++k) {
        const std::vector<unsigned char> entry = file.read(at, objectHead);
        if (entry.empty()) {
            return std::nullopt;
        }
        const auto index = static_cast<std::uint32_t>(number(entry.data(), 2));
        const std::uint64_t size = number(entry.data() + 8, sb->lengthSize);
        if (index == 0) {
            return std::nullopt;  // the free space: the rest of the collection
        }
        if (index == object->index) {
            // The mapping list: its version (0), then the number of mappings.
            const std::vector<unsigned char> list = file.read(at + objectHead, 1 + sb->lengthSize);
            if (size < 1 + sb->lengthSize || list.empty() || list[0] != 0) {
                return std::nullopt;
            }
            const std::uint64_t count = number(&list[1], sb->lengthSize);
            if (count > static_cast<std::uint64_t>(INT64_MAX)) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(count);
        }
        at += objectHead + ((size + 7) / 8) * 8;
    }
    return std::nullopt;
}

}  // namespace sorvan::h5
