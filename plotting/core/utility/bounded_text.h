#pragma once

#include <QString>

namespace sorvan::plot {

// Texts from a data file (names and units of the plotted arrays, messages that quote them) are
// shown in labels, titles and tool tips, which lay out all they are given, on the interface
// thread. A text longer than this many characters is cut there and ends in "…": a million
// characters would block the window for seconds at every layout.
inline constexpr qsizetype kShownTextLength = 256;
// Error messages, which may quote several names, get more room.
inline constexpr qsizetype kShownMessageLength = 2048;

// The text itself when it has at most maxLength characters (UTF-16 units), else its first
// maxLength - 1 followed by "…" (never half a surrogate pair).
QString boundedText(const QString& text, qsizetype maxLength = kShownTextLength);

}  // namespace sorvan::plot
