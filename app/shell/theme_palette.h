#pragma once

#include "app/core/color_scheme.h"

#include <QPalette>
#include <QString>

class QWidget;

namespace sorvan::app {

class ThemeNotifier;

// The widget palette of a colour scheme.
QPalette paletteOf(const ColorScheme& scheme);
// The application style sheet of a colour scheme: text fields, buttons, menus, tool tips.
QString styleSheetOf(const ColorScheme& scheme);

// Puts the theme's palette and style sheet on the whole application (Fusion style, so the
// palette is what draws). Prints the theme's surface variant, as every theme build does.
void applyTheme(const ThemeNotifier& theme);

// Switches a shown window to the theme: the application's palette, and the style sheet on the
// window alone. A new application style sheet makes Qt restyle every widget once for each of its
// ancestors (most of a second with a few dataset tabs open); the window's own sheet takes
// precedence over the application's for everything in it and restyles each widget once. Popups
// and tool tips take it through their parent; a top-level widget without one keeps the sheet of
// the theme applied last by applyTheme.
void switchTheme(const ThemeNotifier& theme, QWidget& window);

// The scheme last applied to the application; the dark scheme before any.
const ColorScheme& currentColorScheme();

}  // namespace sorvan::app
