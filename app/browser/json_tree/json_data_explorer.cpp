/*
 * A scroll area that paints the store's display nodes as rows of varying height, building each
 * row's JsonAttribute only when needed and caching it per node. The scroll state is a top row
 * index plus a pixel offset into that row. relayout() clamps that state, places the rows that meet
 * the viewport and syncs the scroll bar, which counts rows. It also starts a delay for each row
 * within kCacheExtent of the screen; until the delay passes, a row takes kPlaceholderHeight and is
 * neither drawn nor hit. Hovering tells the store to highlight and focus a node, and a click runs
 * the copy action, a tap action or the toggle. Changes to the store, theme, builders or width drop
 * the cached layouts.
 */
#include "app/browser/json_tree/json_data_explorer.h"

#include "app/shell/theme_palette.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvan::app {

namespace {

// Pixels per wheel notch: three lines of about 20 pixels.
constexpr qreal kWheelStep = 60;
// The turn timer repaints at this interval while toggle arrows are turning.
constexpr int kFrameMs = 16;
// Row layouts kept at most; more are made again when needed.
constexpr qsizetype kMaxCachedLayouts = 4000;

}  // namespace

JsonDataExplorer::JsonDataExplorer(DataExplorerStore& store, QWidget* parent)
    : QAbstractScrollArea(parent), _store(&store), _theme(jsonPanelTheme(currentColorScheme()))
{
    setFrameShape(QFrame::NoFrame);
    // Rows wrap to the viewport width, so there is never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Window);
    _clock.start();

    // Single shot; relayout() arms it for the earliest row still waiting.
    _readyTimer.setSingleShot(true);
    connect(&_readyTimer, &QTimer::timeout, this, &JsonDataExplorer::markReadyRows);
    _turnTimer.setInterval(kFrameMs);
    connect(&_turnTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));

    _scrollAnimation.setDuration(kScrollDurationMs);
    _scrollAnimation.setEasingCurve(QEasingCurve::InOutCubic);
    // The animation interpolates position() values (row index plus fraction) and applies each
    // through setPosition().
    connect(&_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setPosition(v.toDouble()); });

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // This guard ignores the value that updateScrollBar() itself sets, so it does not feed
        // back.
        if (_settingScrollBar) {
            return;
        }
        stopScrolling();
        // The bar's value is a row index; a zero offset puts that row's top at the viewport's top.
        _top = value;
        _topOffset = 0;
        relayout();
    });
    connect(_store, &DataExplorerStore::changed, this, &JsonDataExplorer::storeChanged);
    connect(_store, &DataExplorerStore::nodesChanged, viewport(), qOverload<>(&QWidget::update));
    storeChanged();
}

void JsonDataExplorer::setTheme(const DataExplorerTheme& theme)
{
    // Setting an equal theme again keeps every cached layout.
    if (theme == _theme) {
        return;
    }
    _theme = theme;
    invalidateLayouts();
    relayout();
}

void JsonDataExplorer::setBuilders(JsonRowBuilders builders)
{
    _builders = std::move(builders);
    invalidateLayouts();
    relayout();
}

const NodeViewModelState* JsonDataExplorer::nodeAt(int index) const
{
    const auto& nodes = _store->displayNodes();
    // Out-of-range indexes give null.
    return index >= 0 && size_t(index) < nodes.size() ? nodes[size_t(index)] : nullptr;
}

const detail::JsonAttribute& JsonDataExplorer::attributeOf(int index) const
{
    const NodeViewModelState* node = nodeAt(index);
    Q_ASSERT(node);
    auto it = _layouts.find(node);
    if (it == _layouts.end()) {
        // When the cache grows too large it is cleared whole and then rebuilt on demand. A
        // returned reference stays valid only until the next clear.
        if (_layouts.size() > kMaxCachedLayouts) {
            _layouts.clear();
        }
        // The row is built at the current viewport width; a width change clears the cache in
        // relayout().
        it = _layouts.insert(node, std::make_shared<detail::JsonAttribute>(
                                       *node, *_store, _theme, _builders, viewport()->width()));
    }
    return **it;
}

