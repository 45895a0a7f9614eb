#include "hdf5/h5_dataset.h"

#include <algorithm>
#include <new>
#include <span>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/console.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_info.h"

namespace sorvan::h5 {

namespace {

// Values are read a slab of whole rows at a time into a buffer that stays in cache, then
// handed to the array in bulk; a slab is about this size.
constexpr std::int64_t kSlabBytes = std::int64_t{1} << 20;
// A chunked dataset is read in whole chunk rows; past this a slab is not worth it.
constexpr std::int64_t kMaxSlabBytes = std::int64_t{64} << 20;

// A read buffer. Large ones are mapped with transparent huge pages where the system has them:
// faulting in hundreds of megabytes page by page costs more than the read itself.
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
void widen(const unsigned char* raw, std::span<double> out)
{
    const T* in = reinterpret_cast<const T*>(raw);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<double>(in[i]);
    }
}

// Writes count elements of raw memory-type values to the array from flat index offset.
void store(Kind kind, const unsigned char* raw, std::int64_t count, std::vector<double>& scratch,
           const nd::ndArrayFlat& flat, std::int64_t offset)
{
    const auto n = static_cast<std::size_t>(count);
    if (kind == Kind::F64) {
        flat.write(offset, std::span<const double>(reinterpret_cast<const double*>(raw), n));
        return;
    }
    scratch.resize(n);
    std::span<double> out(scratch.data(), n);
    switch (kind) {
        case Kind::F32:
            widen<float>(raw, out);
            break;
        case Kind::I32:
            widen<std::int32_t>(raw, out);
            break;
        case Kind::I64:
            widen<std::int64_t>(raw, out);
            break;
        case Kind::U32:
            widen<std::uint32_t>(raw, out);
            break;
        case Kind::U64:
            widen<std::uint64_t>(raw, out);
            break;
        case Kind::F64:
            break;
    }
    flat.write(offset, std::span<const double>(scratch.data(), n));
}

// Rows of the first dimension per read, or 0 to read everything at once.
std::int64_t slabRows(const HDF5Bindings& b, hid_t datasetId, const SpaceInfo& space,
                      std::int64_t rowBytes)
{
    if (space.rank < 1 || rowBytes <= 0) {
        return 0;
    }
    const std::int64_t rows = space.dims[0];
    std::int64_t step = std::max<std::int64_t>(1, kSlabBytes / rowBytes);
    H5Id dcpl(b.H5D.get_create_plist(datasetId), IdKind::PropertyList);
    if (!dcpl.valid()) {
        return 0;
    }
    const H5D_layout_t layout = b.H5P.get_layout(dcpl.get());
    if (layout == H5D_CHUNKED) {
        // Whole chunk rows, so no chunk is read (and decompressed) twice.
        std::vector<hsize_t> chunk(static_cast<std::size_t>(space.rank), 0);
        if (b.H5P.get_chunk(dcpl.get(), static_cast<int>(space.rank), chunk.data()) <
                static_cast<int>(space.rank) ||
            chunk[0] == 0) {
            return 0;
        }
        const auto chunkRows = static_cast<std::int64_t>(chunk[0]);
        step = std::max<std::int64_t>(1, step / chunkRows) * chunkRows;
        if (step > rows || step * rowBytes > kMaxSlabBytes) {
            return 0;
        }
    } else if (layout != H5D_CONTIGUOUS && layout != H5D_COMPACT) {
        return 0;
    }
    return step >= rows ? 0 : step;
}

}  // namespace

H5Dataset::H5Dataset(std::shared_ptr<H5File> file, std::string path)
    : _file(std::move(file)), _path(std::move(path))
{
    const std::size_t slash = _path.rfind('/');
    _name = slash == std::string::npos ? _path : _path.substr(slash + 1);
    const HDF5Bindings& b = HDF5Bindings::instance();
    _id = H5Id(b.H5D.open2(_file->fileId(), _path.c_str(), H5P_DEFAULT), IdKind::Dataset);
    consoleLine("creating dataset " + _name + " with id:: " + std::to_string(_id.get()));
    if (!_id.valid()) {
        throw H5Exception("the dataset could not be opened: " + _path);
    }
    _attr = AttributeMgr(_file, _id.get());
    SpaceInfo space = getSpaceInfo(b.H5D.get_space(_id.get()));
    _ndim = space.rank;
    _shape = space.dims;
}

