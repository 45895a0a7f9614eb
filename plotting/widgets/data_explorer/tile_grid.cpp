/*
 * Places the made tiles by hand on a widget with no layout: place() sets a tile in its cell and
 * records its index, and a resize that changes the width moves every recorded tile and writes the
 * new tile size into the shared TileSize. Moves, resizes and shows of the grid, and resizes of its
 * parent, all restart one zero-interval single-shot timer, so viewChanged fires once per
 * event-loop turn however many of them happen.
 */
#include "plotting/widgets/data_explorer/tile_grid.h"

#include <QResizeEvent>

#include "plotting/core/data_explorer/tile_size.h"

namespace sorvan::plot {

TileGrid::TileGrid(TileSize& tileSize, QWidget* parent) : QWidget(parent), _tileSize(tileSize)
{
    // A resize of the parent view changes what is shown without resizing the grid, so its events
    // are watched.
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Scrolling moves the grid many times a turn; one look at the view is enough.
    _viewCheck.setSingleShot(true);
    _viewCheck.setInterval(0);
    connect(&_viewCheck, &QTimer::timeout, this, &TileGrid::viewChanged);
}

void TileGrid::setTileCount(std::size_t count)
{
    _count = count;
    // The height for a width depends on the count, so the scroll area has to ask again.
    updateGeometry();
}

void TileGrid::place(QWidget* tile, std::size_t index)
{
    tile->setGeometry(cell(index));
    _placed[tile] = index;
    ++_placements;
}

void TileGrid::forget(QWidget* tile)
{
    _placed.erase(tile);
}

QRect TileGrid::cell(std::size_t index) const
{
    const ExplorerGrid g = grid();
    return {g.tilePosition(static_cast<int>(index)), g.tileSize};
}

ExplorerGrid::Range TileGrid::tilesInView() const
{
    const QWidget* view = parentWidget();
    if (view == nullptr) {
        return {};
    }
    // Scrolling moves the grid up inside its parent, so -y() is the first shown pixel row:
    // scrolled by 300 px, y is -300 and the view spans 300 to 300 plus the parent's height.
    const int top = -y();
    return grid().tilesIn(top, top + view->height(), _count);
}

int TileGrid::heightForWidth(int width) const
{
    return explorerGrid(width).contentHeight(static_cast<int>(_count));
}

QSize TileGrid::sizeHint() const
{
    const int width = ExplorerGrid::kColumnWidth;
    return {width, heightForWidth(width)};
}

bool TileGrid::event(QEvent* event)
{
    // The filter follows the parent: it comes off the old parent before the change and goes onto
    // the new one after it.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget() != nullptr) {
        parentWidget()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange && parentWidget() != nullptr) {
        // The scroll area's view: taller, it shows more rows without the grid changing.
        parentWidget()->installEventFilter(this);
        _viewCheck.start();
    }
    return QWidget::event(event);
}

bool TileGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        _viewCheck.start();
    }
    return QWidget::eventFilter(watched, event);
}

void TileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const ExplorerGrid g = grid();
    _tileSize.setSize(g.tileSize);
    // A change of height alone leaves every cell where it was, so tiles move only for a new width.
    if (event->size().width() != event->oldSize().width()) {
        ++_passes;
        for (const auto& [tile, index] : _placed) {
            tile->setGeometry(QRect(g.tilePosition(static_cast<int>(index)), g.tileSize));
        }
        _placements += _placed.size();
    }
    _viewCheck.start();
}

void TileGrid::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    _viewCheck.start();
}

void TileGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _viewCheck.start();
}

}  // namespace sorvan::plot