bool JsonDataExplorer::isReady(int index) const
{
    // A row is ready only after relayout() has recorded its entry and markReadyRows() has flagged
    // it.
    const auto it = _births.find(index);
    return it != _births.end() && it->second.ready;
}

qreal JsonDataExplorer::contentHeight(int index) const
{
    return attributeOf(index).height();
}

qreal JsonDataExplorer::displayHeight(int index) const
{
    // Rows that are not ready never call attributeOf(), so a row's layout is built only once it is
    // ready.
    return isReady(index) ? contentHeight(index) : qreal(kPlaceholderHeight);
}

void JsonDataExplorer::invalidateLayouts()
{
    _layouts.clear();
}

void JsonDataExplorer::storeChanged()
{
    const auto& all = _store->allNodes();
    // A new document is told apart by the data pointer and size of allNodes.
    if (all.data() != _treeData || all.size() != _treeSize) {
        // A new document: the nodes held here are gone.
        _treeData = all.data();
        _treeSize = all.size();
        // The hovered node is dropped without setHovered(), so the store is not called with nodes
        // of the old document.
        _hovered = nullptr;
        _pressed = nullptr;
        _turns.clear();
    }
    invalidateLayouts();
    relayout();
    updateHover();
}

void JsonDataExplorer::markReadyRows()
{
    const qint64 now = _clock.elapsed();
    for (auto& [index, birth] : _births) {
        // Flags every row whose delay has passed. relayout() then gives them their real height and
        // arms the timer for the rest.
        if (!birth.ready && now - birth.at >= kReadyDelayMs) {
            birth.ready = true;
        }
    }
    relayout();
    updateHover();
}

bool JsonDataExplorer::hasPendingRows() const
{
    return std::any_of(_births.begin(), _births.end(),
                       [](const auto& entry) { return !entry.second.ready; });
}

bool JsonDataExplorer::isScrolling() const
{
    return _scrollAnimation.state() == QAbstractAnimation::Running;
}

bool JsonDataExplorer::isAnimating() const
{
    return isScrolling() || _turnTimer.isActive();
}

void JsonDataExplorer::clampToEnd()
{
    const int n = rowCount();
    const qreal height = viewport()->height();
    _maxTop = 0;
    qreal maxOffset = 0;
    qreal below = 0;
    // Walks up from the last row, summing heights until they fill the viewport. Example: viewport
    // 100 and rows from the bottom of 60, 30, 30 give sums 60, 90, then 120 at the third. _maxTop
    // becomes n−3 with offset 20, which puts the last row's bottom at the viewport's bottom. When
    // all rows fit, _maxTop stays 0 with offset 0.
    for (int i = n - 1; i >= 0; --i) {
        const qreal h = displayHeight(i);
        if (below + h >= height) {
            _maxTop = i;
            maxOffset = below + h - height;
            break;
        }
        below += h;
    }
    // The position moves only when it lies past the end.
    if (_top > _maxTop || (_top == _maxTop && _topOffset > maxOffset)) {
        _top = _maxTop;
        _topOffset = maxOffset;
    }
}

