#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvan::h5 {

// What a virtual dataset's read opens beside the dataset, as its check found it. The library
// opens every source for the read and keeps it, and so its file, while the dataset is open.
struct VirtualSources
{
    // Source datasets, each counted once however many mappings name it.
    std::int64_t datasets = 0;
    // The files other than the dataset's own that they lie in, each counted once.
    std::int64_t files = 0;
    // The dataset's own mappings, as its layout lists them.
    std::int64_t mappings = 0;
    // Source datasets the check looked into; each once, as one seen sound is not walked again.
    std::int64_t visits = 0;
};

// Walks the mappings of a virtual dataset before its read: into its own file, through
// external links, and into the other files they name (found as the library finds them, with
// block-numbered names expanded block by block), holding only a few of those files open at a
// time. Throws H5Exception, naming the dataset by `name`, when the read must not start: a
// mapping that leads back to a dataset on the way (the library's read would recurse until the
// stack is gone), nesting deeper than 8 virtual datasets (the program's limit, said as such), or
// a source file the library would try that is not a regular file (a FIFO would block its open for
// good). A source file that does not open, or a source that is not there, is left to the library,
// which fills its values. A dataset that is not virtual gives zeros.
VirtualSources checkVirtualSources(std::int64_t datasetId, const std::string& name);

// Whether a mapping's source name numbers blocks ("%b"; "%%" is a "%"): such a mapping of an
// unlimited dataset has a source for block 0, 1, ... while it finds one.
bool namesBlocks(std::string_view pattern);
// The name the library makes of a mapping's source name: "%%" becomes "%" and "%b" the block
// number.
std::string blockSourceName(std::string_view pattern, std::uint64_t block);

}  // namespace sorvan::h5
