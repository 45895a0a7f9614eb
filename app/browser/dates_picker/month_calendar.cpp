/*
 * Draws a month as a header of step buttons over a grid of seven columns and seven bands: weekday
 * names in the top band, then up to six weeks. _month holds the first day of the shown month;
 * gridStart, cellRect and dateAt convert between dates and cells for it, and showMonthOf keeps it
 * between the months of _first and _last. A day is choosable when isSelectable holds; clicks and
 * Return, Enter or Space pass such a day to choose, which marks it and emits dateSelected, while
 * arrow keys only move _focusDay to the nearest choosable day.
 */
#include "app/browser/dates_picker/month_calendar.h"

#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace sorvan::app {

namespace {

// The top strip given to the header widget; the grid takes the rest of the height.
constexpr int kHeaderHeight = 28;
constexpr int kColumns = 7;
constexpr int kRows = 6;

IconButton* stepButton(IconKind kind, const QString& tip, QWidget* parent)
{
    auto* b = new IconButton(kind, tip, parent);
    b->setIconSize(18);
    b->setFixedSize(24, 24);
    return b;
}

QDate firstOfMonth(const QDate& date)
{
    return QDate(date.year(), date.month(), 1);
}

}  // namespace

MonthCalendar::MonthCalendar(QWidget* parent)
    : QWidget(parent), _month(firstOfMonth(QDate::currentDate()))
{
    setFocusPolicy(Qt::StrongFocus);
    _header = new QWidget(this);
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _prevYear = stepButton(IconKind::doubleChevronLeft, QStringLiteral("Previous year"), _header);
    _prevMonth = stepButton(IconKind::chevronLeft, QStringLiteral("Previous month"), _header);
    _nextMonth = stepButton(IconKind::chevronRight, QStringLiteral("Next month"), _header);
    _nextYear = stepButton(IconKind::doubleChevronRight, QStringLiteral("Next year"), _header);
    _title = new QLabel(_header);
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignCenter);
    row->addWidget(_prevYear);
    row->addWidget(_prevMonth);
    row->addWidget(_title, 1);
    row->addWidget(_nextMonth);
    row->addWidget(_nextYear);
    connect(_prevYear, &QToolButton::clicked, this, [this] { stepMonths(-12); });
    connect(_prevMonth, &QToolButton::clicked, this, [this] { stepMonths(-1); });
    connect(_nextMonth, &QToolButton::clicked, this, [this] { stepMonths(1); });
    connect(_nextYear, &QToolButton::clicked, this, [this] { stepMonths(12); });
    // With no range set yet, refreshHeader enables all four step buttons.
    refreshHeader();
}

void MonthCalendar::setRange(const QDate& first, const QDate& last)
{
    _first = first;
    _last = last;
    // Showing the current month again clamps it into the new range.
    showMonthOf(_month);
}

void MonthCalendar::setSelectableDayPredicate(DayPredicate predicate)
{
    _predicate = std::move(predicate);
    update();
}

void MonthCalendar::setSelectedDate(const QDate& date)
{
    _selected = date;
    // A null date clears the mark but keeps the shown month and the focus day.
    if (date.isValid()) {
        _focusDay = date;
        showMonthOf(date);
    }
    update();
}

void MonthCalendar::showMonthOf(const QDate& date)
{
    // Example: with _last on 10 March and a date in May, the month becomes 1 March; a null date
    // starts from today's month.
    QDate month = firstOfMonth(date.isValid() ? date : QDate::currentDate());
    if (_last.isValid() && month > firstOfMonth(_last)) {
        month = firstOfMonth(_last);
    }
    if (_first.isValid() && month < firstOfMonth(_first)) {
        month = firstOfMonth(_first);
    }
    _month = month;
    refreshHeader();
    update();
}

bool MonthCalendar::isSelectable(const QDate& date) const
{
    // An invalid date, as dateAt gives outside the shown month, is never choosable; without a
    // predicate every day in range is.
    if (!date.isValid() || (_first.isValid() && date < _first) ||
        (_last.isValid() && date > _last)) {
        return false;
    }
    return !_predicate || _predicate(date);
}

QString MonthCalendar::title() const
{
    return QLocale().standaloneMonthName(_month.month(), QLocale::ShortFormat) + QLatin1Char(' ') +
           QString::number(_month.year());
}

void MonthCalendar::refreshHeader()
{
    _title->setText(title());
    const QDate firstMonth = _first.isValid() ? firstOfMonth(_first) : QDate();
    const QDate lastMonth = _last.isValid() ? firstOfMonth(_last) : QDate();
    _prevMonth->setEnabled(!firstMonth.isValid() || _month > firstMonth);
    // The year buttons use the month buttons' test; a year step past the range is clamped by
    // showMonthOf to the first or last month.
    _prevYear->setEnabled(!firstMonth.isValid() || _month > firstMonth);
    _nextMonth->setEnabled(!lastMonth.isValid() || _month < lastMonth);
    _nextYear->setEnabled(!lastMonth.isValid() || _month < lastMonth);
}

void MonthCalendar::stepMonths(int months)
{
    showMonthOf(_month.addMonths(months));
}

QDate MonthCalendar::gridStart() const
{
    const int firstWeekday = QLocale().firstDayOfWeek();
    // Example: a month starting on Wednesday (3) with Monday (1) as the locale's first day gives
    // offset 2, so the grid starts on the Monday two days earlier; with Sunday (7) first the
    // offset is 3.
    const int offset = (_month.dayOfWeek() - firstWeekday + kColumns) % kColumns;
    return _month.addDays(-offset);
}

QRect MonthCalendar::gridRect() const
{
    return QRect(0, kHeaderHeight, width(), height() - kHeaderHeight);
}