void JsonDataExplorer::relayout()
{
    const int n = rowCount();
    const int width = viewport()->width();
    const int height = viewport()->height();
    // Rows are laid out for a width, so a new width drops every layout.
    if (width != _layoutWidth) {
        invalidateLayouts();
        _layoutWidth = width;
    }
    _top = std::clamp(_top, 0, std::max(0, n - 1));
    if (n == 0) {
        _topOffset = 0;
    }
    clampToEnd();

    _placed.clear();
    int first = _top;
    int last = _top - 1;
    if (n > 0) {
        qreal above = -_topOffset;
        // The walk up from the top finds the first row within kCacheExtent above the viewport; the
        // walk down goes to kCacheExtent below it. Only rows that meet the viewport are placed,
        // and the extent decides only which rows start their delay.
        for (int i = _top - 1; i >= 0 && above > -kCacheExtent; --i) {
            above -= displayHeight(i);
            first = i;
        }
        qreal y = -_topOffset;
        for (int i = _top; i < n && y < height + kCacheExtent; ++i) {
            const qreal h = displayHeight(i);
            if (y < height && y + h > 0) {
                _placed.push_back({i, y, h, isReady(i)});
            }
            y += h;
            last = i;
        }
    }

    // Rows leaving the laid-out range forget their state; rows entering it start their delay.
    const qint64 now = _clock.elapsed();
    // Rows leaving the range lose their entry, so coming back restarts their delay.
    std::erase_if(_births, [&](const auto& e) { return e.first < first || e.first > last; });
    qint64 due = std::numeric_limits<qint64>::max();
    for (int i = first; i <= last; ++i) {
        // try_emplace keeps the entries and ready flags of rows already in range.
        const auto [it, added] = _births.try_emplace(i, Birth{now, false});
        if (!it->second.ready) {
            due = std::min(due, it->second.at + kReadyDelayMs);
        }
    }
    if (due != std::numeric_limits<qint64>::max()) {
        const int wait = int(std::max<qint64>(0, due - now));
        // The timer is restarted only when it is idle or would fire later than needed, so the
        // earliest due row decides.
        if (!_readyTimer.isActive() || _readyTimer.remainingTime() > wait) {
            _readyTimer.start(wait);
        }
    }

    // Toggle turns belong to rows on screen.
    QHash<const NodeViewModelState*, Turn> kept;
    for (const PlacedRow& row : _placed) {
        const NodeViewModelState* node = nodeAt(row.index);
        const auto it = _turns.constFind(node);
        if (it != _turns.constEnd()) {
            kept.insert(node, *it);
        }
    }
    // A row that comes back on screen without a turn gets a finished one from toggleTurn(), so its
    // arrow does not animate.
    _turns.swap(kept);

    updateScrollBar();
    viewport()->update();
}

void JsonDataExplorer::updateScrollBar()
{
    _settingScrollBar = true;
    QScrollBar* bar = verticalScrollBar();
    // The range and page step count rows, not pixels: 0 up to _maxTop, paged by the number of rows
    // on screen.
    bar->setRange(0, _maxTop);
    bar->setPageStep(std::max<int>(1, int(_placed.size())));
    bar->setSingleStep(1);
    bar->setValue(_top);
    _settingScrollBar = false;
}

void JsonDataExplorer::scrollByPixels(qreal dy)
{
    const int n = rowCount();
    if (n == 0) {
        return;
    }
    // Positive dy moves down. A negative offset borrows whole rows from above, and an offset past
    // the top row's height carries into the next row. Example: top 5, offset 10, dy −30 and a
    // 40-high row 4 give top 4, offset 20. relayout() then clamps the end.
    _topOffset += dy;
    while (_topOffset < 0 && _top > 0) {
        --_top;
        _topOffset += displayHeight(_top);
    }
    _topOffset = std::max<qreal>(_topOffset, 0);
    while (_top < n - 1 && _topOffset >= displayHeight(_top)) {
        _topOffset -= displayHeight(_top);
        ++_top;
    }
    relayout();
    updateHover();
}

double JsonDataExplorer::position() const
{
    if (rowCount() == 0) {
        return 0;
    }
    // Example: top 3, offset 10 in a 40-high row gives 3.25. The max with 1 keeps a zero height
    // from dividing.
    return _top + _topOffset / std::max<qreal>(displayHeight(_top), 1);
}

void JsonDataExplorer::setPosition(double position)
{
    const int n = rowCount();
    if (n == 0) {
        return;
    }
    _top = std::clamp(int(std::floor(position)), 0, n - 1);
    // The inverse of position(): the fraction becomes pixels of the new top row.
    _topOffset = std::max(0.0, position - _top) * displayHeight(_top);
    relayout();
    updateHover();
}

void JsonDataExplorer::stopScrolling()
{
    _scrollAnimation.stop();
}

