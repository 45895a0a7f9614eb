#pragma once

#include <optional>

namespace sorvan::app {

// The rules of the tab strip that need no widget.
namespace tab_strip {

inline constexpr int kTabWidth = 100;

// The tab that is current after closing tab `closed` of `count` tabs while `current` is current
// (-1: none): -1 when it was the only tab; the right neighbour of a closed current tab, or its
// left one when it was the last; otherwise the current tab, counted after the removal.
int currentAfterClosing(int closed, int count, int current);

// The tab a wheel turn selects: the next one for a positive vertical delta, the previous one for
// a negative one, kept within the tabs; a zero delta keeps the current tab.
int tabAfterWheel(int current, int count, int verticalDelta);

// Where the strip scrolls to show tab `index` of `count` in the middle of a strip `stripWidth`
// wide: the tab's centre at the strip's centre, kept within the scrollable range. None when all
// tabs fit, so the strip does not move.
std::optional<int> scrollOffsetFor(int index, int count, int stripWidth, int tabWidth = kTabWidth);

}  // namespace tab_strip

}  // namespace sorvan::app
