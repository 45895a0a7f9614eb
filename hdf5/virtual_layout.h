#pragma once

#include <cstdint>
#include <string>

namespace sorvan::h5 {

// What a dataset's own bytes say of its mappings, read without the library: opening a virtual
// dataset makes the library decode and copy every mapping (about 20 KB each with HDF5 1.10.8),
// so a dataset of 100,000 one-value mappings took 1.9 GB before the reader could look at it.
struct MappingCount
{
    enum class Kind {
        // No virtual dataset, or bytes that do not read as an object header (the library's open
        // then says what it finds).
        NotVirtual,
        // A virtual dataset of `mappings` mappings.
        Counted,
        // A virtual dataset whose list of mappings cannot be read as the library would read it:
        // damaged, so the library must not be asked to open it.
        Unreadable,
    };
    Kind kind = Kind::NotVirtual;
    std::int64_t mappings = 0;

    friend bool operator==(const MappingCount&, const MappingCount&) = default;
};

// The count is the first field of the mapping list that the layout message points to in the
// global heap; reading it costs the object header and that heap's object headers, and the
// superblock once per file (kept while the file stays the same). `address` is the dataset's
// object header address (the library's, relative to the superblock) in the file at `path`.
// Positions and sizes are taken as the library takes them: addresses count from where the
// superblock's signature is (a user block may have been put before it after writing), and
// nothing is read past the end the superblock gives.
MappingCount virtualMappingCount(const std::string& path, std::uint64_t address);

}  // namespace sorvan::h5
