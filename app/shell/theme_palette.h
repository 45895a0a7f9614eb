#pragma once

#include "app/core/color_scheme.h"

#include <QPalette>
#include <QString>

namespace sorvan::app {

class ThemeNotifier;

// The widget palette of a colour scheme.
QPalette paletteOf(const ColorScheme& scheme);
// The application style sheet of a colour scheme: text fields, buttons, menus, tool tips.
QString styleSheetOf(const ColorScheme& scheme);

// Puts the theme's palette and style sheet on the whole application (Fusion style, so the
// palette is what draws). Prints the theme's surface variant, as every theme build does.
void applyTheme(const ThemeNotifier& theme);

// The scheme last applied to the application; the dark scheme before any.
const ColorScheme& currentColorScheme();

}  // namespace sorvan::app
