#include "hdf5/h5_dataset.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "common/memory_room.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/console.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_info.h"
#include "hdf5/h5_library.h"
#include "hdf5/virtual_layout.h"
#include "hdf5/virtual_source_check.h"

namespace sorvan::h5 {

namespace {

// Values are read a piece at a time into a buffer, then handed to the array. A read is cut into
// about kPieces pieces of kPieceBytes to kMaxPieceBytes: each call of the library costs more
// than its bytes, and between pieces a stop request is seen and progress noted (a piece must
// finish within the watch's limit). Reading costs the array plus two pieces (one is read while
// the other is stored).
constexpr std::int64_t kPieceBytes = std::int64_t{1} << 20;
constexpr std::int64_t kMaxPieceBytes = std::int64_t{16} << 20;
constexpr std::int64_t kPieces = 8;

std::int64_t pieceBytesFor(std::int64_t bytes)
{
    return std::clamp((bytes + kPieces - 1) / kPieces, kPieceBytes, kMaxPieceBytes);
}

// Values are widened, ranged and written to the array a block at a time, through a buffer that
// stays in the first-level cache.
constexpr std::size_t kBlock = 2048;
// A large piece is stored by up to this many threads, in tasks of this many values: most of
// its time goes to the array's fresh pages and its element-by-element writes, which go on side
// by side.
constexpr unsigned kMaxStoreThreads = 4;
constexpr std::int64_t kTaskElements = std::int64_t{1} << 18;

// Below this a read is not weighed against the memory available: reading the system's figures
// would cost more than it could save.
constexpr std::int64_t kWeighedBytes = std::int64_t{16} << 20;
// What plotting the values takes beside them, in multiples of the array: the reduced copy of a
// plot and the colour-mesh image or line geometry made from it.
constexpr std::int64_t kPlotHeadroom = 2;

// A virtual dataset with more sources than this is read in parts of about this many.
constexpr std::int64_t kSourcesPerPart = 2048;

thread_local const std::atomic<bool>* tl_readStop = nullptr;
thread_local std::atomic<std::int64_t>* tl_readProgress = nullptr;
thread_local StepListener tl_stepListener = nullptr;
thread_local void* tl_stepContext = nullptr;

void stopIfAsked(const std::string& name)
{
    if (tl_readStop != nullptr && tl_readStop->load(std::memory_order_relaxed)) {
        throw H5Exception(Sentence("the read of the dataset ", Quoted{name}, " was stopped"));
    }
}

// A read buffer. Large ones (a whole compressed chunk) are mapped with transparent huge pages
// where the system has them: faulting in hundreds of megabytes page by page costs more than the
// read itself.
class ReadBuffer
{
public:
    explicit ReadBuffer(std::size_t bytes) : _size(bytes)
    {
#if defined(__linux__)
        if (bytes >= kHugeBytes) {
            void* p =
                mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) {
                throw std::bad_alloc();
            }
            madvise(p, bytes, MADV_HUGEPAGE);
            _mapped = static_cast<unsigned char*>(p);
            return;
        }
#endif
        _small.resize(bytes);
    }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer()
    {
#if defined(__linux__)
        if (_mapped != nullptr) {
            munmap(_mapped, _size);
        }
#endif
    }
    unsigned char* data() noexcept
    {
        return _mapped != nullptr ? _mapped : _small.data();
    }

private:
    static constexpr std::size_t kHugeBytes = std::size_t{4} << 20;
    std::size_t _size;
    unsigned char* _mapped = nullptr;
    std::vector<unsigned char> _small;
};

enum class Kind { F32, F64, I32, I64, U32, U64 };

Kind elementKind(const HDF5Bindings& b, const TypeInfo& type)
{
    if (type.typeClass == H5T_FLOAT) {
        return type.size == 4 ? Kind::F32 : Kind::F64;
    }
    const bool isUnsigned = b.H5T.get_sign(type.nativeType()) == H5T_SGN_NONE;
    if (type.size == 4) {
        return isUnsigned ? Kind::U32 : Kind::I32;
    }
    return isUnsigned ? Kind::U64 : Kind::I64;
}

template <typename T>
void widen(const T* in, double* out, std::size_t n)
{
    // Four at a time as vectors, which the compiler turns into the processor's conversions.
    typedef T In __attribute__((vector_size(4 * sizeof(T))));
    typedef double Out __attribute__((vector_size(32)));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        In v;
        __builtin_memcpy(&v, in + i, sizeof v);
        const Out d = __builtin_convertvector(v, Out);
        __builtin_memcpy(out + i, &d, sizeof d);
    }
    for (; i < n; ++i) {
        out[i] = static_cast<double>(in[i]);
    }
}

