/*
 * Wraps native tavrix array handles in reference-counted ndarray values and routes every operation
 * through one of two process-wide binding tables. fromPointer is the single place a handle is
 * adopted: it reads rank, shape and size once into a shared Native and derives flatLimit, and each
 * operation that yields a handle passes it back through fromPointer. Element access loads cached
 * return_flat and assign_flat pointers, resolving them from the flat table on first use. Indexing
 * checks single indices here before building slice records.
 */
#include "array/base/ndarray.h"

#include <limits>
#include <stdexcept>
#include <type_traits>

#include "array/base/idx_to_slices.h"
#include "array/bindings/tavrix_bindings.h"

namespace sorvan::nd {

// Ties the cached pointer types to the library's declarations, so a signature change fails to
// compile instead of calling through a mismatched type.
static_assert(std::is_same_v<detail::ReturnFlatFn, decltype(&::return_flat)>);
static_assert(std::is_same_v<detail::AssignFlatFn, decltype(&::assign_flat)>);
static_assert(std::is_same_v<detail::Native::DeleteFn, decltype(&::delete_xarray)>);

namespace {

// Counts Native objects between construction and destruction; relaxed ordering suffices because
// only the count itself is read.
std::atomic<std::int64_t> liveCount{0};

constexpr std::int64_t maxFlatIndex = std::numeric_limits<int>::max();

[[noreturn]] void throwOperandType(const Operand& operand)
{
    throw std::invalid_argument(std::string("Type ") + operandTypeName(operand) +
                                " is not supported for an addition operation");
}

// The library reads single indices unchecked, so they are checked here.
void checkSingleIndices(const IndexList& index, const std::vector<std::int64_t>& shape)
{
    // Only axes present in both the index and the shape are checked. For shape {3,4} and index
    // {1,5}, axis 1 fails with "Index 5 is out of bounds for axis 1 with size 4"; negative indices
    // are rejected, not wrapped.
    const std::size_t axes = std::min(index.size(), shape.size());
    for (std::size_t k = 0; k < axes; ++k) {
        const auto* i = std::get_if<std::int64_t>(&index[k]);
        if (i != nullptr && (*i < 0 || *i >= shape[k])) {
            throw std::out_of_range("Index " + std::to_string(*i) + " is out of bounds for axis " +
                                    std::to_string(k) + " with size " + std::to_string(shape[k]));
        }
    }
}

std::size_t hashShape(const std::vector<std::int64_t>& shape)
{
    // Folds the extents in axis order, starting from seed 0.
    std::size_t seed = 0;
    for (std::int64_t extent : shape) {
        seed = hashCombine(seed, hashInt(extent));
    }
    return seed;
}

}  // namespace

namespace detail {

Native::Native(xarray_handle handle, DeleteFn deleter) noexcept : handle(handle), deleter(deleter)
{
    liveCount.fetch_add(1, std::memory_order_relaxed);
}

Native::~Native()
{
    // Native cannot be copied and lives in a shared_ptr, so the handle is freed exactly once, when
    // the last ndarray or flat view releases it.
    deleter(handle);
    liveCount.fetch_sub(1, std::memory_order_relaxed);
}

ReturnFlatFn resolveReturnFlat()
{
    ReturnFlatFn fn = ndArrayFlat::xtensorNdArray().return_flatPtr();
    // Publishes with release to pair with the acquire loads in get, set, read and write; racing
    // first callers each look the pointer up and store it.
    returnFlatFn.store(fn, std::memory_order_release);
    return fn;
}

AssignFlatFn resolveAssignFlat()
{
    AssignFlatFn fn = ndArrayFlat::xtensorNdArray().assign_flatPtr();
    assignFlatFn.store(fn, std::memory_order_release);
    return fn;
}

void throwFlatIndex(std::int64_t index, std::int64_t size)
{
    // An index inside [0, size) reaches here only because it is at or above flatLimit. With size
    // 3,000,000,000, index 2,147,483,648 gets the 32-bit message, while index -1 gets the bounds
    // message.
    if (index >= 0 && index < size) {
        throw std::out_of_range("Flat index " + std::to_string(index) +
                                " is beyond the 32-bit flat index of the array library (size " +
                                std::to_string(size) + ")");
    }
    throw std::out_of_range("Flat index " + std::to_string(index) +
                            " is out of bounds for an array of size " + std::to_string(size));
}

void throwFlatRange(std::int64_t offset, std::int64_t count, std::int64_t size)
{
    throw std::out_of_range("Flat range of " + std::to_string(count) + " elements from " +
                            std::to_string(offset) + " is out of bounds for an array of size " +
                            std::to_string(size));
}

std::int64_t liveArrays() noexcept
{
    return liveCount.load(std::memory_order_relaxed);
}

}  // namespace detail

// ---- ndArrayFlat ----

TavrixBindings& ndArrayFlat::xtensorNdArray()
{
    // Built on first call and shared by every flat view; a separate object from ndarray's table.
    static TavrixBindings table(TavrixDynamicLib::instance());
    return table;
}

namespace {
void checkRun(const detail::Native& n, std::int64_t offset, std::size_t length)
{
    const auto count = static_cast<std::int64_t>(length);
    // For size 10, offset 8 and length 3, count exceeds size - offset (3 > 2) and the run is
    // rejected. The final test keeps the last index below flatLimit so it fits the library's int
    // index.
    if (offset < 0 || count < 0 || offset > n.size || count > n.size - offset ||
        (count > 0 && static_cast<std::uint64_t>(offset + count - 1) >= n.flatLimit)) {
        detail::throwFlatRange(offset, count, n.size);
    }
}
}  // namespace

void ndArrayFlat::write(std::int64_t offset, std::span<const double> values) const
{
    checkRun(*_native, offset, values.size());
    // An empty run still passes the check (offset may equal size) but resolves no function
    // pointer.
    if (values.empty()) {
        return;
    }
    detail::AssignFlatFn fn = detail::assignFlatFn.load(std::memory_order_acquire);
    if (fn == nullptr) {
        fn = detail::resolveAssignFlat();
    }
    xarray_handle h = _native->handle;
    // Fits in int because checkRun proved offset + count - 1 is below flatLimit, which is at most
    // 2^31.
    int index = static_cast<int>(offset);
    for (double v : values) {
        fn(h, index++, v);
    }
}

void ndArrayFlat::read(std::int64_t offset, std::span<double> out) const
{
    checkRun(*_native, offset, out.size());
    if (out.empty()) {
        return;
    }
    detail::ReturnFlatFn fn = detail::returnFlatFn.load(std::memory_order_acquire);
    if (fn == nullptr) {
        fn = detail::resolveReturnFlat();
    }
    xarray_handle h = _native->handle;
    int index = static_cast<int>(offset);
    for (double& v : out) {
        v = fn(h, index++);
    }
}

std::vector<double> ndArrayFlat::toVector() const
{
    // For a size-0 array the vector is empty and read returns at once.
    std::vector<double> values(static_cast<std::size_t>(_native->size));
    read(0, values);
    return values;
}

// ---- ndarray ----

TavrixBindings& ndarray::xtensorNdArray()
{
    static TavrixBindings table(TavrixDynamicLib::instance());
    return table;
}

ndarray ndarray::fromPointer(xarray_handle handle)
{
    if (handle == nullptr) {
        throw std::invalid_argument("ndarray.fromPointer: null array handle");
    }
    TavrixBindings& table = xtensorNdArray();
    detail::Native::DeleteFn deleter = table.delete_xarrayPtr();

    std::shared_ptr<detail::Native> native;
    // If allocating the Native throws, the handle is freed before rethrowing, so ownership is
    // taken on every path.
    try {
        native = std::make_shared<detail::Native>(handle, deleter);
    } catch (...) {
        deleter(handle);
        throw;
    }
    // From here on the handle is freed with `native` on every path.
    const std::int64_t rank = table.get_ndim(handle);
    native->shape.assign(static_cast<std::size_t>(rank), 0);
    std::int64_t unused = 0;
    // A rank-0 array has an empty shape whose data() may be null, so a local is passed instead.
    table.get_shape(handle, rank > 0 ? native->shape.data() : &unused);
    native->size = table.get_size(handle);
    // For size 10, flatLimit is 10, so a single unsigned compare rejects both 10 and -1. Above
    // INT_MAX elements it caps at 2^31.
    native->flatLimit = static_cast<std::uint64_t>(std::min(native->size, maxFlatIndex + 1));
    return ndarray(std::move(native));
}

ndarray ndarray::fromShape(const std::vector<std::int64_t>& shape)
{
    // Negative extents are rejected before the library sees them; an empty shape passes a dummy
    // pointer and yields rank 0.
    for (std::int64_t extent : shape) {
        if (extent < 0) {
            throw std::invalid_argument("ndarray.fromShape: negative extent " +
                                        std::to_string(extent));
        }
    }
    std::int64_t unused = 0;
    xarray_handle handle = xtensorNdArray().create_xarray(
        static_cast<int>(shape.size()), shape.empty() ? &unused : shape.data(), 0.0);
    return fromPointer(handle);
}

NumberOrArray ndarray::at(const IndexList& index) const
{
    ndarray result = sliceArray(index);
    // Any one-element result becomes a number. On shape {3,4}, index {1,2} gives a double, while
    // {1} gives a shape-{4} array.
    if (result.size() == 1) {
        return result.flat().get(0);
    }
    return result;
}

ndarray ndarray::sliceArray(const IndexList& index) const
{
    checkSingleIndices(index, shapeRef());
    const std::vector<slice> records = idx_to_slices(index);
    return fromPointer(
        xtensorNdArray().slice_array(handle(), records.data(), static_cast<int>(records.size())));
}

void ndarray::assign(const IndexList& index, const Operand& value)
{
    // The operand type is checked before the indices, so a non-integer value raises the type error
    // even when an index is out of range.
    const auto* integer = std::get_if<std::int64_t>(&value);
    if (integer == nullptr) {
        throwOperandType(value);
    }
    checkSingleIndices(index, shapeRef());
    const std::vector<slice> records = idx_to_slices(index);
    xtensorNdArray().assign_double_to_slice(handle(), static_cast<double>(*integer), records.data(),
                                            static_cast<int>(records.size()));
}

ndarray ndarray::T() const
{
    return fromPointer(xtensorNdArray().transpose(handle()));
}

std::string ndarray::toString() const
{
    // The library prints straight to standard output, so nothing is captured and the returned
    // string is empty.
    xtensorNdArray().print_array(handle());
    return {};
}

std::size_t ndarray::hash() const
{
    const ndArrayFlat& view = flat();
    std::size_t elements = 0;
    for (std::int64_t i = 0; i < size(); ++i) {
        // Elements are folded in flat order through get, one indirect call each, and the shape
        // hash is folded in afterwards.
        elements = hashCombine(elements, hashDouble(view.get(i)));
    }
    return hashCombine(hashCombine(0, elements), hashShape(shapeRef()));
}

ndarray ndarray::add(const Operand& other) const
{
    TavrixBindings& table = xtensorNdArray();
    // Alternatives are tried as ndarray, then integer (widened to double); std::get<double> below
    // covers the only remaining case.
    if (const auto* array = std::get_if<ndarray>(&other)) {
        return fromPointer(table.add_arrays(handle(), array->handle()));
    }
    if (const auto* integer = std::get_if<std::int64_t>(&other)) {
        return fromPointer(table.add_double(handle(), static_cast<double>(*integer)));
    }
    return fromPointer(table.add_double(handle(), std::get<double>(other)));
}

ndarray ndarray::subtract(const Operand& other) const
{
    TavrixBindings& table = xtensorNdArray();
    if (const auto* array = std::get_if<ndarray>(&other)) {
        // substract_* are the library's export names as they stand.
        return fromPointer(table.substract_arrays(handle(), array->handle()));
    }
    if (const auto* integer = std::get_if<std::int64_t>(&other)) {
        return fromPointer(table.substract_double(handle(), static_cast<double>(*integer)));
    }
    return fromPointer(table.substract_double(handle(), std::get<double>(other)));
}

ndarray ndarray::multiply(const Operand& other) const
{
    // An ndarray operand raises the type error naming "ndarray"; integers are widened to double.
    if (std::holds_alternative<ndarray>(other)) {
        throwOperandType(other);
    }
    const double factor = std::holds_alternative<std::int64_t>(other)
                              ? static_cast<double>(std::get<std::int64_t>(other))
                              : std::get<double>(other);
    return fromPointer(xtensorNdArray().multiply_double(handle(), factor));
}

bool operator==(const ndarray& a, const ndarray& b)
{
    // Different shapes end the comparison before any element is read. Elements are compared with
    // ==, so an array holding NaN is unequal even to itself.
    if (a.shapeRef() != b.shapeRef()) {
        return false;
    }
    const ndArrayFlat& x = a.flat();
    const ndArrayFlat& y = b.flat();
    for (std::int64_t i = 0; i < a.size(); ++i) {
        if (!(x.get(i) == y.get(i))) {
            return false;
        }
    }
    return true;
}

ndarray operator+(const ndarray& a, const ndarray& b)
{
    // Each overload wraps its right operand in an Operand and uses the member dispatch.
    return a.add(b);
}
ndarray operator+(const ndarray& a, double b)
{
    return a.add(b);
}
ndarray operator-(const ndarray& a, const ndarray& b)
{
    return a.subtract(b);
}
ndarray operator-(const ndarray& a, double b)
{
    return a.subtract(b);
}
ndarray operator*(const ndarray& a, double b)
{
    return a.multiply(b);
}

const char* operandTypeName(const Operand& operand) noexcept
{
    // Cases follow Operand's alternative order: 0 is int64_t, 1 is double, and anything else is
    // ndarray.
    switch (operand.index()) {
        case 0:
            return "int";
        case 1:
            return "double";
        default:
            return "ndarray";
    }
}

}  // namespace sorvan::nd
