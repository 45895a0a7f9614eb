/*
 * Classifies a descriptor-list change: a kind change at any shared position wins over a moved
 * Slice, and trailing elements of the longer list are ignored.
 */
#include "plotting/core/graph_widget/update_type.h"

#include <algorithm>

namespace sorvan::plot {

UpdateType determineUpdateType(const AxisDescriptorList& previous, const AxisDescriptorList& next)
{
    const std::size_t common = std::min(previous.size(), next.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!sameKind(previous[i], next[i])) {
            return UpdateType::widgetChange;
        }
    }
    for (std::size_t i = 0; i < common; ++i) {
        if (isSlice(previous[i]) && previous[i] != next[i]) {
            return UpdateType::sliceChange;
        }
    }
    return UpdateType::noUpdate;
}

}  // namespace sorvan::plot