// count values of the memory type, from raw, go to the array from flat index offset.
struct Run
{
    const unsigned char* raw;
    std::int64_t offset;
    std::int64_t count;
};

template <typename T>
void storeAs(const Run& run, const nd::ndArrayFlat& flat, NumberRange* numbers)
{
    const T* in = reinterpret_cast<const T*>(run.raw);
    const auto n = static_cast<std::size_t>(run.count);
    if constexpr (std::is_same_v<T, double>) {
        const std::span<const double> values(in, n);
        flat.write(run.offset, values);
        if (numbers != nullptr) {
            numbers->add(values);
        }
        return;
    } else {
        alignas(64) double block[kBlock];
        for (std::size_t at = 0; at < n; at += kBlock) {
            const std::size_t m = std::min(kBlock, n - at);
            widen(in + at, block, m);
            const std::span<const double> values(block, m);
            if (numbers != nullptr) {
                numbers->add(values);
            }
            flat.write(run.offset + static_cast<std::int64_t>(at), values);
        }
    }
}

void storeRun(Kind kind, const Run& run, const nd::ndArrayFlat& flat, NumberRange* numbers)
{
    switch (kind) {
        case Kind::F32:
            return storeAs<float>(run, flat, numbers);
        case Kind::F64:
            return storeAs<double>(run, flat, numbers);
        case Kind::I32:
            return storeAs<std::int32_t>(run, flat, numbers);
        case Kind::I64:
            return storeAs<std::int64_t>(run, flat, numbers);
        case Kind::U32:
            return storeAs<std::uint32_t>(run, flat, numbers);
        case Kind::U64:
            return storeAs<std::uint64_t>(run, flat, numbers);
    }
}

void widenRange(NumberRange& range, const NumberRange& part)
{
    if (!part.empty()) {
        const double ends[] = {part.lowest, part.highest};
        range.add(ends);
    }
}

// Writes runs of values to the array (and their numbers to the range) on this thread and, for a
// large read, on helper threads. add() hands a batch over and returns, so that the next piece is
// read while the helpers store this one; wait() stores along until the batch and those before it
// are stored. A read that ends early (a stop, a failure) leaves the batches not yet begun.
class Storer
{
public:
    Storer(Kind kind, std::int64_t elementSize, const nd::ndArrayFlat& flat, NumberRange* numbers,
           std::int64_t elements)
        : _kind(kind),
          _elementSize(elementSize),
          _flat(flat),
          _numbers(numbers),
          _helpers(elements < 4 * kTaskElements
                       ? 0
                       : std::min(kMaxStoreThreads,
                                  std::max(1u, std::thread::hardware_concurrency())) -
                             1),
          _ranges(1 + _helpers)
    {}
    Storer(const Storer&) = delete;
    Storer& operator=(const Storer&) = delete;
    ~Storer()
    {
        {
            const std::lock_guard hold(_lock);
            _stopping = true;
        }
        _changed.notify_all();
        for (std::thread& helper : _threads) {
            helper.join();
        }
    }

    // The batch's number: 0 for the first, then one more each time.
    std::size_t add(const std::vector<Run>& runs)
    {
        const std::size_t batch = _left.size();
        std::deque<Task> tasks;
        for (const Run& run : runs) {
            for (std::int64_t done = 0; done < run.count; done += kTaskElements) {
                tasks.push_back(Task{Run{run.raw + done * _elementSize, run.offset + done,
                                         std::min(kTaskElements, run.count - done)},
                                     batch});
            }
        }
        if (!_started && !tasks.empty()) {
            // The first task here before any helper starts: the array library's export is then
            // looked up on this thread, once.
            _started = true;
            storeRun(_kind, tasks.front().run, _flat, rangeOf(0));
            tasks.pop_front();
            startHelpers();
        }
        {
            const std::lock_guard hold(_lock);
            _left.push_back(static_cast<std::int64_t>(tasks.size()));
            _tasks.insert(_tasks.end(), tasks.begin(), tasks.end());
        }
        _changed.notify_all();
        return batch;
    }

