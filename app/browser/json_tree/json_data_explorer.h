#pragma once

#include "app/browser/json_tree/data_explorer_theme.h"
#include "app/browser/json_tree/json_attribute.h"
#include "app/core/json_tree/data_explorer_store.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sorvan::app {

// The scrolling list of the JSON tree: one row per displayed node of the store. Lazy: it lays out
// only the rows on screen and a margin around them, and scrolls by row (the top row and a pixel
// offset into it), so the cost of a frame does not grow with the number of rows. Each row that
// comes into the laid-out range shows an empty 100-pixel box at first and its content 100 ms
// later; a row that stays in the range while the list changes shows its content at once.
class JsonDataExplorer : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kPlaceholderHeight = 100;
    static constexpr int kReadyDelayMs = 100;
    // Rows beyond the visible area that are laid out (and so start their delay) ahead of time.
    static constexpr int kCacheExtent = 250;
    static constexpr int kScrollDurationMs = 300;
    static constexpr int kToggleTurnMs = 300;

    explicit JsonDataExplorer(DataExplorerStore& store, QWidget* parent = nullptr);

    void setTheme(const DataExplorerTheme& theme);
    const DataExplorerTheme& theme() const { return _theme; }
    void setBuilders(JsonRowBuilders builders);

    // Moves the row to the top of the list (an index beyond the last row means the last row;
    // near the end the list stops where the last row reaches the bottom), animated over 300 ms
    // with an ease-in-out curve, or at once.
    void scrollToIndex(int index, bool animated = true);
    int topRow() const { return _top; }
    qreal topOffset() const { return _topOffset; }
    bool isScrolling() const;
    // A scroll or a toggle turn is running.
    bool isAnimating() const;
    // Rows in the laid-out range that still show their empty box.
    bool hasPendingRows() const;

    // The rows laid out on screen in the last pass: their index and place in the viewport.
    struct PlacedRow
    {
        int index;
        qreal y;
        qreal height;
        bool ready;
    };
    const std::vector<PlacedRow>& placedRows() const { return _placed; }
    // The area of a displayed row in viewport coordinates, when it is on screen.
    std::optional<QRect> rowRect(int index) const;
    // The laid-out row at a viewport position (its content shown), or -1.
    int rowAt(const QPoint& position) const;
    // The layout of a row's content at the current width (made when needed).
    const detail::JsonAttribute& attributeOf(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int rowCount() const { return int(_store->displayNodes().size()); }
    const NodeViewModelState* nodeAt(int index) const;
    bool isReady(int index) const;
    // The height the row takes now: its content's, or the empty box's while it waits.
    qreal displayHeight(int index) const;
    qreal contentHeight(int index) const;
    void invalidateLayouts();
    void storeChanged();
    void markReadyRows();
    // Lays out the rows from the top row down, keeps the delays of the rows in range, and
    // repaints.
    void relayout();
    void clampToEnd();
    void updateScrollBar();
    void scrollByPixels(qreal dy);
    void setPosition(double position);
    double position() const;
    void stopScrolling();
    void setHovered(const NodeViewModelState* node);
    void updateHover();
    qreal toggleTurn(const NodeViewModelState& node) const;

    DataExplorerStore* _store;
    DataExplorerTheme _theme;
    JsonRowBuilders _builders;

    int _top = 0;
    qreal _topOffset = 0;
    std::vector<PlacedRow> _placed;
    mutable QHash<const NodeViewModelState*, std::shared_ptr<detail::JsonAttribute>> _layouts;
    int _layoutWidth = -1;

    // Row index to when it came into the laid-out range and whether its content shows.
    struct Birth
    {
        qint64 at;
        bool ready;
    };
    std::map<int, Birth> _births;
    int _maxTop = 0;
    // To notice a new document, whose nodes replace every node held here.
    const NodeViewModelState* _treeData = nullptr;
    size_t _treeSize = 0;
    QElapsedTimer _clock;
    QTimer _readyTimer;

    QVariantAnimation _scrollAnimation;
    bool _settingScrollBar = false;

    // The pointer in viewport coordinates, as last seen.
    QPoint _pointer;
    bool _pointerInside = false;
    const NodeViewModelState* _hovered = nullptr;
    const NodeViewModelState* _pressed = nullptr;
    bool _pressedOnAction = false;

    struct Turn
    {
        bool collapsed;
        qreal from;
        qint64 startedAt;
    };
    mutable QHash<const NodeViewModelState*, Turn> _turns;
    mutable QTimer _turnTimer;  // repaints while a toggle turns
};

}  // namespace sorvan::app
