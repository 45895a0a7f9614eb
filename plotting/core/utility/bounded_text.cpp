/*
 * Cuts a text to at most maxLength UTF-16 units, ending it in "…" and never splitting a surrogate
 * pair.
 */
#include "plotting/core/utility/bounded_text.h"

namespace sorvan::plot {

QString boundedText(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength) {
        return text;
    }
    if (maxLength <= 0) {
        return {};
    }
    qsizetype keep = maxLength - 1;
    // With maxLength 4 and a pair at units 2 and 3, keep drops from 3 to 2, so no lone high half
    // is left.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    return text.left(keep) + QChar(0x2026);
}

}  // namespace sorvan::plot
