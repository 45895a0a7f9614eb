/*
 * Shows the selection's day in a label and moves it through the loaded DayList with three buttons.
 * Loads run through _requests, whose done handler stores either the days or an error text; refresh
 * then rebuilds the label and enables the step buttons from _days, _error and _loading. A change
 * of the notifier either moves the list onto the chosen day or, when no day is left, clears the
 * list and loads again. Button handlers write the new day back to the notifier rather than to the
 * label.
 */
#include "app/browser/dates_picker/compact_date_picker.h"

#include "app/core/dates_picker/day_loader.h"
#include "app/core/error_text.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/shell/icons.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

namespace sorvan::app {

CompactDatePicker::CompactDatePicker(QuerySelectionNotifier& selection, QWidget* parent)
    : QWidget(parent), _selection(selection)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _text = new QLabel(this);
    _text->setTextFormat(Qt::PlainText);
    _text->setMinimumWidth(120);
    // Stretch 1 gives the label all the width that the fixed 28 by 28 buttons leave.
    row->addWidget(_text, 1);
    _reset = new IconButton(IconKind::close, QStringLiteral("Reset"), this);
    _reset->setIconSize(17);
    _reset->setFixedSize(28, 28);
    _previous = new IconButton(IconKind::chevronLeft, QStringLiteral("Previous Date"), this);
    _previous->setIconSize(21);
    _previous->setFixedSize(28, 28);
    _next = new IconButton(IconKind::chevronRight, QStringLiteral("Next Date"), this);
    _next->setIconSize(21);
    _next->setFixedSize(28, 28);
    row->addWidget(_reset);
    row->addWidget(_previous);
    row->addWidget(_next);

    connect(_reset, &QToolButton::clicked, this, &CompactDatePicker::resetDates);
    connect(_previous, &QToolButton::clicked, this, &CompactDatePicker::getPreviousDate);
    connect(_next, &QToolButton::clicked, this, &CompactDatePicker::getNextDate);
    connect(&_selection, &QuerySelectionNotifier::changed, this,
            &CompactDatePicker::onSelectionChanged);
    // Refresh runs before the first load so the label shows a text at once, "No date selection"
    // when no day is chosen yet.
    refresh();
    fetchDates();
}

QString CompactDatePicker::dayText(const DateTime& day)
{
    // The day is turned to local time first, so the label shows the local calendar day, with the
    // locale's short weekday name.
    const DateTimeFields f = day.toLocal().fields();
    return QLocale().toString(QDate(f.year, f.month, f.day), QStringLiteral("ddd, dd-MM-yyyy"));
}

void CompactDatePicker::onSelectionChanged()
{
    if (_selection.date()) {
        // A day chosen elsewhere (or by this control): stand on it, no reload.
        _days.follow(_selection.date());
        refresh();
        return;
    }
    _days.clear();
    refresh();
    fetchDates();
}

void CompactDatePicker::fetchDates()
{
    // Without a scope nothing is loaded; invalidating drops any load still running, so its late
    // answer cannot overwrite this state.
    if (!_selection.scope()) {
        _requests.invalidate();
        _loading = false;
        _error.clear();
        refresh();
        return;
    }
    _loading = true;
    // A load overtaken by a newer one (the selection changed meanwhile) is dropped.
    auto done = [this](std::optional<std::vector<DateTime>> days, std::exception_ptr error) {
        _loading = false;
        // On failure the previous days stay in _days, so the step buttons keep working while the
        // label shows the error.
        if (error) {
            _error = QStringLiteral("Error: ") + shortErrorText(error);
            reloadWhenDatabaseAnswers(this, error, [this] { reloadAfterFailure(); });
        } else {
            _error.clear();
            _days.setDays(days.value_or(std::vector<DateTime>{}), _selection.date());
        }
        refresh();
        emit datesLoaded();
    };
    _requests.start(this, loadDays(_selection), std::move(done));
}

void CompactDatePicker::reloadAfterFailure()
{
    // The guard keeps a retry from starting a second load while one runs, and from reloading after
    // a success.
    if (!_error.isEmpty() && !_loading) {
        fetchDates();
    }
}

void CompactDatePicker::resetDates()
{
    _days.follow(std::nullopt);
    _selection.updateDate(std::nullopt);
    refresh();
}

void CompactDatePicker::getPreviousDate()
{
    choose(_days.stepBack());
}

void CompactDatePicker::getNextDate()
{
    choose(_days.stepForward());
}

void CompactDatePicker::choose(const std::optional<DateTime>& day)
{
    // An empty step (no earlier or later day) leaves the selection as it is; refresh still runs to
    // update the buttons.
    if (day) {
        _selection.updateDate(*day);
    }
    refresh();
}

void CompactDatePicker::refresh()
{
    QString text;
    if (_days.position()) {
        text = dayText(_days.days()[*_days.position()]);
    } else if (_selection.date()) {
        // A chosen day without datasets still filters the list, so it shows.
        text = dayText(*_selection.date());
    } else {
        text = QStringLiteral("No date selection");
    }
    // The error replaces the day only once loading has stopped; during a retry the day text shows
    // again.
    if (!_error.isEmpty() && !_loading) {
        _text->setText(QStringLiteral("Error loading dates"));
        _text->setToolTip(_error);
    } else {
        _text->setText(text);
        _text->setToolTip(QString());
    }
    _previous->setEnabled(_days.canStepBack());
    _next->setEnabled(_days.canStepForward());
}

}  // namespace sorvan::app