    // Until the batches up to this one are stored; raises what storing one raised.
    void wait(std::size_t batch)
    {
        std::unique_lock hold(_lock);
        for (;;) {
            if (_failed) {
                std::rethrow_exception(_failed);
            }
            if (std::all_of(_left.begin(),
                            _left.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(batch + 1, _left.size())),
                            [](std::int64_t left) { return left == 0; })) {
                return;
            }
            if (!_tasks.empty()) {
                runOne(hold, 0);
            } else {
                _changed.wait(hold);
            }
        }
    }

    // Every batch stored, and their numbers added to the range.
    void finish()
    {
        if (!_left.empty()) {
            wait(_left.size() - 1);
        }
        if (_numbers != nullptr) {
            for (const NumberRange& part : _ranges) {
                widenRange(*_numbers, part);
            }
        }
    }

private:
    struct Task
    {
        Run run;
        std::size_t batch;
    };

    NumberRange* rangeOf(unsigned worker)
    {
        return _numbers != nullptr ? &_ranges[worker] : nullptr;
    }

    void startHelpers()
    {
        for (unsigned w = 1; w <= _helpers; ++w) {
            try {
                _threads.emplace_back([this, w] { help(w); });
            } catch (const std::system_error&) {
                break;  // the threads there are do the rest
            }
        }
    }

    // Takes the next task and stores it with the lock let go meanwhile.
    void runOne(std::unique_lock<std::mutex>& hold, unsigned worker)
    {
        const Task task = _tasks.front();
        _tasks.pop_front();
        hold.unlock();
        std::exception_ptr failed;
        try {
            storeRun(_kind, task.run, _flat, rangeOf(worker));
        } catch (...) {
            failed = std::current_exception();
        }
        hold.lock();
        --_left[task.batch];
        if (failed && !_failed) {
            _failed = failed;
            for (const Task& dropped : _tasks) {
                --_left[dropped.batch];
            }
            _tasks.clear();
        }
        _changed.notify_all();
    }

    void help(unsigned worker)
    {
        std::unique_lock hold(_lock);
        for (;;) {
            _changed.wait(hold, [&] { return _stopping || !_tasks.empty(); });
            if (_stopping) {
                return;
            }
            runOne(hold, worker);
        }
    }

    const Kind _kind;
    const std::int64_t _elementSize;
    const nd::ndArrayFlat& _flat;
    NumberRange* const _numbers;
    const unsigned _helpers;
    std::vector<NumberRange> _ranges;  // this thread's, then each helper's
    bool _started = false;
    std::vector<std::thread> _threads;
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<Task> _tasks;
    std::vector<std::int64_t> _left;  // tasks of each batch not yet stored
    std::exception_ptr _failed;
    bool _stopping = false;
};

using Extents = std::vector<std::int64_t>;

std::int64_t product(const Extents& e)
{
    std::int64_t n = 1;
    for (std::int64_t v : e) {
        n *= v;
    }
    return n;
}

// How a dataset is cut into pieces: boxes of `outer` extents tile the dataspace, and inside
// each box, boxes of `inner` extents tile that box (both clipped at the edges). Pieces are read
// in that order.
struct Tiling
{
    Extents outer;
    Extents inner;
};

// Grows `base` from the last dimension to the first, by whole multiples of it, within
// `limit` extents, while a box stays within `maxBytes`. A dimension that cannot be covered
// whole ends the growth, so that pieces stay runs of whole rows where they can.
Extents grow(const Extents& base, const Extents& limit, std::int64_t elementSize,
             std::int64_t maxBytes)
{
    Extents box = base;
    for (std::size_t k = box.size(); k-- > 0;) {
        const std::int64_t others = product(box) / box[k] * elementSize;
        const std::int64_t needed = (limit[k] + base[k] - 1) / base[k];
        const std::int64_t fits = std::max<std::int64_t>(1, maxBytes / (others * base[k]));
        box[k] = std::min(limit[k], std::min(needed, fits) * base[k]);
        if (box[k] < limit[k]) {
            break;
        }
    }
    return box;
}

