/*
 * Turns one tree text into what a row draws: the text cut to what a row can show, split into
 * plain, match and focused stretches, and laid out by a QTextLayout with one character format per
 * stretch. The constructor keeps the prefix, finds the matches in it and measures the width on one
 * line. layout() then composes again for a given width and shortens the shown part until "…" and
 * the suffix still fit on the last allowed line. compose() must run before layLines(), which lays
 * out the layout that compose() built, and draw() paints whatever the last layLines() placed.
 */
#include "app/browser/json_tree/highlighted_text.h"

#include "common/bounded_text.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvan::app::detail {

namespace {

constexpr char16_t kEllipsis = u'\u2026';

// An invalid background leaves the format's background unset, so the row's own fill shows through.
QTextCharFormat formatOf(const TextStyle& style)
{
    QTextCharFormat f;
    f.setFont(style.font);
    f.setForeground(style.color);
    if (style.background.isValid()) {
        f.setBackground(style.background);
    }
    f.setFontUnderline(style.underline);
    return f;
}

// Line breaks of the file's text become line separators, which the layout breaks at; the text
// keeps its length, so match offsets still fit.
QString displayText(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        if (c == u'\n') {
            out[i] = QChar::LineSeparator;
        } else if (c == u'\r') {
            // A lone "\r" becomes a line separator. The "\r" of a "\r\n" pair becomes a different
            // character, so the pair breaks only once, at its "\n". Each replacement is one
            // character for one.
            const bool pair = i + 1 < out.size() && out[i + 1] == QLatin1Char('\n');
            out[i] = pair ? QChar(0x200B) : QChar(QChar::LineSeparator);
        }
    }
    return out;
}

// Empty stretches are dropped, and a plain stretch that starts where a plain one ends is merged
// into it. Match and focused stretches are never merged, so adjacent matches keep their own
// ranges.
void addPiece(std::vector<HighlightPiece>& pieces, qsizetype start, qsizetype length,
              HighlightPiece::Kind kind)
{
    if (length <= 0) {
        return;
    }
    if (kind == HighlightPiece::plain && !pieces.empty() &&
        pieces.back().kind == HighlightPiece::plain &&
        pieces.back().start + pieces.back().length == start) {
        pieces.back().length += length;
        return;
    }
    pieces.push_back({start, length, kind});
}

}  // namespace

// Matches are taken in order, and a plain gap is made only when a match starts past the previous
// one's end. Example: length 10, matches {2,3} and {7,1}, focused 7 gives plain{0,2}, match{2,3},
// plain{5,2}, focused{7,1}, plain{8,2}.
std::vector<HighlightPiece> highlightPieces(qsizetype textLength,
                                            const std::vector<TextMatch>& matches,
                                            std::optional<qsizetype> focusedOffset)
{
    std::vector<HighlightPiece> pieces;
    qsizetype at = 0;
    for (const TextMatch& m : matches) {
        if (m.offset > at) {
            pieces.push_back({at, m.offset - at, HighlightPiece::plain});
        }
        pieces.push_back(
            {m.offset, m.length,
             focusedOffset == m.offset ? HighlightPiece::focused : HighlightPiece::match});
        at = m.offset + m.length;
    }
    if (at < textLength) {
        pieces.push_back({at, textLength - at, HighlightPiece::plain});
    }
    return pieces;
}

HighlightedText::HighlightedText(QStringView text, const TextStyle& plain, QStringView suffix,
                                 const SearchMarks* marks)
    : _prefix(text.left(wholeCharacters(text, kMaxShownLength)).toString()),
      _fullLength(text.size()),
      _suffix(suffix.toString()),
      _plain(plain)
{
    // Without a matcher or with an empty term, _marks stays empty and every piece is plain.
    if (marks && marks->matcher && !marks->matcher->isEmpty()) {
        _marks = *marks;
        _marks->matcher = nullptr;  // the store's; not kept
        // The matches that begin in the prefix: none is longer than twice the search text.
        const qsizetype window = wholeCharacters(
            text, _prefix.size() + 2 * std::max<qsizetype>(marks->matcher->foldedTerm().size(), 1));
        marks->matcher->findAll(text.left(window), _matches);
        // Matches that start at or past the prefix's end can never be shown. Whether one lies
        // there reaches the ellipsis through focusedOffset and lastMatchEnd instead. Example:
        // prefix 3000, term of 5 searches the first 3010 characters and keeps only offsets below
        // 3000.
        std::erase_if(_matches, [&](const TextMatch& m) { return m.offset >= _prefix.size(); });
    }
    compose(_prefix.size());
    // An effectively unlimited width means no line wraps, so the widest line is the natural
    // one-line width; only line separators still break.
    qreal height = 0;
    layLines(std::numeric_limits<qreal>::max() / 4, height, _naturalWidth);
    _naturalWidth = std::ceil(_naturalWidth);
}

HighlightedText::~HighlightedText() = default;
HighlightedText::HighlightedText(HighlightedText&&) noexcept = default;
HighlightedText& HighlightedText::operator=(HighlightedText&&) noexcept = default;