QRect MonthCalendar::cellRect(const QDate& date) const
{
    // Only days of the shown month get a cell; grid cells before and after it stay empty.
    if (!date.isValid() || firstOfMonth(date) != _month) {
        return {};
    }
    const QRect grid = gridRect();
    const int index = static_cast<int>(gridStart().daysTo(date));
    const int row = index / kColumns + 1;  // row 0 holds the weekday names
    const int column = index % kColumns;
    // Edges come from scaled integer division so neighbouring cells share edges without gaps; with
    // a 350 wide grid, column 3 spans 150 to 200.
    const int x0 = grid.x() + grid.width() * column / kColumns;
    const int x1 = grid.x() + grid.width() * (column + 1) / kColumns;
    const int y0 = grid.y() + grid.height() * row / (kRows + 1);
    const int y1 = grid.y() + grid.height() * (row + 1) / (kRows + 1);
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QDate MonthCalendar::dateAt(const QPoint& pos) const
{
    const QRect grid = gridRect();
    if (!grid.contains(pos)) {
        return {};
    }
    // This inverts cellRect; std::max keeps a zero-sized grid from dividing by zero.
    const int column = (pos.x() - grid.x()) * kColumns / std::max(grid.width(), 1);
    const int row = (pos.y() - grid.y()) * (kRows + 1) / std::max(grid.height(), 1);
    if (row < 1) {
        return {};
    }
    const QDate date = gridStart().addDays((row - 1) * kColumns + column);
    // Cells before the first or after the last day of the month hold no date.
    return firstOfMonth(date) == _month ? date : QDate();
}

void MonthCalendar::resizeEvent(QResizeEvent* event)
{
    // The header is placed by hand over the top strip, since no layout manages this widget's
    // children.
    _header->setGeometry(0, 0, width(), kHeaderHeight);
    QWidget::resizeEvent(event);
}

void MonthCalendar::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRect grid = gridRect();
    const QLocale locale;
    QColor dim = c.onSurface;
    dim.setAlphaF(0.38);
    // Weekday names.
    const int firstWeekday = locale.firstDayOfWeek();
    for (int column = 0; column < kColumns; ++column) {
        // Example: with Sunday (7) first, column 0 gives day 7 and column 1 gives (7 - 1 + 1) % 7
        // + 1 = 1, Monday.
        const int weekday = (firstWeekday - 1 + column) % kColumns + 1;
        const QRect cell(grid.x() + grid.width() * column / kColumns, grid.y(),
                         grid.width() / kColumns, grid.height() / (kRows + 1));
        p.setPen(c.onSurfaceVariant);
        p.drawText(cell, Qt::AlignCenter, locale.dayName(weekday, QLocale::ShortFormat).left(2));
    }
    // Only days of the shown month are drawn, from its first day until the month changes.
    for (QDate d = _month; firstOfMonth(d) == _month; d = d.addDays(1)) {
        const QRect cell = cellRect(d);
        const bool selectable = isSelectable(d);
        // The disc takes the cell's shorter side less 2 pixels, centred in the cell and shifted
        // half a pixel.
        const int side = std::min(cell.width(), cell.height()) - 2;
        const QRectF disc(cell.center().x() - side / 2.0 + 0.5,
                          cell.center().y() - side / 2.0 + 0.5, side, side);
        QColor text = selectable ? c.onSurface : dim;
        if (d == _selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.primary);
            p.drawEllipse(disc);
            text = c.onPrimary;
        } else if (hasFocus() && d == _focusDay) {
            p.setPen(QPen(c.primary, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc);
        }
        QFont font = p.font();
        // Choosable days show bold as well as in full colour.
        font.setBold(selectable);
        p.setFont(font);
        p.setPen(text);
        p.drawText(cell, Qt::AlignCenter, QString::number(d.day()));
    }
}

void MonthCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QDate date = dateAt(event->position().toPoint());
    // A release outside any day cell gives a null date, which isSelectable rejects.
    if (isSelectable(date)) {
        choose(date);
    }
}

QDate MonthCalendar::nearestSelectable(const QDate& from, int days) const
{
    // Without a full range the search has no bound, so nothing is found.
    if (!_first.isValid() || !_last.isValid()) {
        return {};
    }
    // The search starts one step away from `from` and stops at the first choosable day or on
    // leaving the range; for example, Up from 20 March tries 13 March, then 6 March.
    for (QDate d = from.addDays(days); d >= _first && d <= _last; d = d.addDays(days)) {
        if (isSelectable(d)) {
            return d;
        }
    }
    return {};
}

void MonthCalendar::keyPressEvent(QKeyEvent* event)
{
    // Without a focus day, arrows start from the last day of the range, or from the shown month's
    // first day when no range is set, where nearestSelectable then finds nothing.
    const QDate from = _focusDay.isValid() ? _focusDay : (_last.isValid() ? _last : _month);
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            step = -1;
            break;
        case Qt::Key_Right:
            step = 1;
            break;
        case Qt::Key_Up:
            step = -kColumns;
            break;
        case Qt::Key_Down:
            step = kColumns;
            break;
        case Qt::Key_PageUp:
            // Page keys move the shown month only, leaving the focus day where it is.
            stepMonths(-1);
            return;
        case Qt::Key_PageDown:
            stepMonths(1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (isSelectable(_focusDay)) {
                choose(_focusDay);
            }
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    const QDate next = nearestSelectable(from, step);
    // When no choosable day lies in that direction the focus stays put.
    if (next.isValid()) {
        _focusDay = next;
        showMonthOf(next);
    }
}

void MonthCalendar::choose(const QDate& date)
{
    // Focus and mark both move to the chosen day before the signal goes out.
    _focusDay = date;
    _selected = date;
    update();
    emit dateSelected(date);
}

}  // namespace sorvan::app
