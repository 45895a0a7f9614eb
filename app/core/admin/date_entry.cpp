/*
 * Parses, checks and displays the user dialog's disable-on date, converting between stored
 * date-times and local calendar days; localDateOf and localMidnightUtc are the two directions of
 * that conversion.
 */
#include "app/core/admin/date_entry.h"

#include <QRegularExpression>

namespace sorvan::app {

namespace {

QDate localDateOf(const DateTime& value)
{
    const DateTimeFields f = value.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

}  // namespace

QString dateEntryFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Widens a lone "yy" to "yyyy", while the lookarounds leave an existing "yyyy" alone: "M/d/yy"
    // becomes "M/d/yyyy".
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(shortYear, QStringLiteral("yyyy"));
    return format;
}

DateEntryCheck checkDateEntry(const QString& text, const QString& format, const QDate& today)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return {DateEntryCheck::empty, QDate()};
    }
    const QDate date = QDate::fromString(trimmed, format);
    if (!date.isValid()) {
        return {DateEntryCheck::badFormat, QDate()};
    }
    // Both ends are inclusive; an out-of-range date is still returned together with its state.
    if (date < today || date > today.addDays(kDateEntryMaxDays)) {
        return {DateEntryCheck::outOfRange, date};
    }
    return {DateEntryCheck::valid, date};
}

QString dateEntryText(const DateTime& stored, const QString& format)
{
    return localDateOf(stored).toString(format);
}

DateTime localMidnightUtc(const QDate& day)
{
    return DateTime::local(day.year(), day.month(), day.day()).toUtc();
}

std::optional<DateTime> disableOnToSend(const std::optional<DateTime>& stored,
                                        const DateEntryCheck& check)
{
    if (check.state != DateEntryCheck::valid) {
        return stored;
    }
    // Comparing local days rather than instants keeps a stored time of day other than midnight
    // when the user left the day unchanged.
    if (stored && localDateOf(*stored) == check.date) {
        return stored;
    }
    return localMidnightUtc(check.date);
}

}  // namespace sorvan::app
