/*
 * Keeps the positions of a name list sorted by name and finds a name by binary search over them;
 * each query must be passed the same unchanged list the lookup was built from.
 */
#include "hdf5/name_lookup.h"

#include <algorithm>
#include <numeric>

namespace sorvan::h5 {

NameLookup::NameLookup(const std::vector<std::string>& names) : _order(names.size())
{
    std::iota(_order.begin(), _order.end(), std::uint32_t{0});
    std::sort(_order.begin(), _order.end(),
              [&names](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
}

bool NameLookup::contains(const std::vector<std::string>& names, const std::string& name) const
{
    return position(names, name).has_value();
}

std::optional<std::size_t> NameLookup::position(const std::vector<std::string>& names,
                                                const std::string& name) const
{
    const auto it = std::lower_bound(
        _order.begin(), _order.end(), name,
        [&names](std::uint32_t k, const std::string& key) { return names[k] < key; });
    // When a name occurs more than once, any one of its positions may come back, since the sort is
    // not stable.
    if (it == _order.end() || names[*it] != name) {
        return std::nullopt;
    }
    return *it;
}

}  // namespace sorvan::h5
