#pragma once

#include "app/browser/json_tree/data_explorer_theme.h"
#include "app/core/json_tree/text_match.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringView>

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

// How the search is marked in a text.
struct SearchMarks
{
    const CaseFoldedMatcher* matcher = nullptr;
    TextStyle match;
    TextStyle focused;
    // The start of the focused match when it lies in this text.
    std::optional<qsizetype> focusedOffset;
    // Where the text's last match ends, anywhere in the whole text (from the search's results);
    // 0: none.
    qsizetype lastMatchEnd = 0;
};

// A text of the tree drawn as plain text (never as markup), with its search matches marked.
// Laid out for a width, wrapping at word boundaries (anywhere in a word that does not fit). Only
// what a row can show is laid out: at most kMaxShownLength characters in at most kMaxShownLines
// lines; a longer text ends in "…", which takes the match style when a match lies behind it (the
// focused style when the focused one does). The suffix (a leaf key's ":") follows, never marked.
class HighlightedText
{
public:
    static constexpr qsizetype kMaxShownLength = 3000;
    static constexpr int kMaxShownLines = 24;

    HighlightedText(QStringView text, const TextStyle& plain, QStringView suffix = {},
                    const SearchMarks* marks = nullptr);
    ~HighlightedText();
    HighlightedText(HighlightedText&&) noexcept;
    HighlightedText& operator=(HighlightedText&&) noexcept;

    // What is drawn: the shown part of the text, "…" when that is not all of it, the suffix.
    const QString& text() const { return _text; }
    const std::vector<HighlightPiece>& pieces() const { return _pieces; }
    // Characters of the text that are shown.
    qsizetype shownLength() const { return _shownLength; }
    bool isCut() const { return _shownLength < _fullLength; }
    // Width of the text on one line.
    qreal naturalWidth() const { return _naturalWidth; }
    // Lays the text out in lines of at most `width`; gives the size it takes.
    QSizeF layout(qreal width);
    QSizeF size() const { return _size; }
    void draw(QPainter& painter, const QPointF& topLeft) const;

private:
    // Makes the drawn text for the first `shown` characters, its pieces and its layout.
    void compose(qsizetype shown);
    // Lays out at most kMaxShownLines lines of the composed text; true when it needs more.
    bool layLines(qreal width, qreal& height, qreal& widest);

    QString _prefix;  // the first kMaxShownLength characters at most
    qsizetype _fullLength = 0;
    QString _suffix;
    TextStyle _plain;
    std::optional<SearchMarks> _marks;
    std::vector<TextMatch> _matches;  // within the prefix and a little beyond

    qsizetype _shownLength = -1;
    QString _text;
    std::vector<HighlightPiece> _pieces;
    std::unique_ptr<QTextLayout> _layout;
    qreal _naturalWidth = 0;
    QSizeF _size;
};

}  // namespace sorvan::app::detail
