/*
 * Hashing, kind tests and lookup for axis descriptors. Kind means the variant alternative only, so
 * two slices over different ranges are the same kind.
 */
#include "plotting/core/axis_selection/axis_descriptor.h"

#include "array/utility/hash.h"

namespace sorvan::plot {

std::size_t XAxis::hash() const noexcept
{
    // Fixed values, distinct for x and y, fit an equality under which every XAxis equals every
    // other.
    return nd::hashInt(-1);
}

std::size_t YAxis::hash() const noexcept
{
    return nd::hashInt(-2);
}

std::size_t hashDescriptor(const AxisDescriptor& descriptor) noexcept
{
    // Calls the hash of whichever alternative is held.
    return std::visit([](const auto& d) { return d.hash(); }, descriptor);
}

bool sameKind(const AxisDescriptor& a, const AxisDescriptor& b) noexcept
{
    return a.index() == b.index();
}

bool isXAxis(const AxisDescriptor& d) noexcept
{
    return std::holds_alternative<XAxis>(d);
}

bool isYAxis(const AxisDescriptor& d) noexcept
{
    return std::holds_alternative<YAxis>(d);
}

bool isSlice(const AxisDescriptor& d) noexcept
{
    return std::holds_alternative<nd::Slice>(d);
}

std::vector<std::size_t> getIndexes(const AxisDescriptorList& descriptors,
                                    const AxisDescriptor& sample)
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (sameKind(descriptors[i], sample)) {
            positions.push_back(i);
        }
    }
    return positions;
}

}  // namespace sorvan::plot
