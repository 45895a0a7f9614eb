#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sorvan::h5 {

// The number of mappings of a virtual dataset, read from the file's own bytes without the
// library: opening the dataset makes the library decode and copy every mapping (about 20 KB
// each with HDF5 1.10.8), so a dataset of 100,000 one-value mappings took 1.9 GB before the
// reader could look at it. The count is the first field of the mapping list that the layout
// message points to in the global heap; reading it costs the object header and that heap's
// object headers. `address` is the dataset's object header address (the library's, relative
// to the superblock's base address) in the file at `path`. Absent when the object is no
// virtual dataset or its bytes do not read as one (the library's open then says what it
// finds).
std::optional<std::int64_t> virtualMappingCount(const std::string& path, std::uint64_t address);

}  // namespace sorvan::h5
