/*
 * Offers a MonthCalendar in a stacked layout that switches between a spinner, a message, an error
 * and the calendar according to State. Each load through _requests stores the answered days in
 * _days and their local day numbers in _dayNumbers; the calendar's predicate looks dates up in
 * that set, so only days with data can be picked. The range, shown month and chosen day are set
 * from each answer. Picking a day writes it to the notifier, and a notifier change either marks
 * that day or, when none is left, clears both stores and loads again.
 */
#include "app/browser/dates_picker/date_picker_measurement.h"

#include "app/browser/dates_picker/month_calendar.h"
#include "app/core/console.h"
#include "app/core/dates_picker/day_list.h"
#include "app/core/dates_picker/day_loader.h"
#include "app/core/error_text.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/shell/empty_page.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QStackedLayout>

namespace sorvan::app {

namespace {

Q_LOGGING_CATEGORY(lcCalendar, "sorvan.browser.calendar", QtInfoMsg)

QDate qdateOf(const DateTime& day)
{
    const DateTimeFields f = day.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

// Gives the day count for the date's year, month and day, the key the calendar's predicate looks
// up in _dayNumbers.
int64_t dayNumberOf(const QDate& date)
{
    return daysFromCivil(date.year(), date.month(), date.day());
}

}  // namespace

DatePickerMeasurement::DatePickerMeasurement(QuerySelectionNotifier& selection, QWidget* parent)
    : QWidget(parent), _selection(selection), _initialDay(selection.date())
{
    _stack = new QStackedLayout(this);
    auto* spinnerBox = new QWidget(this);
    auto* spinnerLayout = new QStackedLayout(spinnerBox);
    _spinner = new Spinner(spinnerBox);
    spinnerLayout->addWidget(_spinner);
    spinnerLayout->setAlignment(_spinner, Qt::AlignCenter);
    _message = new QLabel(this);
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _error = new QLabel(this);
    _error->setTextFormat(Qt::PlainText);
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _error->setProperty("role", QStringLiteral("fieldError"));
    _calendar = new MonthCalendar(this);
    _calendar->setSelectableDayPredicate(
        [this](const QDate& date) { return _dayNumbers.count(dayNumberOf(date)) > 0; });
    // Insertion order sets the indices: the spinner box is index 0, which showState uses for the
    // loading state.
    _stack->addWidget(spinnerBox);
    _stack->addWidget(_message);
    _stack->addWidget(_error);
    _stack->addWidget(_calendar);

    connect(_calendar, &MonthCalendar::dateSelected, this, &DatePickerMeasurement::onDateSelected);
    connect(&_selection, &QuerySelectionNotifier::changed, this,
            &DatePickerMeasurement::onSelectionChanged);
    fetchDates();
}

void DatePickerMeasurement::onSelectionChanged()
{
    if (_selection.date()) {
        _calendar->setSelectedDate(qdateOf(*_selection.date()));
        return;
    }
    // Both stores are cleared before reloading, so the predicate lets no day be chosen while the
    // load runs.
    _days.clear();
    _dayNumbers.clear();
    _calendar->setSelectedDate(QDate());
    fetchDates();
}

void DatePickerMeasurement::fetchDates()
{
    qCDebug(lcCalendar) << "fetching dates";
    if (!_selection.scope()) {
        // Invalidating drops a load still running, so its answer cannot replace the "No dates to
        // load" message.
        _requests.invalidate();
        _message->setText(QStringLiteral("No dates to load"));
        showState(State::noDates);
        return;
    }
    showState(State::loading);
    auto done = [this](std::optional<std::vector<DateTime>> days, std::exception_ptr error) {
        if (error) {
            _error->setText(QStringLiteral("Error: ") + shortErrorText(error));
            showState(State::failed);
            reloadWhenDatabaseAnswers(this, error, [this] { reloadAfterFailure(); });
        } else if (!days || days->empty()) {
            _days.clear();
            _dayNumbers.clear();
            _message->setText(QStringLiteral("No dates to load"));
            showState(State::noDates);
        } else {
            _days = *days;
            _dayNumbers.clear();
            for (const DateTime& d : _days) {
                _dayNumbers.insert(localDayNumber(d));
            }
            // From the earliest day with data, whatever its year, to the latest.
            _calendar->setRange(qdateOf(_days.front()), qdateOf(_days.back()));
            const std::optional<DateTime>& chosen = _selection.date();
            // A chosen day brings its month into view; with none, the latest day's month is shown
            // instead, since a null date leaves the shown month alone.
            _calendar->setSelectedDate(chosen ? qdateOf(*chosen) : QDate());
            if (!chosen) {
                _calendar->showMonthOf(qdateOf(_days.back()));
            }
            showState(State::calendar);
            qCDebug(lcCalendar) << "initial date"
                                << (_initialDay ? dateTimeText(*_initialDay)
                                                : QStringLiteral("null"));
        }
        emit datesLoaded();
    };
    _requests.start(this, loadDays(_selection), std::move(done));
}

void DatePickerMeasurement::reloadAfterFailure()
{
    // Only a failed state retries, so a load already running or one that answered is not repeated.
    if (_state == State::failed) {
        fetchDates();
    }
}

void DatePickerMeasurement::showState(State state)
{
    _state = state;
    switch (state) {
        case State::loading:
            _stack->setCurrentIndex(0);
            break;
        case State::noDates:
            _stack->setCurrentWidget(_message);
            break;
        case State::failed:
            _stack->setCurrentWidget(_error);
            break;
        case State::calendar:
            _stack->setCurrentWidget(_calendar);
            break;
    }
}

QString DatePickerMeasurement::messageText() const
{
    switch (_state) {
        case State::noDates:
            return _message->text();
        case State::failed:
            return _error->text();
        default:
            return QString();
    }
}

void DatePickerMeasurement::onDateSelected(const QDate& date)
{
    // An invalid date carries no day to store and is ignored.
    if (!date.isValid()) {
        return;
    }
    _selection.updateDate(DateTime::local(date.year(), date.month(), date.day()));
}

}  // namespace sorvan::app
