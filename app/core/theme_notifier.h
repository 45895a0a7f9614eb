#pragma once

#include <QColor>
#include <QObject>

namespace sorvan::app {

// What a theme is made of. The screens build their palettes from the seed colour and replace the
// generated colours with the fixed ones below.
struct ThemeSpec
{
    bool isDark = true;
    QColor seed;
    QColor surfaceVariant;
    QColor background;
    QColor onInverseSurface;
    QColor appBarBackground;
};

// The light or dark theme of the whole interface.
class ThemeNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ThemeNotifier(bool isDark, QObject* parent = nullptr);

    bool isDark() const { return _isDark; }
    // Flips the theme, stores it and notifies.
    void toggleTheme();
    // Prints "color: " and the surface variant on the console.
    ThemeSpec getTheme() const;

    static ThemeSpec themeFor(bool isDark);

signals:
    void changed();

private:
    bool _isDark;
};

// Flutter-like text of a colour, "Color(0xff31302f)".
QString colorText(const QColor& color);

}  // namespace sorvan::app