// Pieces aligned to the chunks, so that no chunk is read (and decompressed) twice: chunks up to
// a piece's size are grouped. A larger chunk is read piece by piece when it is stored as it is
// (the library then reads just the piece from the file); a filtered (compressed) one is read
// whole, as the library decodes the whole chunk for every read that touches it (its chunk
// cache, sized when the dataset is first opened, would keep a chunk per open dataset).
// Contiguous data is one "chunk" of the whole extent.
Tiling tiling(const HDF5Bindings& b, std::int64_t datasetId, const TypeInfo& type,
              const Extents& dims, std::int64_t pieceBytes)
{
    const auto rank = dims.size();
    Extents unit = dims;
    bool filtered = false;
    H5Id dcpl(b.H5D.get_create_plist(datasetId), IdKind::PropertyList);
    if (dcpl.valid() && b.H5P.get_layout(dcpl.get()) == H5D_CHUNKED) {
        std::vector<hsize_t> chunk(rank, 0);
        if (b.H5P.get_chunk(dcpl.get(), static_cast<int>(rank), chunk.data()) ==
            static_cast<int>(rank)) {
            for (std::size_t k = 0; k < rank; ++k) {
                if (chunk[k] > 0) {
                    unit[k] = static_cast<std::int64_t>(
                        std::min<hsize_t>(chunk[k], static_cast<hsize_t>(dims[k])));
                }
            }
            filtered = b.H5P.get_nfilters(dcpl.get()) > 0;
        }
    }
    Tiling t;
    if (product(unit) * type.size <= pieceBytes) {
        t.outer = grow(unit, dims, type.size, pieceBytes);
        t.inner = t.outer;
        return t;
    }
    t.outer = unit;
    t.inner = filtered ? unit : grow(Extents(rank, 1), unit, type.size, pieceBytes);
    return t;
}

// Steps `at` to the next box of a grid (row-major), boxes `step` apart from `from` up to `end`.
bool nextBox(Extents& at, const Extents& from, const Extents& end, const Extents& step)
{
    for (std::size_t k = at.size(); k-- > 0;) {
        at[k] += step[k];
        if (at[k] < end[k]) {
            return true;
        }
        at[k] = from[k];
    }
    return false;
}

// Where a piece (the box at `start` of `count` extents, row-major in `raw`) goes in the array.
std::vector<Run> runsOfPiece(const unsigned char* raw, std::int64_t elementSize, const Extents& dims,
                             const Extents& start, const Extents& count)
{
    const std::size_t rank = dims.size();
    Extents stride(rank, 1);
    for (std::size_t k = rank - 1; k-- > 0;) {
        stride[k] = stride[k + 1] * dims[k + 1];
    }
    // The piece is contiguous in the array from the first dimension it does not cover whole.
    std::size_t first = rank - 1;
    while (first > 0 && count[first] == dims[first]) {
        --first;
    }
    const std::int64_t run =
        product(Extents(count.begin() + static_cast<std::ptrdiff_t>(first), count.end()));
    Extents at(first, 0);
    std::int64_t done = 0;
    std::vector<Run> runs;
    do {
        std::int64_t offset = start[first] * stride[first];
        for (std::size_t k = 0; k < first; ++k) {
            offset += (start[k] + at[k]) * stride[k];
        }
        runs.push_back(Run{raw + done * elementSize, offset, run});
        done += run;
    } while (nextBox(at, Extents(first, 0),
                     Extents(count.begin(), count.begin() + static_cast<std::ptrdiff_t>(first)),
                     Extents(first, 1)));
    return runs;
}

// What the library holds for each source of a virtual dataset while the dataset is open, which
// is from its read on (measured with HDF5 1.10.8 on files of a few small datasets): an open
// file is mostly its metadata cache's index, a source dataset its header and layout.
constexpr std::int64_t kSourceFileBytes = std::int64_t{544} << 10;
constexpr std::int64_t kSourceDatasetBytes = std::int64_t{40} << 10;
// What the library holds for each mapping of a virtual dataset: from its open, the mapping
// decoded and copied (19.5 KB measured with HDF5 1.10.8, a one-value mapping into the file
// itself), and from its read a little more for the source's selections (1-3.5 KB).
constexpr std::int64_t kMappingOpenBytes = std::int64_t{20} << 10;
constexpr std::int64_t kMappingReadBytes = std::int64_t{2} << 10;
// Files left for everything else the program opens while such a read runs.
constexpr std::int64_t kSpareFiles = 64;

