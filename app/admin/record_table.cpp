/*
 * Draws the record tables as a bold header row above a list of rounded cards whose cells share the
 * same column offsets. cellText decides what a cell shows: up to kCellMaxLines word-wrapped lines
 * within the cell width, with an ellipsis and a cut mark when text is left over. Row heights,
 * painted lines and the choice to show a tool tip all go through cellText, so they agree.
 * RecordRowsModel holds each row's cell texts, RecordCardDelegate sizes and paints each card and
 * answers tool tip requests, and RecordListView connects the two and exposes cell geometry.
 */
#include "app/admin/record_table.h"

#include "app/shell/theme_palette.h"
#include "common/bounded_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <numeric>

namespace sorvan::app {

namespace {

constexpr int kCellGap = 6;  // kept free at the right of every cell
constexpr int kCardRadius = 7;

QColor mixed(const QColor& base, const QColor& over, double amount)
{
    // Moves each channel `amount` of the way from `base` to `over`; the result is opaque.
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount);
}

int cellWidth(const TableColumns& columns, int i)
{
    // Example: a column of 120 leaves 114 for text; a column of 4 gives 1, never zero or less.
    return std::max(1, columns.widths[static_cast<size_t>(i)] - kCellGap);
}

int columnCount(const TableColumns& columns, const QStringList& cells)
{
    // The smaller of the two counts, so neither the cells nor the widths are read past their end.
    return std::min(static_cast<int>(cells.size()), static_cast<int>(columns.widths.size()));
}

int columnLeft(const TableColumns& columns, int column)
{
    // The sum of the widths before `column`; example: widths 120, 200, 80 put column 2 at 320 and
    // column 0 at 0.
    return std::accumulate(columns.widths.begin(), columns.widths.begin() + column, 0);
}

// The height of the tallest cell of a row.
int cellsHeight(const QFont& font, const TableColumns& columns, const QStringList& cells)
{
    const QFontMetrics metrics(font);
    int lines = 1;
    for (int i = 0; i < columnCount(columns, cells); ++i) {
        lines = std::max(
            lines, static_cast<int>(cellText(cells[i], font, cellWidth(columns, i)).lines.size()));
    }
    // One line's height plus one line spacing per further line; example: 3 lines with height 17
    // and spacing 19 give 17 + 2 * 19 = 55.
    return metrics.height() + (lines - 1) * metrics.lineSpacing();
}

void drawCells(QPainter& p, const QPoint& topLeft, const TableColumns& columns,
               const QStringList& cells)
{
    const QFontMetrics metrics(p.font());
    for (int i = 0; i < columnCount(columns, cells); ++i) {
        // The same cellText call as cellsHeight, so the lines drawn are the ones the row was sized
        // for.
        const CellText shown = cellText(cells[i], p.font(), cellWidth(columns, i));
        const int x = topLeft.x() + columnLeft(columns, i);
        // The first baseline lies one ascent below the cell's top; each further line goes one line
        // spacing down.
        int baseline = topLeft.y() + metrics.ascent();
        for (const QString& line : shown.lines) {
            p.drawText(QPoint(x, baseline), line);
            baseline += metrics.lineSpacing();
        }
    }
}

// The whole text of a cut cell as a tool tip in plain text, up to what a tip can usefully show
// (a megabyte would hold up the window); no tip for a cell that shows whole.
void showCellTip(QHelpEvent* event, QWidget* over, const QRect& cell, const QString& text, bool cut)
{
    if (cut) {
        // Converted to rich text so the tip shows the characters literally; passing `cell` hides
        // the tip once the pointer leaves that cell.
        QToolTip::showText(event->globalPos(),
                           Qt::convertFromPlainText(boundedText(text, kCellTipMaxChars)), over,
                           cell);
        event->accept();
    } else {
        // Hides any tip left from another cell; the event is ignored so callers can report that no
        // tip was shown.
        QToolTip::hideText();
        event->ignore();
    }
}

QString trimmedEnd(QString text)
{
    // Removes trailing whitespace and line separators one character at a time.
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar::LineSeparator)) {
        text.chop(1);
    }
    return text;
}

}  // namespace

