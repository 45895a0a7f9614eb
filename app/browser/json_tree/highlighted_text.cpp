#include "app/browser/json_tree/highlighted_text.h"

#include <QPainter>
#include <QTextLayout>

#include <limits>

namespace sorvan::app::detail {

namespace {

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
            const bool pair = i + 1 < out.size() && out[i + 1] == QLatin1Char('\n');
            out[i] = pair ? QChar(0x200B) : QChar(QChar::LineSeparator);
        }
    }
    return out;
}

}  // namespace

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

HighlightedText::HighlightedText(const QString& text, const TextStyle& plain) : _text(text)
{
    if (!text.isEmpty()) {
        _pieces.push_back({0, text.size(), HighlightPiece::plain});
    }
    build(plain, nullptr, nullptr);
}

HighlightedText::HighlightedText(const QString& text, const CaseFoldedMatcher& matcher,
                                 const TextStyle& plain, const TextStyle& match,
                                 const TextStyle& focused, std::optional<qsizetype> focusedOffset,
                                 qsizetype searchedLength)
    : _text(text)
{
    const QStringView searched =
        searchedLength < 0 ? QStringView(text) : QStringView(text).left(searchedLength);
    _pieces = highlightPieces(text.size(), matcher.findAll(searched), focusedOffset);
    build(plain, &match, &focused);
}

HighlightedText::~HighlightedText() = default;
HighlightedText::HighlightedText(HighlightedText&&) noexcept = default;
HighlightedText& HighlightedText::operator=(HighlightedText&&) noexcept = default;

void HighlightedText::build(const TextStyle& plain, const TextStyle* match,
                            const TextStyle* focused)
{
    _layout = std::make_unique<QTextLayout>(displayText(_text), plain.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const HighlightPiece& p : _pieces) {
        const TextStyle& style = p.kind == HighlightPiece::focused ? *focused
                                 : p.kind == HighlightPiece::match ? *match
                                                                   : plain;
        formats.append({int(p.start), int(p.length), formatOf(style)});
    }
    _layout->setFormats(formats);
    layout(std::numeric_limits<qreal>::max() / 4);
    _naturalWidth = _size.width();
}

QSizeF HighlightedText::layout(qreal width)
{
    _layout->beginLayout();
    qreal y = 0;
    qreal widest = 0;
    for (QTextLine line = _layout->createLine(); line.isValid(); line = _layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    _layout->endLayout();
    if (_text.isEmpty()) {
        // An empty text still takes one line, so empty values keep their row.
        y = QFontMetricsF(_layout->font()).height();
    }
    _size = QSizeF(std::ceil(widest), std::ceil(y));
    return _size;
}

void HighlightedText::draw(QPainter& painter, const QPointF& topLeft) const
{
    _layout->draw(&painter, topLeft);
}

}  // namespace sorvan::app::detail
