/*
 * Builds the header text from the collection time converted to local time: the weekday name in the
 * default locale, then the time in 24-hour form.
 */
#include "app/core/browser_combo/plots_panel_texts.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace sorvan::app {

QString collectedHeaderText(const DateTime& collected)
{
    const DateTimeFields f = collected.toLocal().fields();
    const QLocale locale;
    return locale.toString(QDate(f.year, f.month, f.day), QStringLiteral("ddd, dd-MM-yy")) +
           QStringLiteral(" - ") +
           QTime(f.hour, f.minute, f.second).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace sorvan::app