CellText cellText(const QString& text, const QFont& font, int width)
{
    CellText out;
    // Three lines of at most `width` pixels hold no more characters than this (none is narrower
    // than a pixel): only so much of a long text (a description of a megabyte from the service)
    // is laid out, at every paint.
    const qsizetype showable = qsizetype(kCellMaxLines) * (width + 1);
    const bool longer = text.size() > showable;
    QString shown = longer ? textPrefix(text, showable) : text;
    // The pair is replaced first so "\r\n" becomes one break, not two.
    shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    // Text of only whitespace shows no line and is not cut, unless it was shortened: then a lone
    // ellipsis marks the hidden rest.
    if (trimmedEnd(shown).isEmpty()) {
        if (longer) {
            out.lines << QString(QChar(0x2026));
            out.cut = true;
        }
        return out;
    }
    const QFontMetrics metrics(font);
    const QChar ellipsis(0x2026);
    QTextLayout layout(shown, font);
    QTextOption option(Qt::AlignLeft);
    // Between words only: a word wider than the column stays on one line and is cut below.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    struct Span
    {
        int start;
        int length;
        double width;
    };
    std::vector<Span> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line gets the cell width; its natural width can still exceed it when a single word
        // is longer.
        line.setLineWidth(width);
        spans.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    // Stops at kCellMaxLines lines even when more spans follow.
    for (size_t i = 0; i < spans.size() && out.lines.size() < kCellMaxLines; ++i) {
        const Span& span = spans[i];
        // Trailing spaces of the span do not count as shown text.
        const QString line = trimmedEnd(shown.mid(span.start, span.length));
        const bool lastShown = out.lines.size() + 1 == kCellMaxLines;
        // Only on the last allowed line and only when further spans follow.
        if (lastShown && i + 1 < spans.size()) {
            // Text is left over: the rest runs on in this line and ends in "…".
            QString rest = shown.mid(span.start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            // Breaks become spaces and runs of whitespace shrink to one, so the rest reads as a
            // single line before it is elided.
            rest = rest.simplified();
            QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            if (!elided.endsWith(ellipsis)) {
                // All of it fits once its line breaks are spaces: still mark the cut.
                while (!elided.isEmpty() && metrics.horizontalAdvance(elided + ellipsis) > width) {
                    elided.chop(1);
                }
                elided += ellipsis;
            }
            // "cooldown…", not "cooldown …".
            elided = trimmedEnd(elided.chopped(1)) + ellipsis;
            out.lines << elided;
            out.cut = true;
            break;
        }
        if (span.width > width) {
            // A word wider than the column is cut at the width with an ellipsis.
            out.lines << metrics.elidedText(line, Qt::ElideRight, width);
            out.cut = true;
        } else {
            out.lines << line;
        }
    }
    if (longer && !out.cut && !out.lines.isEmpty()) {
        // What was laid out fits (characters without width): the text still goes on.
        QString& last = out.lines.back();
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width) {
            last.chop(1);
        }
        // Example: a shortened text whose characters took no width ends on its last line with an
        // ellipsis and counts as cut.
        last = trimmedEnd(last) + ellipsis;
        out.cut = true;
    }
    return out;
}

TableHeaderRow::TableHeaderRow(const TableColumns& columns, QWidget* parent)
    : QWidget(parent), _columns(columns)
{
    setObjectName(QStringLiteral("headerTile"));
    // The cells' font size, in bold.
    QFont f = RecordCardDelegate::cellFont(font());
    f.setBold(true);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TableHeaderRow::setOffset(int x)
{
    // Set from the list's horizontal scroll value.
    _offset = x;
    update();
}

QSize TableHeaderRow::sizeHint() const
{
    // Sized by the names like a card by its cells, plus the vertical padding.
    const int height = cellsHeight(font(), _columns, _columns.names) + 2 * kCardPaddingY;
    return {kCardMargin + kCardPaddingX * 2 + _columns.totalWidth(), height};
}

QRect TableHeaderRow::cellRect(int column) const
{
    // Subtracting the offset moves the header left as the list scrolls right.
    return {kCardMargin + kCardPaddingX - _offset + columnLeft(_columns, column), kCardPaddingY,
            _columns.widths[static_cast<size_t>(column)], height() - 2 * kCardPaddingY};
}

CellText TableHeaderRow::shownText(int column) const
{
    return cellText(_columns.names.value(column), font(), cellWidth(_columns, column));
}

bool TableHeaderRow::event(QEvent* event)
{
    // Only tool tip events are handled here; the rest go to QWidget.
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    for (int i = 0; i < columnCount(_columns, _columns.names); ++i) {
        if (cellRect(i).contains(help->pos())) {
            // A tip with the whole name appears only when the shown name is cut.
            showCellTip(help, this, cellRect(i), _columns.names[i], shownText(i).cut);
            return true;
        }
    }
    // Outside every cell: any tip is hidden and the event is still taken.
    showCellTip(help, this, {}, {}, false);
    return true;
}

void TableHeaderRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Drawn where cellRect says, so that what the tests measure is what shows.
    drawCells(p, cellRect(0).topLeft(), _columns, _columns.names);
}