// The library opens every source file of a virtual dataset for its read; one it cannot open
// for want of room would read as fill values, so such a read is refused.
void checkOpenFileRoom(const VirtualSources& sources, const std::string& name)
{
    if (sources.files == 0) {
        return;
    }
    const std::optional<std::int64_t> room = openFileRoom();
    if (room && sources.files + kSpareFiles > *room) {
        throw H5Exception(
            Sentence("the dataset ", Quoted{name},
                     " cannot be read: its values come from " + std::to_string(sources.files) +
                         " other files, and the program may open only " +
                         std::to_string(std::max<std::int64_t>(*room, 0)) + " more files at once"));
    }
}

// ", 5.21 GiB for its 10000 sources in 10000 other files", "" for a dataset without sources.
std::string sourcesText(const VirtualSources& sources, std::int64_t bytes)
{
    if (sources.datasets == 0) {
        return {};
    }
    return ", " + byteSizeText(bytes) + " for its " + std::to_string(sources.datasets) +
           (sources.datasets == 1 ? " source" : " sources") +
           (sources.files == 0 ? std::string(" in its own file")
                               : " in " + std::to_string(sources.files) +
                                     (sources.files == 1 ? " other file" : " other files"));
}

// Refuses what the dataset `name` needs `needed` bytes for when the memory available holds
// less; `takes` says what takes them ("reading and plotting it takes about ...").
template <typename Takes>
void refuseBeyondMemory(std::int64_t needed, const std::string& name, Takes takes)
{
    if (needed < kWeighedBytes) {
        return;
    }
    const std::optional<std::int64_t> available = availableMemory();
    if (available && needed > *available) {
        throw H5MemoryException(Sentence("the dataset ", Quoted{name},
                                         " is too large for the memory available: " + takes() +
                                             ", and " + byteSizeText(*available) +
                                             " are available"));
    }
}

// A read the process cannot hold is refused before it starts, as the system would only let it
// fail part way (or end the process) after taking all there is.
void checkMemoryRoom(std::int64_t arrayBytes, std::int64_t bufferBytes,
                     const VirtualSources& sources, const std::string& name)
{
    const std::int64_t sourceBytes = sources.files * kSourceFileBytes +
                                     sources.datasets * kSourceDatasetBytes +
                                     sources.mappings * kMappingReadBytes;
    const std::int64_t needed = arrayBytes * (1 + kPlotHeadroom) + bufferBytes + sourceBytes;
    refuseBeyondMemory(needed, name, [&] {
        return "reading and plotting it takes about " + byteSizeText(needed) + " (" +
               byteSizeText(arrayBytes) + " of values" + sourcesText(sources, sourceBytes) + ")";
    });
}

// Where the object at `path` lives when the library crosses a link into another file on the way
// to it (a soft link through an external one): the file of the group that holds its last hard
// link, asked of that group once opened (a group's open decodes no layout). Absent when that
// cannot be told so, or when the last link is itself external.
struct CrossedPlace
{
    std::string file;
    haddr_t address = 0;
};

std::optional<CrossedPlace> placeOfCrossedPath(H5File& file, std::string at, unsigned long number)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    constexpr std::size_t kMaxValue = 4096;
    std::vector<char> value(kMaxValue + 1);
    for (int hop = 0;; ++hop) {
        if (hop == 16) {
            return std::nullopt;
        }
        std::fill(value.begin(), value.end(), '\0');
        // Fails for a hard link.
        if (b.H5L.get_val(file.fileId(), at.c_str(), value.data(), kMaxValue, H5P_DEFAULT) < 0) {
            break;
        }
        unsigned flags = 0;
        const char* linked = nullptr;
        const char* object = nullptr;
        if (b.H5L.unpack_elink_val(value.data(), kMaxValue, &flags, &linked, &object) >= 0) {
            return std::nullopt;
        }
        std::string next(value.data());
        if (next.empty() || next.size() >= kMaxValue) {
            return std::nullopt;
        }
        if (!next.starts_with('/')) {
            const std::size_t slash = at.rfind('/');
            next = (slash == std::string::npos ? std::string("/") : at.substr(0, slash + 1)) + next;
        }
        at = std::move(next);
    }
    const std::size_t slash = at.rfind('/');
    const std::string parent = slash == std::string::npos || slash == 0 ? "/" : at.substr(0, slash);
    const std::string last = slash == std::string::npos ? at : at.substr(slash + 1);
    if (last.empty()) {
        return std::nullopt;
    }
    const H5Id group(b.H5G.open2(file.fileId(), parent.c_str(), H5P_DEFAULT), IdKind::Group);
    if (!group.valid()) {
        return std::nullopt;
    }
    unsigned long there = 0;
    CrossedPlace place;
    if (b.objectAddressByName(group.get(), last.c_str(), &there, &place.address) < 0 ||
        there != number) {
        return std::nullopt;
    }
    std::vector<char> name(4096);
    const ssize_t length = b.H5F.get_name(group.get(), name.data(), name.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= name.size()) {
        return std::nullopt;
    }
    place.file.assign(name.data(), static_cast<std::size_t>(length));
    return place;
}