void HighlightedText::compose(qsizetype shown)
{
    // When this cut is already composed, the early return lets layout() reuse the existing layout.
    shown = wholeCharacters(_prefix, shown);
    if (shown == _shownLength && _layout) {
        return;
    }
    _shownLength = shown;
    const bool cut = shown < _fullLength;
    _text = QStringView(_prefix).left(shown).toString();
    if (cut) {
        _text += QChar(kEllipsis);
    }
    _text += _suffix;

    _pieces.clear();
    qsizetype at = 0;
    bool focusedBehind = false;
    bool matchBehind = false;
    // A match that ends past `shown` lies wholly or partly behind the cut. Its part past the cut
    // is left out of the pieces and only decides the style of "…".
    for (const TextMatch& m : _matches) {
        const bool focused = _marks->focusedOffset == m.offset;
        if (m.offset + m.length > shown) {
            matchBehind = true;
            focusedBehind = focusedBehind || focused;
        }
        if (m.offset >= shown) {
            break;
        }
        addPiece(_pieces, at, m.offset - at, HighlightPiece::plain);
        const qsizetype end = std::min(m.offset + m.length, shown);
        addPiece(_pieces, m.offset, end - m.offset,
                 focused ? HighlightPiece::focused : HighlightPiece::match);
        at = end;
    }
    addPiece(_pieces, at, shown - at, HighlightPiece::plain);
    if (cut) {
        if (_marks) {
            // Matches beyond the prefix are not in _matches, so the store's focused offset and
            // last match end decide too. Example: shown 100, lastMatchEnd 4000 and no focused
            // offset gives "…" the match style.
            focusedBehind = focusedBehind || (_marks->focusedOffset && *_marks->focusedOffset >= shown);
            matchBehind = matchBehind || focusedBehind || _marks->lastMatchEnd > shown;
        }
        addPiece(_pieces, shown, 1,
                 focusedBehind ? HighlightPiece::focused
                 : matchBehind ? HighlightPiece::match
                               : HighlightPiece::plain);
    }
    addPiece(_pieces, _text.size() - _suffix.size(), _suffix.size(), HighlightPiece::plain);

    // The layout gets the display text, so the file's line breaks start new lines. The formats
    // still use the offsets of _text, which displayText keeps.
    _layout = std::make_unique<QTextLayout>(displayText(_text), _plain.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const HighlightPiece& p : _pieces) {
        const TextStyle& style = p.kind == HighlightPiece::focused ? _marks->focused
                                 : p.kind == HighlightPiece::match ? _marks->match
                                                                   : _plain;
        formats.append({int(p.start), int(p.length), formatOf(style)});
    }
    _layout->setFormats(formats);
}

// Each call resets the layout's lines. It returns true only when all kMaxShownLines lines were
// used and the last one ends before the composed text does.
bool HighlightedText::layLines(qreal width, qreal& height, qreal& widest)
{
    _layout->beginLayout();
    height = 0;
    widest = 0;
    QTextLine last;
    for (int lines = 0; lines < kMaxShownLines; ++lines) {
        QTextLine line = _layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        last = line;
    }
    _layout->endLayout();
    return last.isValid() && last.lineNumber() == kMaxShownLines - 1 &&
           last.textStart() + last.textLength() < _text.size();
}

QSizeF HighlightedText::layout(qreal width)
{
    // Composing the whole prefix first lets a wider call show again what a narrower one cut.
    compose(_prefix.size());
    qreal height = 0;
    qreal widest = 0;
    if (layLines(width, height, widest)) {
        // More than the lines a row shows: cut behind the last of them, then give back
        // characters until "…" and the suffix fit on it too.
        const QTextLine last = _layout->lineAt(kMaxShownLines - 1);
        const qsizetype lastStart = last.textStart();
        // The first cut lies at the end of the last allowed line.
        qsizetype shown = std::min<qsizetype>(last.textStart() + last.textLength(), _shownLength);
        const qsizetype step = 1 + _suffix.size();
        bool more = true;
        for (int attempt = 0; more && attempt < 8; ++attempt) {
            compose(shown);
            more = layLines(width, height, widest);
            // Each attempt gives back step × (attempt + 1) more characters, never going below the
            // last line's start. With suffix ":" (step 2) and a first cut at s, the cuts tried are
            // s, s−2, s−6, s−12 and so on.
            shown = std::max(lastStart, shown - step * (attempt + 1));
        }
        if (more) {
            // After eight attempts that still overflow, the cut falls at the last line's start, so
            // "…" and the suffix begin that line.
            compose(lastStart);
            layLines(width, height, widest);
        }
    }
    if (_text.isEmpty()) {
        // An empty text still takes one line, so empty values keep their row.
        height = QFontMetricsF(_layout->font()).height();
    }
    _size = QSizeF(std::ceil(widest), std::ceil(height));
    return _size;
}

// Draws the lines where the last layLines() put them, offset by topLeft.
void HighlightedText::draw(QPainter& painter, const QPointF& topLeft) const
{
    _layout->draw(&painter, topLeft);
}

}  // namespace sorvan::app::detail