void JsonDataExplorer::scrollToIndex(int index, bool animated)
{
    const int n = rowCount();
    if (n == 0) {
        return;
    }
    stopScrolling();
    relayout();  // brings the end of the list up to date
    // The target is capped at _maxTop, so an animation never aims past where relayout() would
    // clamp it.
    const int target = std::min(std::clamp(index, 0, n - 1), _maxTop);
    if (!animated) {
        setPosition(target);
        return;
    }
    _scrollAnimation.setStartValue(position());
    _scrollAnimation.setEndValue(double(target));
    _scrollAnimation.start();
}

std::optional<QRect> JsonDataExplorer::rowRect(int index) const
{
    for (const PlacedRow& row : _placed) {
        if (row.index == index) {
            // Only placed rows have a rectangle; y is rounded to whole pixels.
            return QRect(0, int(std::round(row.y)), viewport()->width(), int(row.height));
        }
    }
    return std::nullopt;
}

int JsonDataExplorer::rowAt(const QPoint& position) const
{
    for (const PlacedRow& row : _placed) {
        // Rows that are not ready are skipped, so placeholders cannot be hovered or pressed; no
        // row gives −1.
        if (row.ready && position.y() >= row.y && position.y() < row.y + row.height) {
            return row.index;
        }
    }
    return -1;
}

qreal JsonDataExplorer::toggleTurn(const NodeViewModelState& node) const
{
    const qreal target = node.isCollapsed() ? 0 : 1;
    const qint64 now = _clock.elapsed();
    auto it = _turns.find(&node);
    if (it == _turns.end()) {
        // On first sight a node is recorded as a finished turn, its start placed kToggleTurnMs in
        // the past, so its arrow appears settled.
        _turns.insert(&node, Turn{node.isCollapsed(), target, now - kToggleTurnMs});
        return target;
    }
    auto at = [&](const Turn& turn) {
        const qreal end = turn.collapsed ? 0 : 1;
        const qreal t = std::clamp(qreal(now - turn.startedAt) / kToggleTurnMs, 0.0, 1.0);
        return turn.from + (end - turn.from) * t;
    };
    // When the collapsed state differs from the recorded one, a new turn starts from the current
    // angle. Example: reversing halfway starts the turn back from 0.5, so the arrow does not jump.
    if (it->collapsed != node.isCollapsed()) {
        *it = Turn{node.isCollapsed(), at(*it), now};
    }
    const qreal value = at(*it);
    // A turn in progress keeps the frame timer running; paintEvent() stops it.
    if (now - it->startedAt < kToggleTurnMs && !_turnTimer.isActive()) {
        _turnTimer.start();
    }
    return value;
}

void JsonDataExplorer::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int width = viewport()->width();
    const QColor iconColor = palette().color(QPalette::Text);
    bool turning = false;
    const qint64 now = _clock.elapsed();
    for (const PlacedRow& row : _placed) {
        if (!row.ready) {
            continue;  // the empty box of a row that waits
        }
        const NodeViewModelState* node = nodeAt(row.index);
        const detail::JsonAttribute& attribute = attributeOf(row.index);
        const QPointF topLeft(0, row.y);
        if (node->isHighlighted()) {
            painter.fillRect(QRectF(0, row.y, width, row.height), _theme.hoverColor);
        }
        // Leaves have no arrow; 1.0 is passed for them only to fill the argument.
        attribute.paint(painter, topLeft, node->isLeaf() ? 1.0 : toggleTurn(*node), iconColor);
        if (node->isFocused()) {
            attribute.paintAction(painter, topLeft, width, iconColor);
        }
        const auto turn = _turns.constFind(node);
        turning = turning || (turn != _turns.constEnd() && now - turn->startedAt < kToggleTurnMs);
    }
    // No turns in progress stops the frame timer; toggleTurn() starts it again when a turn begins.
    if (!turning) {
        _turnTimer.stop();
    }
}

