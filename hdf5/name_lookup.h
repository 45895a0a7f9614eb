#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorvan::h5 {

// Finds a name in a fixed list in logarithmic time: a walk of thousands of members asks for
// each of them by name, which a linear search made quadratic. The list itself stays with its
// owner (and in its own order); the lookup keeps only the positions, sorted by name.
class NameLookup
{
public:
    NameLookup() = default;
    explicit NameLookup(const std::vector<std::string>& names);

    // Whether `names`, the list the lookup was made from, holds `name`.
    bool contains(const std::vector<std::string>& names, const std::string& name) const;
    // Where in `names` the name is; absent when it is not there.
    std::optional<std::size_t> position(const std::vector<std::string>& names,
                                        const std::string& name) const;

private:
    std::vector<std::uint32_t> _order;
};

}  // namespace sorvan::h5
