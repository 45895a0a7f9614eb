#pragma once

#include <atomic>
#include <climits>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "array/base/slice.h"

// The native array type of libtavrix (opaque); see tavrix/tavrix.h.
struct tavrix_xarray;

namespace sorvan::nd {

using xarray_handle = tavrix_xarray*;

class ndarray;
class TavrixBindings;

// The result of indexing or reducing: a number when one element is left.
using NumberOrArray = std::variant<double, ndarray>;

// A right-hand operand of +, -, * and of index assignment, checked at run time.
using Operand = std::variant<std::int64_t, double, ndarray>;

namespace detail {

// The shared state of every copy of one ndarray: the handle, freed with
// delete_xarray when the last copy goes, and the shape read once (it never
// changes for a handle).
struct Native
{
    using DeleteFn = void (*)(xarray_handle);
    Native(xarray_handle handle, DeleteFn deleter) noexcept;
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    xarray_handle handle = nullptr;
    DeleteFn deleter = nullptr;
    std::int64_t size = 0;
    // Flat indices below this may be passed to the library (its flat index is a
    // 32-bit int); one unsigned compare checks both bounds.
    std::uint64_t flatLimit = 0;
    std::vector<std::int64_t> shape;
};

using ReturnFlatFn = double (*)(xarray_handle, int);
using AssignFlatFn = void (*)(xarray_handle, int, double);

// Exports of ndArrayFlat's shared table, mirrored here so that element access
// is an inline load and an indirect call.
inline std::atomic<ReturnFlatFn> returnFlatFn{nullptr};
inline std::atomic<AssignFlatFn> assignFlatFn{nullptr};
ReturnFlatFn resolveReturnFlat();
AssignFlatFn resolveAssignFlat();

[[noreturn]] void throwFlatIndex(std::int64_t index, std::int64_t size);
[[noreturn]] void throwFlatRange(std::int64_t offset, std::int64_t count, std::int64_t size);

// Test hook: arrays wrapped and not yet freed, over the whole process.
std::int64_t liveArrays() noexcept;

}  // namespace detail

// The flat element view of an ndarray: elements by row-major index. Copies of
// the view keep the array alive.
class ndArrayFlat
{
public:
    // Element reference for `flat[i] = v`. Read it into a double at once
    // (`double v = flat[i]`); it refers to this view and must not outlive it.
    class Reference
    {
    public:
        operator double() const { return _view->get(_index); }
        Reference& operator=(double value)
        {
            _view->set(_index, value);
            return *this;
        }
        Reference& operator=(const Reference& other) { return *this = static_cast<double>(other); }

    private:
        friend class ndArrayFlat;
        Reference(const ndArrayFlat* view, std::int64_t index) : _view(view), _index(index) {}
        const ndArrayFlat* _view;
        std::int64_t _index;
    };

    std::int64_t size() const noexcept { return _native->size; }

    // Raises std::out_of_range for an index outside [0, size).
    double get(std::int64_t index) const
    {
        const detail::Native& n = *_native;
        if (static_cast<std::uint64_t>(index) >= n.flatLimit) [[unlikely]]
            detail::throwFlatIndex(index, n.size);
        detail::ReturnFlatFn fn = detail::returnFlatFn.load(std::memory_order_acquire);
        if (fn == nullptr) [[unlikely]]
            fn = detail::resolveReturnFlat();
        return fn(n.handle, static_cast<int>(index));
    }

    // Writes in place: every copy of the ndarray sees the new value.
    void set(std::int64_t index, double value) const
    {
        const detail::Native& n = *_native;
        if (static_cast<std::uint64_t>(index) >= n.flatLimit) [[unlikely]]
            detail::throwFlatIndex(index, n.size);
        detail::AssignFlatFn fn = detail::assignFlatFn.load(std::memory_order_acquire);
        if (fn == nullptr) [[unlikely]]
            fn = detail::resolveAssignFlat();
        fn(n.handle, static_cast<int>(index), value);
    }

    double operator[](std::int64_t index) const { return get(index); }
    Reference operator[](std::int64_t index) { return Reference(this, index); }