// Where the object at `path` lives when its last link is an external one, or a soft link to
// one, that the library follows into another file, perhaps through more of them: the end of that
// chain, followed as the listing follows it (which keeps its files open, so that the library's
// walk meets them under the same numbers). Absent when the library's walk ends elsewhere.
std::optional<CrossedPlace> placeAtChainEnd(H5File& file, const std::string& path,
                                            const std::string& name)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    int links = 0;
    const std::optional<ExternalLink> link = externalLinkAt(file.fileId(), path, links);
    if (!link) {
        return std::nullopt;
    }
    const LinkEnd end = file.followLink(*link, name, path, links);
    unsigned long number = 0;
    unsigned long there = 0;
    haddr_t address = 0;
    CrossedPlace place;
    if (b.objectAddressByName(file.fileId(), path.c_str(), &number, &address) < 0 ||
        b.objectAddressByName(end.file->fileId(), end.object.c_str(), &there, &place.address) < 0 ||
        there != number || address != place.address) {
        return std::nullopt;
    }
    place.file = end.file->path();
    return place;
}

// The library decodes and copies every mapping of a virtual dataset when it opens it, before
// anything else can be asked of the dataset: 100,000 one-value mappings took 1.9 GB. Their count is
// read from the file first, and an open the memory cannot hold is refused; so is the open of a
// virtual dataset whose count cannot be read, as nothing would bound what the library takes (or
// reads past) for its list. The listing opens a dataset behind an external link in its own file,
// so that file is known here; where the library itself would cross into another file on the
// path, that file is found first, or the dataset is not opened.
// Gives the count, for the announcement of the open.
std::optional<std::int64_t> checkOpenRoom(H5File& file, const std::string& path,
                                          const std::string& name)
{
    unsigned long number = 0;
    haddr_t address = 0;
    if (HDF5Bindings::instance().objectAddressByName(file.fileId(), path.c_str(), &number,
                                                     &address) < 0) {
        return std::nullopt;  // the open says why
    }
    const std::string* filePath = file.pathOfNumber(number);
    MappingCount count;
    if (filePath != nullptr) {
        count = virtualMappingCount(*filePath, address);
    } else if (const std::optional<CrossedPlace> place = placeOfCrossedPath(file, path, number)) {
        count = virtualMappingCount(place->file, place->address);
    } else if (const std::optional<CrossedPlace> end = placeAtChainEnd(file, path, name)) {
        count = virtualMappingCount(end->file, end->address);
    } else {
        // Nothing would bound what the library takes for a virtual one's list.
        throw H5Exception(Sentence("the dataset ", Quoted{name},
                                   " is reached through a link into another file that cannot be "
                                   "told before the library opens it, so it is not opened"));
    }
    if (count.kind == MappingCount::Kind::Unreadable) {
        throw H5Exception(Sentence("the dataset ", Quoted{name},
                                   " is a virtual dataset whose layout could not be read, so it "
                                   "cannot be opened; the file may be damaged"));
    }
    if (count.kind != MappingCount::Kind::Counted) {
        return std::nullopt;
    }
    std::int64_t needed = 0;
    if (__builtin_mul_overflow(count.mappings, kMappingOpenBytes, &needed)) {
        needed = INT64_MAX;
    }
    refuseBeyondMemory(needed, name, [&] {
        return "it is a virtual dataset of " + std::to_string(count.mappings) +
               " mappings, which the HDF5 library takes about " + byteSizeText(needed) + " to open";
    });
    return count.mappings;
}

}  // namespace

void setThreadReadStop(const std::atomic<bool>* stop) noexcept
{
    tl_readStop = stop;
}

void setThreadReadProgress(std::atomic<std::int64_t>* progressAt) noexcept
{
    tl_readProgress = progressAt;
}

void setThreadStepListener(StepListener listener, void* context) noexcept
{
    tl_stepListener = listener;
    tl_stepContext = context;
}

