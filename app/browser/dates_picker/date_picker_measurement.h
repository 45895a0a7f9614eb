#pragma once

#include "app/core/latest_request.h"
#include "common/date_time.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QStackedLayout;

namespace sorvan::app {

class MonthCalendar;
class QuerySelectionNotifier;
class Spinner;

// The month calendar of the date search: only days on which datasets exist (the service's and
// the local database's) can be chosen, from the earliest to the latest such day. It loads its
// days when built and again whenever the selection is left without a day, showing only the
// answer to its newest load.
class DatePickerMeasurement : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, noDates, failed, calendar };

    explicit DatePickerMeasurement(QuerySelectionNotifier& selection, QWidget* parent = nullptr);

    State state() const { return _state; }
    const std::vector<DateTime>& days() const { return _days; }
    MonthCalendar* calendar() const { return _calendar; }
    // The text shown in place of the calendar ("No dates to load", "Error: ..."); empty while
    // the calendar or the spinner shows.
    QString messageText() const;

    void fetchDates();
    // Loads the days again when the last load failed (the service that failed it answers
    // again; a local database that another program held answers again, which the control waits
    // for by itself).
    void reloadAfterFailure();

    QSize sizeHint() const override { return {250, 200}; }

    // Requests sent and not yet answered, overtaken ones included.
    int pendingRequests() const { return _requests.running(); }

signals:
    // A load has ended (answered or failed; overtaken loads are not reported).
    void datesLoaded();

private:
    void onSelectionChanged();
    void showState(State state);
    void onDateSelected(const QDate& date);

    QuerySelectionNotifier& _selection;
    std::optional<DateTime> _initialDay;
    std::vector<DateTime> _days;
    std::set<int64_t> _dayNumbers;
    LatestRequest _requests;
    State _state = State::loading;
    QStackedLayout* _stack;
    Spinner* _spinner;
    QLabel* _message;
    QLabel* _error;
    MonthCalendar* _calendar;
};

}  // namespace sorvan::app
