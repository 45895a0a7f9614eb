/*
 * Lays out and paints one row of the JSON tree without widgets. A row holds the indentation
 * guides, the toggle arrow of objects and arrays, the key, and then either a child-count badge or
 * the wrapped leaf value. JsonAttribute's constructor does all the measuring once for a width. It
 * builds the key and value HighlightedTexts, with search marks while the store has results, and
 * fixes their rectangles. paint() and actionRect() only use the stored geometry, through pointers
 * to the node and theme that must outlive the row.
 */
#include "app/browser/json_tree/json_attribute.h"

#include "app/shell/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sorvan::app::detail {

namespace {

constexpr QRgb kBadgeColor = 0xFF6F6F6F;
constexpr qreal kBadgePadding = 2;
// The key never takes so much of the row that the value is left without room.
constexpr qreal kMinValueWidth = 48;

// The same font is used to measure the badge in the constructor and to draw it, so the text fits
// its measured box.
QFont badgeFont()
{
    return jsonTreeFont(12);
}

// Rows keep at least this much of their width for the toggle, the key and the value, however
// deep they are nested; deeper levels share the last guide's place.
constexpr qreal kMinContentWidth = 120;

// Only object and array keys go through keyFormatter. Leaf keys stay as they are and get the ":"
// suffix.
HighlightedText keyText(const NodeViewModelState& node, const DataExplorerStore& store,
                        const DataExplorerTheme& theme, const JsonRowBuilders& builders)
{
    const bool leaf = node.isLeaf();
    QString formatted;
    QStringView key = node.key();
    if (!leaf && builders.keyFormatter) {
        formatted = builders.keyFormatter(key.toString());
        key = formatted;
    }
    const TextStyle& style = leaf ? theme.leafKeyStyle : theme.containerKeyStyle;
    const QStringView suffix = leaf ? QStringView(u":") : QStringView();
    if (!store.hasSearchResults()) {
        return HighlightedText(key, style, suffix);
    }
    // The focused offset and the last match end are asked for the key location alone, so key and
    // value marks do not affect each other.
    const SearchMarks marks{&store.matcher(), theme.keyMatchStyle, theme.focusedKeyMatchStyle,
                            store.focusedMatchOffset(node, SearchMatchLocation::key),
                            store.lastMatchEnd(node, SearchMatchLocation::key)};
    return HighlightedText(key, style, suffix, &marks);
}

// The plain style comes from the overrides the panel's valueStyler chose, not directly from the
// theme. A value has no suffix.
HighlightedText valueText(const NodeViewModelState& node, const DataExplorerStore& store,
                          const DataExplorerTheme& theme, const PropertyOverrides& overrides)
{
    if (!store.hasSearchResults()) {
        return HighlightedText(node.valueText(), overrides.style);
    }
    const SearchMarks marks{&store.matcher(), theme.valueMatchStyle, theme.focusedValueMatchStyle,
                            store.focusedMatchOffset(node, SearchMatchLocation::value),
                            store.lastMatchEnd(node, SearchMatchLocation::value)};
    return HighlightedText(node.valueText(), overrides.style, {}, &marks);
}

}  // namespace

// Each guide costs one pixel plus indentStep. Example: indentStep 8, a leaf at depth 5 with factor
// 4 has a tail of 32. A maxWidth of 80 leaves 48, which fits floor(48/9) = 5 guides. A maxWidth of
// 60 leaves 28, which fits only 3 guides.
int Indentation::levels(const NodeViewModelState& node, const DataExplorerTheme& theme,
                        qreal maxWidth)
{
    const qreal room = maxWidth - tail(node, theme);
    const int fit = room > 0 ? int(std::floor(room / (1 + theme.indentStep))) : 0;
    return std::min(node.treeDepth(), fit);
}

