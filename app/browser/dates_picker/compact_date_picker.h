#pragma once

#include "app/core/dates_picker/day_list.h"
#include "app/core/latest_request.h"

#include <QWidget>

class QLabel;

namespace sorvan::app {

class IconButton;
class QuerySelectionNotifier;

// One line with the chosen day and buttons to reset it and to step to the previous or next day
// on which datasets exist (the service's and the local database's). It reloads its days whenever
// the selection is left without a day, and shows only the answer to its newest load.
class CompactDatePicker : public QWidget
{
    Q_OBJECT
public:
    explicit CompactDatePicker(QuerySelectionNotifier& selection, QWidget* parent = nullptr);

    const DayList& days() const { return _days; }
    bool isLoading() const { return _loading; }
    QLabel* dayLabel() const { return _text; }
    IconButton* resetButton() const { return _reset; }
    IconButton* previousButton() const { return _previous; }
    IconButton* nextButton() const { return _next; }

    void fetchDates();
    // Loads the days again when the last load failed and none is running (the service that
    // failed it answers again; a local database that another program held answers again, which
    // the control waits for by itself).
    void reloadAfterFailure();
    void resetDates();
    void getPreviousDate();
    void getNextDate();

    // The day as the control shows it: "Tue, 05-03-2024".
    static QString dayText(const DateTime& day);

    // Requests sent and not yet answered, overtaken ones included.
    int pendingRequests() const { return _requests.running(); }

signals:
    // A load has ended (answered or failed; overtaken loads are not reported).
    void datesLoaded();

private:
    void onSelectionChanged();
    void choose(const std::optional<DateTime>& day);
    void refresh();

    QuerySelectionNotifier& _selection;
    DayList _days;
    LatestRequest _requests;
    bool _loading = false;
    QString _error;
    QLabel* _text;
    IconButton* _reset;
    IconButton* _previous;
    IconButton* _next;
};

}  // namespace sorvan::app
