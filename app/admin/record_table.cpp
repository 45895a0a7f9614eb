#include "app/admin/record_table.h"

#include "app/shell/theme_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace sorvan::app {

namespace {

constexpr int kCellGap = 6;  // kept free at the right of every cell
constexpr int kCardRadius = 7;

QColor mixed(const QColor& base, const QColor& over, double amount)
{
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount);
}

// A cell's text laid out in its column: wrapped between words, inside a word only when the word
// alone is wider than the column.
struct CellLayout
{
    CellLayout(const QString& text, const QFont& font, int width) : layout(text, font)
    {
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        height = static_cast<int>(std::ceil(y));
    }

    QTextLayout layout;
    int height = 0;
};

int cellWidth(const TableColumns& columns, int i)
{
    return std::max(1, columns.widths[static_cast<size_t>(i)] - kCellGap);
}

int columnCount(const TableColumns& columns, const QStringList& cells)
{
    return std::min(static_cast<int>(cells.size()), static_cast<int>(columns.widths.size()));
}

// The height of the tallest cell of a row.
int cellsHeight(const QFont& font, const TableColumns& columns, const QStringList& cells)
{
    int height = QFontMetrics(font).height();
    for (int i = 0; i < columnCount(columns, cells); ++i) {
        height = std::max(height, CellLayout(cells[i], font, cellWidth(columns, i)).height);
    }
    return height;
}

void drawCells(QPainter& p, const QPoint& topLeft, const TableColumns& columns,
               const QStringList& cells)
{
    int x = topLeft.x();
    for (int i = 0; i < columnCount(columns, cells); ++i) {
        CellLayout(cells[i], p.font(), cellWidth(columns, i))
            .layout.draw(&p, QPointF(x, topLeft.y()));
        x += columns.widths[static_cast<size_t>(i)];
    }
}

}  // namespace

TableHeaderRow::TableHeaderRow(const TableColumns& columns, QWidget* parent)
    : QWidget(parent), _columns(columns)
{
    setObjectName(QStringLiteral("headerTile"));
    QFont f = RecordCardDelegate::cellFont(font());
    f.setBold(true);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TableHeaderRow::setOffset(int x)
{
    _offset = x;
    update();
}

QSize TableHeaderRow::sizeHint() const
{
    const int height = cellsHeight(font(), _columns, _columns.names) + 2 * kCardPaddingY;
    return {kCardMargin + kCardPaddingX * 2 + _columns.totalWidth(), height};
}

void TableHeaderRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    drawCells(p, QPoint(kCardMargin + kCardPaddingX - _offset, kCardPaddingY), _columns,
              _columns.names);
}

void RecordRowsModel::setRows(std::vector<QStringList> rows)
{
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int RecordRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant RecordRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(_rows.size())) {
        return {};
    }
    const QStringList& cells = _rows[static_cast<size_t>(index.row())];
    if (role == CellsRole) {
        return cells;
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return cells.join(QStringLiteral(" | "));
    }
    return {};
}

RecordCardDelegate::RecordCardDelegate(const TableColumns& columns, QObject* parent)
    : QStyledItemDelegate(parent), _columns(columns)
{}

QFont RecordCardDelegate::cellFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(kCellFontPx);
    return f;
}

QSize RecordCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const QStringList cells = index.data(RecordRowsModel::CellsRole).toStringList();
    const int height =
        cellsHeight(cellFont(option.font), _columns, cells) + 2 * kCardPaddingY + 2 * kCardMargin;
    return {_columns.totalWidth() + 2 * (kCardMargin + kCardPaddingX), height};
}

void RecordCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const ColorScheme& c = currentColorScheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(option.rect).adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    // Elevation 1: a soft shadow just below the card.
    QColor shadow = c.shadow;
    shadow.setAlphaF(c.isDark ? 0.45 : 0.18);
    QPainterPath shadowPath;
    shadowPath.addRoundedRect(card.translated(0, 1), kCardRadius, kCardRadius);
    p->fillPath(shadowPath, shadow);
    QColor fill = mixed(c.surface, c.primary, 0.05);
    if (option.state & QStyle::State_MouseOver) {
        fill = mixed(fill, c.onSurface, 0.06);
    }
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, kCardRadius, kCardRadius);
    p->fillPath(cardPath, fill);

    p->setFont(cellFont(option.font));
    p->setPen(c.onSurface);
    drawCells(
        *p,
        option.rect.topLeft() + QPoint(kCardMargin + kCardPaddingX, kCardMargin + kCardPaddingY),
        _columns, index.data(RecordRowsModel::CellsRole).toStringList());
    p->restore();
}

RecordListView::RecordListView(const TableColumns& columns, QWidget* parent)
    : QListView(parent), _model(new RecordRowsModel(this))
{
    setObjectName(QStringLiteral("recordList"));
    setModel(_model);
    setItemDelegate(new RecordCardDelegate(columns, this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

}  // namespace sorvan::app