qreal Indentation::tail(const NodeViewModelState& node, const DataExplorerTheme& theme)
{
    if (node.isLeaf()) {
        // A leaf at depth 0 is offset by one step; deeper leaves are offset by indentStep ×
        // leafIndentFactor (32 with the defaults).
        return node.treeDepth() == 0 ? theme.indentStep : theme.indentStep * theme.leafIndentFactor;
    }
    // The 3 of an open row matches the elbow's 3-pixel arm drawn in paint().
    return node.isCollapsed() ? 4 : 3;  // a space, or the elbow
}

qreal Indentation::width(const NodeViewModelState& node, const DataExplorerTheme& theme,
                         int levels)
{
    return levels * (1 + theme.indentStep) + tail(node, theme);
}

void Indentation::paint(QPainter& painter, const NodeViewModelState& node,
                        const DataExplorerTheme& theme, const QPointF& topLeft, qreal height,
                        int levels)
{
    qreal x = topLeft.x();
    const qreal top = topLeft.y();
    for (int level = 0; level < levels; ++level) {
        painter.fillRect(QRectF(x, top, 1, height), theme.guideColor);
        x += 1 + theme.indentStep;
    }
    // The elbow of an open row is a vertical stub from just above the middle to the bottom, plus a
    // 3-pixel arm at the middle.
    if (!node.isLeaf() && !node.isCollapsed()) {
        const qreal mid = std::floor(top + height / 2);
        painter.fillRect(QRectF(x, top + height * 0.48, 1, height * 0.52), theme.guideColor);
        painter.fillRect(QRectF(x, mid, 3, 1), theme.guideColor);
    }
}

RootNodeWidget::RootNodeWidget(const NodeViewModelState& node, const DataExplorerStore& store,
                               const DataExplorerTheme& theme, const JsonRowBuilders& builders)
    : _text(keyText(node, store, theme, builders))
{}

PropertyNodeWidget::PropertyNodeWidget(const NodeViewModelState& node,
                                       const DataExplorerStore& store,
                                       const DataExplorerTheme& theme,
                                       const PropertyOverrides& overrides)
    : _text(valueText(node, store, theme, overrides))
{}

JsonAttribute::JsonAttribute(const NodeViewModelState& node, const DataExplorerStore& store,
                             const DataExplorerTheme& theme, const JsonRowBuilders& builders,
                             qreal width)
    : _node(&node), _theme(&theme), _key(node, store, theme, builders)
{
    // kMinContentWidth is reserved first, so guides give way before the content does.
    _levels = Indentation::levels(node, theme, width - kMinContentWidth);
    _indent = Indentation::width(node, theme, _levels);
    const bool leaf = node.isLeaf();
    const qreal start = _indent + (leaf ? 0 : kToggleWidth);
    // `available` stays at least 1, so the layouts below never get a zero or negative width.
    const qreal available = std::max<qreal>(width - start, 1);

    qreal tail = 0;  // what follows the key on its line at the least
    if (leaf) {
        // A valueStyler may replace the style and add a tap action. Without one, the theme's value
        // style is used and there is no tap.
        PropertyOverrides overrides = builders.valueStyler
                                          ? builders.valueStyler(node, theme.valueStyle)
                                          : PropertyOverrides{theme.valueStyle, {}};
        _onTap = std::move(overrides.onTap);
        _value.emplace(node, store, theme, overrides);
        tail = kGap + kMinValueWidth;
    } else {
        // Objects (isClass) show "{n}" and arrays "[n]". The box is the text's advance plus
        // kBadgePadding on each side.
        _badge = (node.isClass() ? QStringLiteral("{%1}") : QStringLiteral("[%1]"))
                     .arg(node.childrenCount());
        const QFontMetricsF fm(badgeFont());
        _badgeSize = QSizeF(std::ceil(fm.horizontalAdvance(_badge)) + 2 * kBadgePadding,
                            std::ceil(fm.height()));
        tail = kGap + _badgeSize.width();
    }

    HighlightedText& key = _key.text();
    // The key takes its natural width, but leaves room for the tail unless that would leave it
    // under 40 % of `available`. Example: available 200, tail 52 (gap 4 + 48) and natural width
    // 300 give min(300, max(148, 80)) = 148, and the key wraps in 148.
    const qreal keyWidth =
        std::min(key.naturalWidth(), std::max<qreal>(available - tail, available * 0.4));
    const QSizeF keySize = key.layout(std::max<qreal>(keyWidth, 1));
    // The laid-out key can be narrower than keyWidth once it wraps. The box is the wider of the
    // two, capped at `available`.
    const qreal keyBoxWidth = std::min(std::max(keySize.width(), keyWidth), available);

    if (leaf) {
        const qreal valueX = start + keyBoxWidth + kGap;
        const qreal valueWidth = std::max<qreal>(width - valueX, 1);
        const QSizeF valueSize = _value->text().layout(valueWidth);
        // Key and value both start at y 0, and a leaf row is as tall as the taller of them.
        _height = std::max(keySize.height(), valueSize.height());
        _keyRect = QRectF(start, 0, keyBoxWidth, keySize.height());
        _valueRect = QRectF(valueX, 0, valueWidth, valueSize.height());
    } else {
        // An object or array row is at least as tall as the toggle icon, with the key and badge
        // centred in it.
        _height = std::max({kToggleIconSize, keySize.height(), _badgeSize.height()});
        _keyRect = QRectF(start, (_height - keySize.height()) / 2, keyBoxWidth, keySize.height());
        _badgeRect = QRectF(start + keyBoxWidth + kGap, (_height - _badgeSize.height()) / 2,
                            _badgeSize.width(), _badgeSize.height());
    }
    // Rounding up keeps rows on whole pixels.
    _height = std::ceil(_height);
}

