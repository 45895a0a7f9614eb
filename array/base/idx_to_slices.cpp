/*
 * Converts an index list, entry by entry and in order, into the fixed-layout slice records that
 * the native library consumes.
 */
#include "array/base/idx_to_slices.h"

#include <type_traits>

namespace sorvan::nd {

static_assert(sizeof(slice) == 24, "slice records are 24 bytes");

std::vector<slice> idx_to_slices(const IndexList& index)
{
    // Each record is copied from a value-initialised slice, so any field not set below starts at
    // zero.
    std::vector<slice> records(index.size(), slice{});
    for (std::size_t k = 0; k < index.size(); ++k) {
        slice& record = records[k];
        if (const auto* i = std::get_if<std::int64_t>(&index[k])) {
            record.start = *i;
            record.stop = *i;
            record.is_index = 1;
        } else {
            const Slice& s = std::get<Slice>(index[k]);
            record.start = s.start;
            record.stop = s.stop;
            record.is_index = 0;
        }
    }
    return records;
}

}  // namespace sorvan::nd