    // Bulk forms, checked once for the whole run: values[k] -> element offset + k.
    void write(std::int64_t offset, std::span<const double> values) const;
    void read(std::int64_t offset, std::span<double> out) const;
    std::vector<double> toVector() const;

    // The second process-wide table, apart from ndarray's: flat access looks its
    // exports up once for itself.
    static TavrixBindings& xtensorNdArray();

private:
    friend class ndarray;
    explicit ndArrayFlat(std::shared_ptr<detail::Native> native) : _native(std::move(native)) {}
    std::shared_ptr<detail::Native> _native;
};

// The program's array value: a reference to one native tavrix array of
// doubles. Copies share the array; it is freed once, with the last copy.
// Operations that produce an array return a new ndarray and leave their
// operands unchanged; only assign() and the flat view write in place.
class ndarray
{
public:
    // Takes ownership of a handle returned by the library.
    static ndarray fromPointer(xarray_handle handle);
    // A new array of that shape, all elements 0.0; [] gives rank 0, one element.
    static ndarray fromShape(const std::vector<std::int64_t>& shape);

    xarray_handle handle() const noexcept { return _flat._native->handle; }

    std::vector<std::int64_t> shape() const { return _flat._native->shape; }
    const std::vector<std::int64_t>& shapeRef() const noexcept { return _flat._native->shape; }
    std::int64_t ndim() const noexcept
    {
        return static_cast<std::int64_t>(_flat._native->shape.size());
    }
    std::int64_t size() const noexcept { return _flat._native->size; }

    const ndArrayFlat& flat() const noexcept { return _flat; }
    ndArrayFlat& flat() noexcept { return _flat; }

    // Selects by one entry per leading axis; missing axes are taken whole. A
    // single-element result is returned as that number. A single index outside
    // its axis raises std::out_of_range.
    NumberOrArray operator[](const IndexList& index) const { return at(index); }
    NumberOrArray operator[](std::int64_t index) const { return at(IndexList{index}); }
    // A template so that a braced list such as {1, 2} always means an IndexList.
    template <std::same_as<Slice> S>
    NumberOrArray operator[](S index) const
    {
        return at(IndexList{index});
    }
    NumberOrArray at(const IndexList& index) const;
    // The same selection, always as an array (a rank-0 array for one element).
    ndarray sliceArray(const IndexList& index) const;

    // Sets every selected element. Only an integer value is accepted; any other
    // raises "Type <name> is not supported for an addition operation".
    void assign(const IndexList& index, const Operand& value);

    // Axes reversed.
    ndarray T() const;

    // Prints the array to standard output; returns "".
    std::string toString() const;

    // Combined hash of the elements in flat order and of the shape.
    std::size_t hash() const;

    // Elementwise with broadcasting. add/subtract take an ndarray or a number;
    // multiply a number only; an unsupported operand raises
    // "Type <name> is not supported for an addition operation".
    ndarray add(const Operand& other) const;
    ndarray subtract(const Operand& other) const;
    ndarray multiply(const Operand& other) const;

    // Same shape and every element equal (NaN is never equal).
    friend bool operator==(const ndarray& a, const ndarray& b);

    // Number of ndarray copies sharing this array.
    long useCount() const noexcept { return _flat._native.use_count(); }

    // The first process-wide table: ndarray operations and the rank/size
    // queries other layers make.
    static TavrixBindings& xtensorNdArray();

private:
    explicit ndarray(std::shared_ptr<detail::Native> native) : _flat(std::move(native)) {}
    ndArrayFlat _flat;
};

ndarray operator+(const ndarray& a, const ndarray& b);
ndarray operator+(const ndarray& a, double b);
ndarray operator-(const ndarray& a, const ndarray& b);
ndarray operator-(const ndarray& a, double b);
ndarray operator*(const ndarray& a, double b);

// The type name used in operand-type errors: "int", "double", "ndarray".
const char* operandTypeName(const Operand& operand) noexcept;

}  // namespace sorvan::nd

template <>
struct std::hash<sorvan::nd::ndarray>
{
    std::size_t operator()(const sorvan::nd::ndarray& a) const { return a.hash(); }
};