void JsonDataExplorer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void JsonDataExplorer::wheelEvent(QWheelEvent* event)
{
    stopScrolling();
    // Pixel deltas, as from touchpads, are used as they are. Angle deltas count 120 per notch, so
    // one notch scrolls kWheelStep pixels. The sign is flipped so that wheeling up moves toward
    // the start.
    const qreal dy = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                   : event->angleDelta().y() / 120.0 * kWheelStep;
    scrollByPixels(-dy);
    event->accept();
}

void JsonDataExplorer::setHovered(const NodeViewModelState* node)
{
    if (node == _hovered) {
        return;
    }
    // _hovered is reset before the store is told, so anything that reads it during those calls
    // sees no hovered row.
    if (_hovered) {
        const NodeViewModelState* old = _hovered;
        _hovered = nullptr;
        _store->highlightNode(*old, false);
        _store->focusNode(*old, false);
    }
    _hovered = node;
    if (node) {
        // Hovering both highlights the node, which paints the hover fill, and focuses it, which
        // shows the copy button.
        _store->highlightNode(*node, true);
        _store->focusNode(*node, true);
    }
}

void JsonDataExplorer::updateHover()
{
    if (!_pointerInside) {
        setHovered(nullptr);
        return;
    }
    const QPoint at = _pointer;
    const int row = rowAt(at);
    setHovered(row >= 0 ? nodeAt(row) : nullptr);
    bool hand = false;
    if (row >= 0) {
        const detail::JsonAttribute& attribute = attributeOf(row);
        // rowAt() returns only placed rows, so rowRect() has a value here.
        const QRectF action =
            attribute.actionRect(viewport()->width()).translated(0, rowRect(row)->top());
        // The hand cursor shows over interactive rows and over the copy button.
        hand = attribute.isInteractive() || action.contains(at);
    }
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void JsonDataExplorer::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractScrollArea::mouseMoveEvent(event);
    _pointer = event->position().toPoint();
    _pointerInside = true;
    updateHover();
}

void JsonDataExplorer::mousePressEvent(QMouseEvent* event)
{
    _pressed = nullptr;
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int row = rowAt(event->position().toPoint());
    if (row < 0) {
        return;
    }
    _pressed = nodeAt(row);
    const QRectF action =
        attributeOf(row).actionRect(viewport()->width()).translated(0, rowRect(row)->top());
    // A press counts for the copy button only when the row is focused, that is, when the button is
    // shown.
    _pressedOnAction = _pressed->isFocused() && action.contains(event->position());
    event->accept();
}

void JsonDataExplorer::mouseReleaseEvent(QMouseEvent* event)
{
    const NodeViewModelState* pressed = std::exchange(_pressed, nullptr);
    if (event->button() != Qt::LeftButton || !pressed) {
        return;
    }
    const int row = rowAt(event->position().toPoint());
    // A click counts only when it is released over the same node it was pressed on.
    if (row < 0 || nodeAt(row) != pressed) {
        return;
    }
    const detail::JsonAttribute& attribute = attributeOf(row);
    const QRectF action =
        attribute.actionRect(viewport()->width()).translated(0, rowRect(row)->top());
    // The copy action comes first, then a leaf's tap action, then opening or closing an object or
    // array.
    if (_pressedOnAction && action.contains(event->position())) {
        if (_builders.onAction) {
            _builders.onAction(*pressed);
        }
    } else if (attribute.onTap()) {
        const std::function<void()> tap = attribute.onTap();  // the row may be rebuilt by it
        tap();
    } else if (!pressed->isLeaf()) {
        pressed->isCollapsed() ? _store->expandNode(*pressed) : _store->collapseNode(*pressed);
    }
    event->accept();
}

bool JsonDataExplorer::viewportEvent(QEvent* event)
{
    // Leaving the viewport clears the hover in the store and restores the default cursor.
    if (event->type() == QEvent::Leave) {
        _pointerInside = false;
        setHovered(nullptr);
        viewport()->unsetCursor();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void JsonDataExplorer::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The icon colour is read from the palette at each paint, so a repaint is enough. The theme's
    // colours are not changed here.
    if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

}  // namespace sorvan::app
