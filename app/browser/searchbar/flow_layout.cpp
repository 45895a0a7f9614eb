/*
 * Implements a QLayout that places items in rows, wrapping to a new row when the next item would
 * pass the right edge. One private routine, place, walks the items in order. It either only
 * measures the resulting height or also sets each item's geometry. heightForWidth and setGeometry
 * both go through it, so the measured and the applied layouts agree. The layout owns its
 * QLayoutItem objects and deletes them on destruction or in clearItems.
 */
#include "app/browser/searchbar/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace sorvan::app {

FlowLayout::FlowLayout(int itemGap, int lineGap, QWidget* parent)
    : QLayout(parent), _itemGap(itemGap), _lineGap(lineGap)
{
    // No margins by default; callers set their own.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0)) {
        // Deletes only the items; the widgets they wrap stay children of their parent widget.
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // The hint is the widest single item plus margins, not a full row, so a parent may narrow the
    // layout to one item per line; heightForWidth supplies the height.
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : _items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

void FlowLayout::clearItems()
{
    while (QLayoutItem* item = takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // invalidate drops cached sizes so the next layout pass sees no items.
    invalidate();
}

int FlowLayout::place(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : _items) {
        // Hidden widgets report empty and take no place.
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint =
            item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), QWIDGETSIZE_MAX));
        // Wraps only when the line already holds an item, so a too-wide first item still stays.
        // Example: area 0..99, x at 70 and an item 40 wide give 110 > 100, so it wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + _lineGap;
            lineHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + _itemGap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // Height measured from the rect's top: the last line's bottom plus the bottom margin. With no
    // items it is just the top and bottom margins.
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace sorvan::app
