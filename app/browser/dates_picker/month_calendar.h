#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;

namespace sorvan::app {

class IconButton;

// A month calendar in which only some days can be chosen: those within the range for which the
// predicate holds. Other days show dimmed and refuse clicks and keys. Buttons step by month and
// by year, within the range.
class MonthCalendar : public QWidget
{
    Q_OBJECT
public:
    using DayPredicate = std::function<bool(const QDate&)>;

    explicit MonthCalendar(QWidget* parent = nullptr);

    void setRange(const QDate& first, const QDate& last);
    void setSelectableDayPredicate(DayPredicate predicate);
    // Marks the day as chosen and shows its month; a null date marks none.
    void setSelectedDate(const QDate& date);
    // Shows the month of the date, kept within the range.
    void showMonthOf(const QDate& date);

    QDate firstDate() const { return _first; }
    QDate lastDate() const { return _last; }
    QDate selectedDate() const { return _selected; }
    QDate shownMonth() const { return _month; }  // its first day
    bool isSelectable(const QDate& date) const;
    // Where the day is drawn in the shown month; empty when it is not shown.
    QRect cellRect(const QDate& date) const;
    QString title() const;

    IconButton* previousYearButton() const { return _prevYear; }
    IconButton* previousMonthButton() const { return _prevMonth; }
    IconButton* nextMonthButton() const { return _nextMonth; }
    IconButton* nextYearButton() const { return _nextYear; }

    QSize sizeHint() const override { return {250, 200}; }
    QSize minimumSizeHint() const override { return {196, 168}; }

signals:
    void dateSelected(const QDate& date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDate gridStart() const;
    QRect gridRect() const;
    QDate dateAt(const QPoint& pos) const;
    void stepMonths(int months);
    // The nearest choosable day from `from` in steps of `days`; null when there is none.
    QDate nearestSelectable(const QDate& from, int days) const;
    void choose(const QDate& date);
    void refreshHeader();

    QDate _first;
    QDate _last;
    QDate _selected;
    QDate _month;
    QDate _focusDay;
    DayPredicate _predicate;
    QWidget* _header;
    QLabel* _title;
    IconButton* _prevYear;
    IconButton* _prevMonth;
    IconButton* _nextMonth;
    IconButton* _nextYear;
};

}  // namespace sorvan::app