void announceStep(const StepSize& size) noexcept
{
    if (tl_stepListener != nullptr) {
        tl_stepListener(size, tl_stepContext);
    }
}

void noteReadProgress() noexcept
{
    if (tl_readProgress != nullptr) {
        tl_readProgress->store(std::chrono::steady_clock::now().time_since_epoch().count(),
                               std::memory_order_relaxed);
    }
}

H5Dataset::~H5Dataset()
{
    if (_file && _file->keptOpen()) {
        _id.release();
    }
}

H5Dataset::H5Dataset(std::shared_ptr<H5File> file, std::string path)
    : _file(std::move(file)), _path(std::move(path))
{
    const std::size_t slash = _path.rfind('/');
    _name = slash == std::string::npos ? _path : _path.substr(slash + 1);
    const HDF5Bindings& b = HDF5Bindings::instance();
    if (const std::optional<std::int64_t> mappings = checkOpenRoom(*_file, _path, _name)) {
        // Its time goes by the mappings the library decodes.
        StepSize step;
        step.action = StepSize::Action::Open;
        step.dataset = _name;
        step.mappings = *mappings;
        announceStep(step);
    }
    _id = H5Id(b.H5D.open2(_file->fileId(), _path.c_str(), H5P_DEFAULT), IdKind::Dataset);
    consoleLine("creating dataset " + _name + " with id:: " + std::to_string(_id.get()));
    if (!_id.valid()) {
        throw H5Exception(
            Sentence("the dataset could not be opened: ", Quoted{_path}, librarySays()));
    }
    // An external link may have led into another file; what the attributes refer to (the
    // scales) is in that one.
    _attr = AttributeMgr(_file->fileOf(_id.get()), _id.get());
    SpaceInfo space = getSpaceInfo(b.H5D.get_space(_id.get()));
    _ndim = space.rank;
    _shape = space.dims;
}

nd::ndarray H5Dataset::getData(NumberRange* numbers) const
{
    return readData(_id.get(), _name, numbers);
}

std::string H5Dataset::toString() const
{
    return "Dataset :: " + _name;
}

