#pragma once

// Header only: the cores without Qt (the array binding, the HDF5 reader) link this folder too,
// and only code that already has Qt includes this.

#include <QString>
#include <QStringView>

#include <algorithm>

#include "common/cut_text.h"

namespace sorvan {

// Texts from a data file or from the service (names, units, values, messages that quote them)
// are shown in labels, titles, chips and tool tips, which lay out all they are given, on the
// window's thread. A text longer than this many characters is cut there and ends in "…": a
// million characters would block the window for seconds at every layout.
inline constexpr qsizetype kShownTextLength = static_cast<qsizetype>(kSentenceLength);
// The whole of a message, in a tool tip, gets more room.
inline constexpr qsizetype kShownMessageLength = static_cast<qsizetype>(kWholeSentenceLength);

// How many of the first `length` UTF-16 units of `text` to keep so that the cut does not split
// a surrogate pair: `length` (or the text's size, when shorter), one less when the unit before
// the cut begins a pair.
inline qsizetype wholeCharacters(QStringView text, qsizetype length)
{
    length = std::clamp<qsizetype>(length, 0, text.size());
    if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate() &&
        text[length].isLowSurrogate()) {
        --length;
    }
    return length;
}

// The text's first `length` UTF-16 units, never half a surrogate pair.
inline QString textPrefix(const QString& text, qsizetype length)
{
    return text.left(wholeCharacters(text, length));
}

// The text itself when it has at most maxLength characters (UTF-16 units), else its first
// maxLength - 1 (one less where that would split a surrogate pair) followed by "…".
inline QString boundedText(const QString& text, qsizetype maxLength = kShownTextLength)
{
    if (text.size() <= maxLength) {
        return text;
    }
    if (maxLength <= 0) {
        return {};
    }
    return textPrefix(text, maxLength - 1) + QChar(0x2026);
}

// A message that quotes names, as a label shows it (its names cut in the middle to fit) and as
// its tool tip shows it (whole, within kShownMessageLength).
inline QString shownText(const Sentence& sentence, qsizetype maxLength = kShownTextLength)
{
    return QString::fromStdString(
        sentence.fitted(static_cast<std::size_t>(std::max<qsizetype>(maxLength, 0))));
}
inline QString wholeText(const Sentence& sentence)
{
    return shownText(sentence, kShownMessageLength);
}

}  // namespace sorvan
