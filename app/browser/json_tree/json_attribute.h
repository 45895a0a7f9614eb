#pragma once

#include "app/browser/json_tree/data_explorer_theme.h"
#include "app/browser/json_tree/highlighted_text.h"
#include "app/core/json_tree/data_explorer_store.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace sorvan::app {

// The style and tap action of a leaf's value.
struct PropertyOverrides
{
    TextStyle style;
    std::function<void()> onTap;  // empty: none
};

// What the JSON file panel gives the tree's rows.
struct JsonRowBuilders
{
    // Turns the key of an object or array row into its label; none: the key unchanged.
    std::function<QString(const QString&)> keyFormatter;
    // The style and tap action of a leaf's value, given its node and the theme's value style.
    std::function<PropertyOverrides(const NodeViewModelState&, const TextStyle&)> valueStyler;
    // The action of the copy button that the row under the pointer shows.
    std::function<void(const NodeViewModelState&)> onAction;
};

namespace detail {

// The rows are painted by the list, not made of widgets: only the rows on screen cost anything.
// Each part below lays itself out for a width and paints into the row.

// The indentation of a row: one guide per level, then the leaf offset, or the elbow of an open
// object or array.
struct Indentation
{
    // The guides shown: one per level, as many as fit in `maxWidth` with the tail.
    static int levels(const NodeViewModelState& node, const DataExplorerTheme& theme,
                      qreal maxWidth);
    // What follows the guides: the leaf offset, the elbow or a space.
    static qreal tail(const NodeViewModelState& node, const DataExplorerTheme& theme);
    static qreal width(const NodeViewModelState& node, const DataExplorerTheme& theme,
                       int levels);
    // Draws into the row's left part, `height` high.
    static void paint(QPainter& painter, const NodeViewModelState& node,
                      const DataExplorerTheme& theme, const QPointF& topLeft, qreal height,
                      int levels);
};

// The key of a row: the formatted key for objects and arrays, the key and ":" for leaves, with
// the search matches marked while the store has results.
class RootNodeWidget
{
public:
    RootNodeWidget(const NodeViewModelState& node, const DataExplorerStore& store,
                   const DataExplorerTheme& theme, const JsonRowBuilders& builders);
    HighlightedText& text() { return _text; }
    const HighlightedText& text() const { return _text; }

private:
    HighlightedText _text;
};

// The value text of a leaf in the style the panel gives it, with the search matches marked.
class PropertyNodeWidget
{
public:
    PropertyNodeWidget(const NodeViewModelState& node, const DataExplorerStore& store,
                       const DataExplorerTheme& theme, const PropertyOverrides& overrides);
    HighlightedText& text() { return _text; }
    const HighlightedText& text() const { return _text; }

private:
    HighlightedText _text;
};

// One row of the tree laid out for a width: indentation, toggle (objects and arrays), key, a gap
// of 4, then the child count badge (objects and arrays) or the value, which takes the remaining
// width and wraps. Objects and arrays are centred vertically, leaves aligned to the top.
class JsonAttribute
{
public:
    static constexpr qreal kToggleWidth = 24;
    static constexpr qreal kToggleIconSize = 20;
    static constexpr qreal kGap = 4;
    static constexpr qreal kActionIconSize = 15;
    static constexpr qreal kActionRightSpace = 10;

    JsonAttribute(const NodeViewModelState& node, const DataExplorerStore& store,
                  const DataExplorerTheme& theme, const JsonRowBuilders& builders, qreal width);

    const NodeViewModelState& node() const { return *_node; }
    qreal height() const { return _height; }
    // Objects and arrays open and close on a tap; a leaf with a tap action runs it.
    bool isInteractive() const { return !_node->isLeaf() || static_cast<bool>(_onTap); }
    const std::function<void()>& onTap() const { return _onTap; }
    // Where the copy button of the row under the pointer lies, in row coordinates.
    QRectF actionRect(qreal rowWidth) const;
    const RootNodeWidget& key() const { return _key; }
    // Where the key lies in the row.
    const QRectF& keyRect() const { return _keyRect; }
    const std::optional<PropertyNodeWidget>& value() const { return _value; }

    // `toggleTurn`: 0 pointing right (closed) .. 1 pointing down (open).
    void paint(QPainter& painter, const QPointF& topLeft, qreal toggleTurn,
               const QColor& iconColor) const;
    void paintAction(QPainter& painter, const QPointF& topLeft, qreal rowWidth,
                     const QColor& iconColor) const;

private:
    const NodeViewModelState* _node;
    const DataExplorerTheme* _theme;
    RootNodeWidget _key;
    std::optional<PropertyNodeWidget> _value;
    std::function<void()> _onTap;
    QString _badge;
    QSizeF _badgeSize;
    int _levels = 0;
    qreal _indent = 0;
    qreal _height = 0;
    QRectF _keyRect;
    QRectF _valueRect;
    QRectF _badgeRect;
};

}  // namespace detail
}  // namespace sorvan::app