nd::ndarray readData(std::int64_t datasetId, const std::string& name, NumberRange* numbers)
{
    if (numbers != nullptr) {
        *numbers = NumberRange{};
    }
    const HDF5Bindings& b = HDF5Bindings::instance();
    TypeInfo type = getTypeInfo(b.H5D.get_type(datasetId));
    SpaceInfo space = getSpaceInfo(b.H5D.get_space(datasetId));
    if (space.rank < 0) {
        throw H5Exception(
            Sentence("the dataspace of the dataset ", Quoted{name}, " could not be read"));
    }
    const std::vector<std::int64_t> shape =
        space.rank == 0 ? std::vector<std::int64_t>{1} : space.dims;
    const std::int64_t elements = checkedByteCount(shape, 1);
    if (elements < 0 || elements > kMaxReadElements) {
        throw H5Exception(
            Sentence("the dataset ", Quoted{name},
                     " is too large to read (" +
                         (elements < 0 ? std::string("more than 2^63") : std::to_string(elements)) +
                         " elements, at most " + std::to_string(kMaxReadElements) + ")"));
    }
    // Both tests come before the read so that nothing is read for a type we cannot use.
    if (type.size != 4 && type.size != 8) {
        throw H5Exception("Only 32 and 64 bit types are supported.");
    }
    if (type.typeClass != H5T_FLOAT && type.typeClass != H5T_INTEGER) {
        throw H5Exception("type " + typeClassName(type.typeClass) + " currently not supported");
    }
    const Kind kind = elementKind(b, type);
    const VirtualSources sources = checkVirtualSources(datasetId, name);
    checkOpenFileRoom(sources, name);
    const Extents& dims = space.dims;
    // The library opens a virtual dataset's sources as a read meets them; one of many sources is
    // read in parts along its first dimension, so that it gets on part by part instead of in one
    // long call.
    const std::int64_t virtualParts =
        space.rank > 0
            ? std::min(dims[0], (sources.datasets + kSourcesPerPart - 1) / kSourcesPerPart)
            : 1;
    const std::int64_t pieceBytes = pieceBytesFor(elements * type.size);
    const bool whole =
        space.rank == 0 || (elements * type.size <= pieceBytes && virtualParts <= 1);
    Tiling t = whole ? Tiling{} : tiling(b, datasetId, type, dims, pieceBytes);
    if (virtualParts > 1) {
        const std::int64_t rows = (dims[0] + virtualParts - 1) / virtualParts;
        t.outer[0] = std::min(t.outer[0], rows);
        t.inner[0] = std::min(t.inner[0], rows);
    }
    // Pieces are read into two buffers in turn: one is read while the other is stored.
    checkMemoryRoom(elements * static_cast<std::int64_t>(sizeof(double)),
                    (whole ? elements : 2 * product(t.inner)) * type.size, sources, name);

    StepSize step;
    step.action = StepSize::Action::Read;
    step.dataset = name;
    step.mappings = sources.mappings;
    step.sourceDatasets = sources.datasets;
    step.sourceFiles = sources.files;
    // What one call reads: the pieces between them are progress.
    step.bytes = (whole ? elements : product(t.inner)) * type.size;

    try {
        nd::ndarray result = nd::ndarray::fromShape(shape);
        if (elements == 0) {
            return result;
        }
        announceStep(step);
        const nd::ndArrayFlat& flat = result.flat();
        const auto readFailed = [&] {
            return H5Exception(Sentence("the data of the dataset ", Quoted{name},
                                        " could not be read", librarySays()));
        };
        if (whole) {
            std::vector<unsigned char> buffer(static_cast<std::size_t>(elements * type.size));
            if (b.H5D.read(datasetId, type.nativeType(), H5S_ALL, H5S_ALL, H5P_DEFAULT,
                           buffer.data()) < 0) {
                throw readFailed();
            }
            Storer storer(kind, type.size, flat, numbers, elements);
            storer.add({Run{buffer.data(), 0, elements}});
            storer.finish();
            return result;
        }

        const auto rank = static_cast<int>(dims.size());
        H5Id fileSpace(b.H5D.get_space(datasetId), IdKind::Dataspace);
        if (!fileSpace.valid()) {
            throw readFailed();
        }
        const auto bufferBytes = static_cast<std::size_t>(product(t.inner) * type.size);
        ReadBuffer first(bufferBytes);
        std::optional<ReadBuffer> second;
        // After the buffers, so that its helpers stop before the buffers go.
        Storer storer(kind, type.size, flat, numbers, elements);
        std::size_t piece = 0;
        const Extents zero(dims.size(), 0);
        Extents box = zero;
        do {
            Extents boxEnd(dims.size());
            for (std::size_t k = 0; k < dims.size(); ++k) {
                boxEnd[k] = std::min(dims[k], box[k] + t.outer[k]);
            }
            Extents at = box;
            do {
                Extents count(dims.size());
                std::vector<hsize_t> hStart(dims.size());
                std::vector<hsize_t> hCount(dims.size());
                for (std::size_t k = 0; k < dims.size(); ++k) {
                    count[k] = std::min(boxEnd[k] - at[k], t.inner[k]);
                    hStart[k] = static_cast<hsize_t>(at[k]);
                    hCount[k] = static_cast<hsize_t>(count[k]);
                }
                if (piece == 1) {
                    second.emplace(bufferBytes);
                }
                if (piece >= 2) {
                    storer.wait(piece - 2);  // the piece that was read into this buffer
                }
                unsigned char* buffer = piece % 2 == 0 ? first.data() : second->data();
                H5Id memSpace(b.H5S.create_simple(rank, hCount.data(), nullptr), IdKind::Dataspace);
                if (!memSpace.valid() ||
                    b.H5S.select_hyperslab(fileSpace.get(), H5S_SELECT_SET, hStart.data(), nullptr,
                                           hCount.data(), nullptr) < 0 ||
                    b.H5D.read(datasetId, type.nativeType(), memSpace.get(), fileSpace.get(),
                               H5P_DEFAULT, buffer) < 0) {
                    throw readFailed();
                }
                storer.add(runsOfPiece(buffer, type.size, dims, at, count));
                ++piece;
                noteReadProgress();
                stopIfAsked(name);
            } while (nextBox(at, box, boxEnd, t.inner));
        } while (nextBox(box, zero, dims, t.outer));
        storer.finish();
        return result;
    } catch (const std::bad_alloc&) {
        throw H5Exception(Sentence("not enough memory to read the dataset ", Quoted{name},
                                   " (" + std::to_string(elements) + " elements)"));
    }
}

}  // namespace sorvan::h5
