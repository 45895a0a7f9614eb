#pragma once

#include "common/date_time.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace sorvan::app {

// Typed calendar dates of the user dialog's disable-on field.

// The locale's short date form with a four-digit year ("M/d/yyyy" in the United States,
// "dd/MM/yyyy" in the United Kingdom): a two-digit year would leave the century to a guess.
QString dateEntryFormat(const QLocale& locale = QLocale());

// Days after today that the field still accepts.
inline constexpr int kDateEntryMaxDays = 36500;

struct DateEntryCheck
{
    enum State { empty, valid, badFormat, outOfRange };
    State state = empty;
    QDate date;  // for valid and outOfRange
};

// Blank text is empty; otherwise the text must be a date in `format` from `today` to
// kDateEntryMaxDays after it, both inclusive.
DateEntryCheck checkDateEntry(const QString& text, const QString& format, const QDate& today);

// What the field shows for a stored date-time: its calendar date in local time, the day the
// user entered it for.
QString dateEntryText(const DateTime& stored, const QString& format);

// The local midnight of a day, in UTC.
DateTime localMidnightUtc(const QDate& day);

// The disable-on date-time to send: an empty field or the stored value's own day keep the stored
// value as it is (so saving never moves it, in any time zone); another valid day is its local
// midnight in UTC. Call with a check that is empty or valid.
std::optional<DateTime> disableOnToSend(const std::optional<DateTime>& stored,
                                        const DateEntryCheck& check);

}  // namespace sorvan::app
