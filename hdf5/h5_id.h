#pragma once

#include <cstdint>
#include <utility>

namespace sorvan::h5 {

// What an identifier is, so that it is closed with the matching call.
enum class IdKind { File, Group, Dataset, Attribute, Datatype, Dataspace, PropertyList, Object };

// Owns one HDF5 identifier (the library's hid_t, a 64-bit signed integer) and closes it once. A
// negative identifier (the library's failure value) is held but never closed.
class H5Id
{
public:
    H5Id() = default;
    H5Id(std::int64_t id, IdKind kind) : _id(id), _kind(kind) {}
    H5Id(const H5Id&) = delete;
    H5Id& operator=(const H5Id&) = delete;
    H5Id(H5Id&& other) noexcept : _id(std::exchange(other._id, -1)), _kind(other._kind) {}
    H5Id& operator=(H5Id&& other) noexcept
    {
        if (this != &other) {
            reset();
            _id = std::exchange(other._id, -1);
            _kind = other._kind;
        }
        return *this;
    }
    ~H5Id() { reset(); }

    std::int64_t get() const noexcept { return _id; }
    bool valid() const noexcept { return _id >= 0; }
    void reset() noexcept;
    // Lets go of the identifier without closing it (a file kept open for good).
    void release() noexcept { _id = -1; }

private:
    std::int64_t _id = -1;
    IdKind _kind = IdKind::Object;
};

}  // namespace sorvan::h5
