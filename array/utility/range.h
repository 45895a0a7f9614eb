/*
 * RangeIterator works both as an input iterator for range-for and as a cursor driven by moveNext
 * and current. Range clamps a negative stop to 0. It hands out begin and end, or a cursor placed
 * at -1.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace sorvan::nd {

// The integers 0, 1, ..., stop - 1.
class RangeIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::int64_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::int64_t*;
    using reference = std::int64_t;

    RangeIterator() = default;
    RangeIterator(std::int64_t start, std::int64_t stop) noexcept : start(start), stop(stop) {}

    // Cursor form: starts before the first value; each call advances and tells
    // whether a value is there.
    bool moveNext() noexcept { return ++start != stop; }
    std::int64_t current() const noexcept { return start; }

    std::int64_t operator*() const noexcept { return start; }
    RangeIterator& operator++() noexcept
    {
        ++start;
        return *this;
    }
    RangeIterator operator++(int) noexcept
    {
        RangeIterator old = *this;
        ++start;
        return old;
    }
    friend bool operator==(const RangeIterator& a, const RangeIterator& b) noexcept
    {
        // Only start is compared, so end() is reached when start equals stop.
        return a.start == b.start;
    }

    // The default -1 matches the cursor's starting position.
    std::int64_t start = -1;
    std::int64_t stop = 0;
};

class Range
{
public:
    // Range(-3) yields nothing, just like Range(0).
    explicit Range(std::int64_t stop) noexcept : _stop(stop < 0 ? 0 : stop) {}

    std::int64_t stop() const noexcept { return _stop; }
    std::int64_t size() const noexcept { return _stop; }

    // A cursor positioned before 0, as `moveNext` expects.
    RangeIterator iterator() const noexcept { return RangeIterator(-1, _stop); }

    RangeIterator begin() const noexcept { return RangeIterator(0, _stop); }
    RangeIterator end() const noexcept { return RangeIterator(_stop, _stop); }

private:
    std::int64_t _stop;
};

}  // namespace sorvan::nd
