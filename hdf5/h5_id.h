#pragma once

#include <hdf5.h>

#include <utility>

namespace sorvan::h5 {

// What an identifier is, so that it is closed with the matching call.
enum class IdKind { File, Group, Dataset, Attribute, Datatype, Dataspace, PropertyList, Object };

// Owns one HDF5 identifier and closes it once. A negative identifier (the library's failure
// value) is held but never closed.
class H5Id
{
public:
    H5Id() = default;
    H5Id(hid_t id, IdKind kind) : id_(id), kind_(kind) {}
    H5Id(const H5Id&) = delete;
    H5Id& operator=(const H5Id&) = delete;
    H5Id(H5Id&& other) noexcept : id_(std::exchange(other.id_, -1)), kind_(other.kind_) {}
    H5Id& operator=(H5Id&& other) noexcept
    {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, -1);
            kind_ = other.kind_;
        }
        return *this;
    }
    ~H5Id() { reset(); }

    hid_t get() const noexcept { return id_; }
    bool valid() const noexcept { return id_ >= 0; }
    void reset() noexcept;

private:
    hid_t id_ = -1;
    IdKind kind_ = IdKind::Object;
};

}  // namespace sorvan::h5
