/*
 * Builds the text styles and colours of the JSON tree from the app's colour scheme, and hashes
 * styles and themes with qHashMulti so that equal values give equal hashes.
 */
#include "app/browser/json_tree/data_explorer_theme.h"

#include "app/core/color_scheme.h"

namespace sorvan::app {

size_t qHash(const TextStyle& style, size_t seed)
{
    // Whether the background is set is hashed along with its rgba value.
    return qHashMulti(seed, style.font, style.color.rgba(), style.background.rgba(),
                      style.background.isValid(), style.underline);
}

size_t qHash(const DataExplorerTheme& t, size_t seed)
{
    // The style fields hash through the TextStyle overload above.
    return qHashMulti(seed, t.containerKeyStyle, t.leafKeyStyle, t.valueStyle, t.keyMatchStyle,
                      t.focusedKeyMatchStyle, t.valueMatchStyle, t.focusedValueMatchStyle,
                      t.guideColor.rgba(), t.hoverColor.rgba(), t.indentStep, t.leafIndentFactor);
}

QFont jsonTreeFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Inconsolata"));
    // The monospace hint lets Qt pick another fixed-width family when the named one is missing.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

DataExplorerTheme jsonPanelTheme(const ColorScheme& scheme)
{
    auto style = [](bool bold, QColor color, QColor background = QColor()) {
        // Every style is 14 pixels and not underlined; leaving out the background gives an invalid
        // QColor.
        return TextStyle{jsonTreeFont(14, bold), color, background, false};
    };
    auto withAlpha = [](QColor c, double alpha) {
        c.setAlphaF(alpha);
        return c;
    };
    const QColor body = scheme.onSurface;
    const QColor black = QColor::fromRgba(0xFF000000);
    const QColor match = QColor::fromRgba(0xFFFFEDAD);
    const QColor focused = QColor::fromRgba(0xFFF29D0B);
    DataExplorerTheme t;
    t.containerKeyStyle = style(true, body);
    t.leafKeyStyle = style(true, withAlpha(body, 0.7));
    // The value colour depends on whether the scheme is dark.
    t.valueStyle = style(false, QColor::fromRgba(scheme.isDark ? 0xFFFFAB40 : 0xFFA35200));
    t.keyMatchStyle = style(true, black, match);
    t.focusedKeyMatchStyle = style(true, black, focused);
    t.valueMatchStyle = style(true, QColor::fromRgba(0xFFCA442C), match);
    t.focusedValueMatchStyle = style(true, black, focused);
    t.guideColor = withAlpha(body, 0.5);
    // An invalid onInverseSurface falls back to the scheme's surface colour.
    t.hoverColor = scheme.onInverseSurface.isValid() ? scheme.onInverseSurface : scheme.surface;
    return t;
}

}  // namespace sorvan::app