nd::ndarray H5Dataset::getData() const
{
    return readData(_id.get(), _name);
}

std::string H5Dataset::toString() const
{
    return "Dataset :: " + _name;
}

nd::ndarray readData(std::int64_t datasetId, const std::string& name)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    TypeInfo type = getTypeInfo(b.H5D.get_type(datasetId));
    SpaceInfo space = getSpaceInfo(b.H5D.get_space(datasetId));
    if (space.rank < 0) {
        throw H5Exception("the dataspace of the dataset " + name + " could not be read");
    }
    const std::vector<std::int64_t> shape =
        space.rank == 0 ? std::vector<std::int64_t>{1} : space.dims;
    const std::int64_t elements = checkedByteCount(shape, 1);
    if (elements < 0 || elements > kMaxReadElements) {
        throw H5Exception(
            "the dataset " + name + " is too large to read (" +
            (elements < 0 ? std::string("more than 2^63") : std::to_string(elements)) +
            " elements, at most " + std::to_string(kMaxReadElements) + ")");
    }
    // Both tests come before the read so that nothing is read for a type we cannot use.
    if (type.size != 4 && type.size != 8) {
        throw H5Exception("Only 32 and 64 bit types are supported.");
    }
    if (type.typeClass != H5T_FLOAT && type.typeClass != H5T_INTEGER) {
        throw H5Exception("type " + typeClassName(type.typeClass) + " currently not supported");
    }
    const Kind kind = elementKind(b, type);

    try {
        nd::ndarray result = nd::ndarray::fromShape(shape);
        if (elements == 0) {
            return result;
        }
        const nd::ndArrayFlat& flat = result.flat();
        std::vector<double> scratch;
        const std::int64_t rowElements =
            space.rank >= 1 && space.dims[0] > 0 ? elements / space.dims[0] : elements;
        const std::int64_t step = slabRows(b, datasetId, space, rowElements * type.size);

        if (step == 0) {
            ReadBuffer buffer(static_cast<std::size_t>(elements * type.size));
            if (b.H5D.read(datasetId, type.nativeType(), H5S_ALL, H5S_ALL, H5P_DEFAULT,
                           buffer.data()) < 0) {
                throw H5Exception("the data of the dataset " + name + " could not be read");
            }
            store(kind, buffer.data(), elements, scratch, flat, 0);
            return result;
        }

        const auto rank = static_cast<std::size_t>(space.rank);
        std::vector<hsize_t> start(rank, 0);
        std::vector<hsize_t> count(space.dims.begin(), space.dims.end());
        ReadBuffer buffer(static_cast<std::size_t>(step * rowElements * type.size));
        H5Id fileSpace(b.H5D.get_space(datasetId), IdKind::Dataspace);
        for (std::int64_t row = 0; row < space.dims[0]; row += step) {
            const std::int64_t rows = std::min(step, space.dims[0] - row);
            start[0] = static_cast<hsize_t>(row);
            count[0] = static_cast<hsize_t>(rows);
            H5Id memSpace(b.H5S.create_simple(static_cast<int>(rank), count.data(), nullptr),
                          IdKind::Dataspace);
            if (!fileSpace.valid() || !memSpace.valid() ||
                b.H5S.select_hyperslab(fileSpace.get(), H5S_SELECT_SET, start.data(), nullptr,
                                       count.data(), nullptr) < 0 ||
                b.H5D.read(datasetId, type.nativeType(), memSpace.get(), fileSpace.get(),
                           H5P_DEFAULT, buffer.data()) < 0) {
                throw H5Exception("the data of the dataset " + name + " could not be read");
            }
            store(kind, buffer.data(), rows * rowElements, scratch, flat, row * rowElements);
        }
        return result;
    } catch (const std::bad_alloc&) {
        throw H5Exception("not enough memory to read the dataset " + name + " (" +
                          std::to_string(elements) + " elements)");
    }
}

}  // namespace sorvan::h5
