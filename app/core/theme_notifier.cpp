/*
 * Holds the dark or light flag, flips and stores it on request, and signals listeners. themeFor
 * builds a fixed colour set from the flag alone, and getTheme builds it for the current flag and
 * traces it.
 */
#include "app/core/theme_notifier.h"

#include "app/core/console.h"
#include "app/core/settings_manager.h"

namespace sorvan::app {

ThemeNotifier::ThemeNotifier(bool isDark, QObject* parent) : QObject(parent), _isDark(isDark) {}

void ThemeNotifier::toggleTheme()
{
    _isDark = !_isDark;
    // Stored before the signal, so listeners that read the settings already see the new value.
    SettingsManager::setIsDarkMode(_isDark);
    emit changed();
}

ThemeSpec ThemeNotifier::themeFor(bool isDark)
{
    ThemeSpec t;
    t.isDark = isDark;
    t.seed = QColor::fromRgba(0xFF6750A4);
    t.surfaceVariant = QColor::fromRgba(isDark ? 0xFF31302F : 0xFFF3F2F1);
    t.background = t.surfaceVariant;
    t.onInverseSurface = QColor::fromRgba(isDark ? 0xFF181818 : 0xFFFFFFFF);
    t.appBarBackground = t.surfaceVariant;
    return t;
}

ThemeSpec ThemeNotifier::getTheme() const
{
    ThemeSpec t = themeFor(_isDark);
    consoleTrace(QStringLiteral("color: ") + colorText(t.surfaceVariant));
    return t;
}

QString colorText(const QColor& color)
{
    // Zero-padded to eight lowercase hex digits of the ARGB value, so fully transparent black
    // gives "Color(0x00000000)".
    return QStringLiteral("Color(0x%1)").arg(color.rgba(), 8, 16, QLatin1Char('0'));
}

}  // namespace sorvan::app
