#pragma once

#include "app/browser/json_tree/data_explorer_theme.h"
#include "app/core/json_tree/text_match.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

namespace sorvan::app::detail {

// One stretch of a highlighted text.
struct HighlightPiece
{
    enum Kind { plain, match, focused };
    qsizetype start = 0;
    qsizetype length = 0;
    Kind kind = plain;

    bool operator==(const HighlightPiece&) const = default;
};

// Cuts a text of the given length into plain stretches and matches; the match that starts at
// the focused offset is the focused one.
std::vector<HighlightPiece> highlightPieces(qsizetype textLength,
                                            const std::vector<TextMatch>& matches,
                                            std::optional<qsizetype> focusedOffset);

// A text of the tree drawn as plain text (never as markup), with its search matches marked.
// Laid out for a width, wrapping at word boundaries (anywhere in a word that does not fit).
class HighlightedText
{
public:
    // The whole text in the plain style.
    HighlightedText(const QString& text, const TextStyle& plain);
    // The occurrences of the matcher's text marked: the one at `focusedOffset` in the focused
    // style, the others in the match style. Only the first `searchedLength` characters are
    // searched (a leaf key's ":" is not); -1: all.
    HighlightedText(const QString& text, const CaseFoldedMatcher& matcher, const TextStyle& plain,
                    const TextStyle& match, const TextStyle& focused,
                    std::optional<qsizetype> focusedOffset, qsizetype searchedLength = -1);
    ~HighlightedText();
    HighlightedText(HighlightedText&&) noexcept;
    HighlightedText& operator=(HighlightedText&&) noexcept;

    const QString& text() const { return _text; }
    const std::vector<HighlightPiece>& pieces() const { return _pieces; }
    // Width of the text on one line.
    qreal naturalWidth() const { return _naturalWidth; }
    // Lays the text out in lines of at most `width`; gives the size it takes.
    QSizeF layout(qreal width);
    QSizeF size() const { return _size; }
    void draw(QPainter& painter, const QPointF& topLeft) const;

private:
    void build(const TextStyle& plain, const TextStyle* match, const TextStyle* focused);

    QString _text;
    std::vector<HighlightPiece> _pieces;
    std::unique_ptr<QTextLayout> _layout;
    qreal _naturalWidth = 0;
    QSizeF _size;
};

}  // namespace sorvan::app::detail
