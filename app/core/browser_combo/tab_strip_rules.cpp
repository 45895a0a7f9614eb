/*
 * Index arithmetic for the tab strip: which tab stays current after a close, which tab a wheel
 * turn picks, and how far to scroll to centre a tab.
 */
#include "app/core/browser_combo/tab_strip_rules.h"

#include <algorithm>

namespace sorvan::app::tab_strip {

int currentAfterClosing(int closed, int count, int current)
{
    // A closed index outside the tabs changes nothing, except that the single-tab case gives -1.
    if (count <= 1 || closed < 0 || closed >= count) {
        return count <= 1 ? -1 : current;
    }
    if (current == closed) {
        // The right neighbour moves into the closed tab's place; the last tab hands to its left.
        return closed == count - 1 ? closed - 1 : closed;
    }
    if (current > closed) {
        return current - 1;
    }
    return current;
}

int tabAfterWheel(int current, int count, int verticalDelta)
{
    if (count <= 0) {
        return -1;
    }
    int next = current;
    if (verticalDelta > 0) {
        // Only the sign of the delta counts, so any turn moves at most one tab.
        next = current + 1;
    } else if (verticalDelta < 0) {
        next = current - 1;
    }
    return std::clamp(next, 0, count - 1);
}

std::optional<int> scrollOffsetFor(int index, int count, int stripWidth, int tabWidth)
{
    const int total = count * tabWidth;
    if (total <= stripWidth) {
        return std::nullopt;
    }
    // Example: tab 5 of 10, strip 300, tabs 100: the target is 400, within 0..700.
    const int target = index * tabWidth - stripWidth / 2 + tabWidth / 2;
    return std::clamp(target, 0, total - stripWidth);
}

}  // namespace sorvan::app::tab_strip