void RecordRowsModel::setRows(std::vector<QStringList> rows)
{
    beginResetModel();
    // A reset makes the view ask again for every row's size.
    _rows = std::move(rows);
    endResetModel();
}

int RecordRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant RecordRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(_rows.size())) {
        return {};
    }
    const QStringList& cells = _rows[static_cast<size_t>(index.row())];
    // The raw cells for painting and sizing; display and accessible text join them with " | ".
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
    // A fixed pixel size, whatever the base font's size.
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

QRect RecordCardDelegate::cellRect(const QRect& rowRect, int column) const
{
    // The same insets that paint uses, so a tip's cell is where its text is drawn.
    const int inset = kCardMargin + kCardPaddingY;
    return {rowRect.left() + kCardMargin + kCardPaddingX + columnLeft(_columns, column),
            rowRect.top() + inset, _columns.widths[static_cast<size_t>(column)],
            rowRect.height() - 2 * inset};
}

bool RecordCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Other help events, or no row under the pointer, go to the base class.
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QStringList cells = index.data(RecordRowsModel::CellsRole).toStringList();
    const QFont font = cellFont(option.font);
    for (int i = 0; i < columnCount(_columns, cells); ++i) {
        const QRect cell = cellRect(option.rect, i);
        if (cell.contains(event->pos())) {
            showCellTip(event, view->viewport(), cell, cells[i],
                        cellText(cells[i], font, cellWidth(_columns, i)).cut);
            // True only when a tip was shown, that is when the cell is cut.
            return event->isAccepted();
        }
    }
    showCellTip(event, view->viewport(), {}, {}, false);
    // Over a card but outside its cells: no tip.
    return false;
}

void RecordCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const ColorScheme& c = currentColorScheme();
    // The painter is shared by all items, so font, pen and hints are restored after each card.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card is inset from the row by its margin on every side; the gap between two cards is
    // twice the margin.
    const QRectF card =
        QRectF(option.rect).adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    // Elevation 1: a soft shadow just below the card.
    QColor shadow = c.shadow;
    // A stronger shadow in dark schemes.
    shadow.setAlphaF(c.isDark ? 0.45 : 0.18);
    QPainterPath shadowPath;
    shadowPath.addRoundedRect(card.translated(0, 1), kCardRadius, kCardRadius);
    p->fillPath(shadowPath, shadow);
    QColor fill = mixed(c.surface, c.primary, 0.05);
    // Hover, which needs the mouse tracking and WA_Hover set on the view, tints the card 6%
    // towards the text colour.
    if (option.state & QStyle::State_MouseOver) {
        fill = mixed(fill, c.onSurface, 0.06);
    }
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, kCardRadius, kCardRadius);
    p->fillPath(cardPath, fill);

    p->setFont(cellFont(option.font));
    p->setPen(c.onSurface);
    drawCells(*p, cellRect(option.rect, 0).topLeft(), _columns,
              index.data(RecordRowsModel::CellsRole).toStringList());
    p->restore();
}

RecordListView::RecordListView(const TableColumns& columns, QWidget* parent)
    : QListView(parent),
      _model(new RecordRowsModel(this)),
      _delegate(new RecordCardDelegate(columns, this))
{
    setObjectName(QStringLiteral("recordList"));
    setModel(_model);
    setItemDelegate(_delegate);
    setFrameShape(QFrame::NoFrame);
    // No selection: a click only sends clicked.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Transparent, so the page shows between and around the cards.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

QRect RecordListView::cellRect(int row, int column) const
{
    // The row's visual rectangle passed through the delegate, the same geometry paint uses.
    return _delegate->cellRect(visualRect(_model->index(row, 0)), column);
}

CellText RecordListView::shownText(int row, int column) const
{
    // at() throws for a row that does not exist; a missing column reads as empty text.
    const QString text = _model->rows().at(static_cast<size_t>(row)).value(column);
    return cellText(text, RecordCardDelegate::cellFont(font()),
                    std::max(1, cellRect(row, column).width() - kCellGap));
}

}  // namespace sorvan::app