// A square of kActionIconSize, shrunk to the row height when the row is lower, lies
// kActionRightSpace from the right edge and is centred vertically.
QRectF JsonAttribute::actionRect(qreal rowWidth) const
{
    const qreal size = std::min(kActionIconSize, _height);
    return QRectF(rowWidth - kActionRightSpace - size, (_height - size) / 2, size, size);
}

void JsonAttribute::paint(QPainter& painter, const QPointF& topLeft, qreal toggleTurn,
                          const QColor& iconColor) const
{
    Indentation::paint(painter, *_node, *_theme, topLeft, _height, _levels);
    if (!_node->isLeaf()) {
        const QPointF centre = topLeft + QPointF(_indent + kToggleWidth / 2, _height / 2);
        painter.save();
        painter.translate(centre);
        // A turn of 0 rotates the drop-down icon by −90°, 0.5 by −45°, and 1 leaves it pointing
        // down. save/restore keeps the rotation away from the key and badge.
        painter.rotate(-90.0 * (1.0 - toggleTurn));
        const qreal s = kToggleIconSize;
        paintIcon(painter, IconKind::arrowDropDown, QRectF(-s / 2, -s / 2, s, s), iconColor);
        painter.restore();

        painter.save();
        painter.setFont(badgeFont());
        painter.setPen(QColor::fromRgba(kBadgeColor));
        const QRectF badge = _badgeRect.translated(topLeft);
        painter.drawText(badge.adjusted(kBadgePadding, 0, -kBadgePadding, 0),
                         Qt::AlignCenter | Qt::TextSingleLine, _badge);
        painter.restore();
    }
    _key.text().draw(painter, topLeft + _keyRect.topLeft());
    if (_value) {
        _value->text().draw(painter, topLeft + _valueRect.topLeft());
    }
}

void JsonAttribute::paintAction(QPainter& painter, const QPointF& topLeft, qreal rowWidth,
                                const QColor& iconColor) const
{
    // Paints the copy icon at actionRect. Callers decide when; the list does it for focused rows
    // only.
    paintIcon(painter, IconKind::contentCopy, actionRect(rowWidth).translated(topLeft), iconColor);
}

}  // namespace sorvan::app::detail
