#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <utility>

namespace sorvan::plot {

// A fixed-size array of trivially copyable values, left uninitialised (a reused block holds what
// it held). Large ones are mapped with transparent huge pages where the system has them:
// faulting in an image-sized buffer page by page costs more than filling it; and the last two
// large blocks given back are kept for the next buffer of the same size.
template <typename T>
class LargeBuffer
{
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t count)
    {
        _data = allocate(count);
        _count = count;
    }
    ~LargeBuffer() { release(); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    LargeBuffer(LargeBuffer&& other) noexcept
        : _count(std::exchange(other._count, 0)),
          _data(std::exchange(other._data, nullptr)),
          _mapped(std::exchange(other._mapped, false))
    {}
    LargeBuffer& operator=(LargeBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            _count = std::exchange(other._count, 0);
            _data = std::exchange(other._data, nullptr);
            _mapped = std::exchange(other._mapped, false);
        }
        return *this;
    }

    std::size_t size() const noexcept { return _count; }
    T* data() noexcept { return _data; }
    const T* data() const noexcept { return _data; }
    std::span<T> span() noexcept { return {_data, _count}; }
    std::span<const T> span() const noexcept { return {_data, _count}; }
    T& operator[](std::size_t i) noexcept { return _data[i]; }
    const T& operator[](std::size_t i) const noexcept { return _data[i]; }

private:
    T* allocate(std::size_t count);
    void release() noexcept;

    std::size_t _count = 0;
    T* _data = nullptr;
    bool _mapped = false;
};

// Gives the kept blocks back to the system (when a plot goes away).
void trimSpareBuffers() noexcept;

// Buffers of more than this many bytes fail with std::bad_alloc, as when the system has no
// memory left for them: for tests of what the plots do then. No limit unless set; 0 lifts it.
void setLargeBufferLimit(std::size_t bytes) noexcept;

namespace detail {
// Raises std::bad_alloc; mapped tells how to give the block back.
void* allocateLarge(std::size_t bytes, bool& mapped);
void releaseLarge(void* p, std::size_t bytes, bool mapped) noexcept;
}  // namespace detail

template <typename T>
T* LargeBuffer<T>::allocate(std::size_t count)
{
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
        throw std::bad_alloc();
    }
    return count == 0 ? nullptr
                      : static_cast<T*>(detail::allocateLarge(count * sizeof(T), _mapped));
}

template <typename T>
void LargeBuffer<T>::release() noexcept
{
    if (_data != nullptr) {
        detail::releaseLarge(_data, _count * sizeof(T), _mapped);
        _data = nullptr;
    }
}

}  // namespace sorvan::plot
