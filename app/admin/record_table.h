#pragma once

#include "app/core/admin/record_cells.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

namespace sorvan::app {

// Where the first column starts inside a row card, and the gaps around a card: the header row
// uses the same offset so that its names stand over their columns.
inline constexpr int kCardMargin = 4;
inline constexpr int kCardPaddingX = 12;
inline constexpr int kCardPaddingY = 10;
inline constexpr int kCellFontPx = 14;
// A cell shows at most this many lines; more text ends in "…".
inline constexpr int kCellMaxLines = 3;
// A cut cell's tool tip shows at most this many characters of its text, the last "…" when it
// holds only the start.
inline constexpr int kCellTipMaxChars = 2000;

// How a text shows in a column `width` wide: broken between words only, at most kCellMaxLines
// lines. A word wider than the column, and the last line when text is left over, end in "…";
// `cut` tells that not the whole text shows (the cell's tool tip then holds it).
struct CellText
{
    QStringList lines;
    bool cut = false;
};
CellText cellText(const QString& text, const QFont& font, int width);

// The bold column names over a management page's rows (its header tile).
class TableHeaderRow : public QWidget
{
    Q_OBJECT
public:
    explicit TableHeaderRow(const TableColumns& columns, QWidget* parent = nullptr);

    const TableColumns& columns() const { return _columns; }
    // Follows the list's sideways scrolling.
    void setOffset(int x);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    // Where a column's name stands, as wide as the column.
    QRect cellRect(int column) const;
    CellText shownText(int column) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const TableColumns& _columns;
    int _offset = 0;
};

// The cell texts of a page's rows, one list per record, in the order received.
class RecordRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int CellsRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setRows(std::vector<QStringList> rows);
    const std::vector<QStringList>& rows() const { return _rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<QStringList> _rows;
};

// Draws a row as a card holding a one-row table with the page's fixed column widths; long texts
// wrap between words inside their column, and the card grows to hold them (see cellText). A cut
// text shows whole in its cell's tool tip.
class RecordCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    RecordCardDelegate(const TableColumns& columns, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    static QFont cellFont(const QFont& base);
    // The cell of `column` in a row drawn in `rowRect`, as wide as the column.
    QRect cellRect(const QRect& rowRect, int column) const;

private:
    const TableColumns& _columns;
};

// The scrollable list of row cards. A click on a card emits clicked(index).
class RecordListView : public QListView
{
    Q_OBJECT
public:
    RecordListView(const TableColumns& columns, QWidget* parent = nullptr);

    RecordRowsModel* rowsModel() const { return _model; }
    // A cell of a row, in the viewport's coordinates; and its text as it shows.
    QRect cellRect(int row, int column) const;
    CellText shownText(int row, int column) const;

private:
    RecordRowsModel* _model;
    RecordCardDelegate* _delegate;
};

}  // namespace sorvan::app
