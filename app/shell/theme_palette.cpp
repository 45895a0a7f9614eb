/*
 * Turns a ColorScheme into the two things Qt styles widgets with: a QPalette from paletteOf and a
 * style sheet string from styleSheetOf. Both use the local helpers css, which writes a colour as
 * CSS text, and blend, which mixes two colours linearly. applyTheme forces the Fusion style and
 * puts both on the whole application; switchTheme puts the palette on the application and the
 * sheet on one window only. Both first record the scheme in a function-local static, which
 * currentColorScheme hands to painters such as the caption bar.
 */
#include "app/shell/theme_palette.h"

#include "app/core/theme_notifier.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace sorvan::app {

namespace {

QString css(const QColor& c)
{
    // Opaque colours come out as "#rrggbb". Any other alpha comes out as "rgba(r,g,b,a)" with all
    // four channels as 0–255 integers, so a colour given alpha 0.38 prints an integer alpha near
    // 97, not 0.38.
    return c.alpha() == 255 ? c.name(QColor::HexRgb)
                            : QStringLiteral("rgba(%1,%2,%3,%4)")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(c.alpha());
}

QColor blend(const QColor& base, const QColor& over, double amount)
{
    // Linear interpolation per channel in floating point: amount 0 gives base, 1 gives over. For
    // example, red 0.2 blended towards 0.6 at 0.15 gives 0.2 + 0.4 × 0.15 = 0.26. The result is
    // always opaque, because fromRgbF gets no alpha and both inputs' alpha is dropped.
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount);
}

ColorScheme& applied()
{
    // Built on first use, from the scheme of ThemeNotifier::themeFor(true), so currentColorScheme
    // has a value even before applyTheme or switchTheme has run. Both of them overwrite it by
    // assignment; the object itself lives for the whole program.
    static ColorScheme scheme = colorSchemeOf(ThemeNotifier::themeFor(true));
    return scheme;
}

}  // namespace

QPalette paletteOf(const ColorScheme& c)
{
    QPalette p;
    // Active and Inactive get identical colours, so a window that loses focus keeps its look.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, c.background);
        p.setColor(group, QPalette::WindowText, c.onBackground);
        p.setColor(group, QPalette::Base, c.surface);
        // AlternateBase, which item views use for alternating rows, is the midpoint of surface and
        // surfaceVariant.
        p.setColor(group, QPalette::AlternateBase, blend(c.surface, c.surfaceVariant, 0.5));
        p.setColor(group, QPalette::Text, c.onSurface);
        p.setColor(group, QPalette::PlaceholderText, c.onSurfaceVariant);
        p.setColor(group, QPalette::Button, c.surfaceVariant);
        p.setColor(group, QPalette::ButtonText, c.onSurface);
        p.setColor(group, QPalette::BrightText, c.error);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::ToolTipBase, c.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, c.onInverseSurface);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::LinkVisited, c.tertiary);
        // Light and Midlight move surfaceVariant towards onSurface by 15% and 8%. The bevel roles
        // that Fusion draws with therefore stay close to the button colour in light and dark
        // schemes alike.
        p.setColor(group, QPalette::Light, blend(c.surfaceVariant, c.onSurface, 0.15));
        p.setColor(group, QPalette::Midlight, blend(c.surfaceVariant, c.onSurface, 0.08));
        p.setColor(group, QPalette::Mid, c.outlineVariant);
        p.setColor(group, QPalette::Dark, c.outline);
        p.setColor(group, QPalette::Shadow, c.shadow);
    }
    // Only three text roles and three background roles are set for the Disabled group. Its other
    // roles, Highlight and Link among them, keep whatever the default-constructed palette holds.
    // Disabled text is onSurface at 38% alpha, so it fades against whichever background it is
    // drawn on.
    QColor disabled = c.onSurface;
    disabled.setAlphaF(0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    p.setColor(QPalette::Disabled, QPalette::Window, c.background);
    p.setColor(QPalette::Disabled, QPalette::Base, c.surface);
    p.setColor(QPalette::Disabled, QPalette::Button, c.surfaceVariant);
    return p;
}

QString styleSheetOf(const ColorScheme& c)
{
    // Hover and pressed overlays are onSurface at 8% and 12% alpha, laid over the widget's own
    // background rather than replacing it.
    QColor hover = c.onSurface;
    hover.setAlphaF(0.08);
    QColor pressed = c.onSurface;
    pressed.setAlphaF(0.12);
    // The raised button of the login form: a surface tinted towards the primary colour.
    const QColor raised = blend(c.surface, c.primary, c.isDark ? 0.14 : 0.07);
    // The hover tint is one step further towards primary than the resting tint: 0.2 against 0.14
    // in dark schemes, 0.12 against 0.07 in light ones. The :pressed rule below reuses this
    // colour.
    const QColor raisedHover = blend(c.surface, c.primary, c.isDark ? 0.2 : 0.12);
    QString s;
    // The sheet is built block by block. Each QStringLiteral is filled by arg with CSS colour
    // texts, and a placeholder that appears twice in a block, such as %3, gets the same colour
    // both times.
    s += QStringLiteral(
             "QToolTip { color: %1; background-color: %2; border: none; padding: 4px 8px;"
             " border-radius: 4px; }\n")
             .arg(css(c.onInverseSurface), css(c.inverseSurface));
    // Text fields show only an underline: onSurfaceVariant at rest, 2px primary when focused, 2px
    // error while the dynamic property invalid is "true". Qt applies property selectors only when
    // the widget is polished, so changing the property alone does not restyle the field.
    s += QStringLiteral(
             "QLineEdit { color: %1; background: transparent; border: none;"
             " border-bottom: 1px solid %2; padding: 6px 2px; font-size: 16px;"
             " selection-background-color: %3; selection-color: %4; }\n"
             "QLineEdit:focus { border-bottom: 2px solid %3; }\n"
             "QLineEdit[invalid=\"true\"] { border-bottom: 2px solid %5; }\n")
             .arg(css(c.onSurface), css(c.onSurfaceVariant), css(c.primary), css(c.onPrimary),
                  css(c.error));
    // These rules match objectName, so only QPushButtons named raisedButton get them. The 2px
    // transparent border takes up the same room as the focus border, so the button does not change
    // size when focus colours it.
    s += QStringLiteral(
             "QPushButton#raisedButton { color: %1; background-color: %2;"
             " border: 2px solid transparent;"
             " border-radius: 20px; min-height: 36px; font-size: 14px;"
             " font-weight: 500; }\n"
             "QPushButton#raisedButton:hover { background-color: %3; }\n"
             "QPushButton#raisedButton:pressed { background-color: %3; }\n"
             "QPushButton#raisedButton:focus { border-color: %1; outline: none; }\n")
             .arg(css(c.primary), css(raised), css(raisedHover));
    // Menus sit on a surface tinted 6% towards primary, with the selected item 10% towards
    // onSurface.
    s += QStringLiteral(
             "QMenu { background-color: %1; color: %2; border: 1px solid %3;"
             " padding: 4px 0; }\n"
             "QMenu::item { padding: 8px 24px; }\n"
             "QMenu::item:selected { background-color: %4; }\n")
             .arg(css(blend(c.surface, c.primary, 0.06)), css(c.onSurface), css(c.outlineVariant),
                  css(blend(c.surface, c.onSurface, 0.1)));
    // Dialogs are tinted towards primary like the raised button, but less: 0.11 in dark schemes,
    // 0.05 in light ones.
    s += QStringLiteral(
             "QDialog { background-color: %1; }\n"
             "QPushButton#textButton { color: %2; background: transparent;"
             " border: 2px solid transparent; border-radius: 14px; padding: 6px 10px;"
             " font-weight: 500; }\n"
             "QPushButton#textButton:hover { background-color: %3; }\n"
             "QPushButton#textButton:focus { border-color: %2; outline: none; }\n")
             .arg(css(blend(c.surface, c.primary, c.isDark ? 0.11 : 0.05)), css(c.primary),
                  css(hover));
    // Error labels are matched by a dynamic property, role, rather than by objectName, so any
    // QLabel can take this colour.
    s += QStringLiteral("QLabel[role=\"fieldError\"] { color: %1; }\n").arg(css(c.error));
    s += QStringLiteral("QCheckBox { color: %1; spacing: 8px; }\n").arg(css(c.onSurface));
    // These rules reach every QToolButton under the sheet. The caption bar's close button
    // overrides :hover and :pressed with its own sheet.
    s += QStringLiteral(
             "QToolButton { border: none; background: transparent; }\n"
             "QToolButton:hover { background-color: %1; }\n"
             "QToolButton:pressed { background-color: %2; }\n")
             .arg(css(hover), css(pressed));
    // The JSON file panel: its search field, result counter, text buttons and error text.
    QColor disabled = c.onSurface;
    // The disabled colour here is onSurface at 38% alpha, the same value the palette's Disabled
    // group uses, so disabled panel buttons match disabled text elsewhere.
    disabled.setAlphaF(0.38);
    s += QStringLiteral(
             "QLineEdit#jsonSearchField { color: %1; background: transparent; border: none;"
             " padding: 0px; font-size: 14px; selection-background-color: %2;"
             " selection-color: %3; }\n"
             "QLabel#jsonSearchCounter { color: %1; font-size: 14px; }\n"
             "QPushButton#jsonTextButton { color: %2; background: transparent; border: none;"
             " border-radius: 14px; padding: 6px 10px; font-size: 13px; font-weight: 500; }\n"
             "QPushButton#jsonTextButton:hover { background-color: %4; }\n"
             "QPushButton#jsonTextButton:disabled { color: %5; }\n"
             "QLabel#jsonPanelError { color: %6; font-size: 14px; }\n")
             .arg(css(c.onSurface), css(c.primary), css(c.onPrimary), css(hover), css(disabled),
                  css(c.error));
    // The blocks are joined in a fixed order, and rules of equal specificity later in a sheet win.
    // The #jsonSearchField rules therefore take precedence over the earlier plain QLineEdit block
    // for properties they both set.
    return s;
}

void applyTheme(const ThemeNotifier& theme)
{
    // The scheme is worked out once and shared by the stored copy, the palette and the sheet, so
    // all three agree.
    const ColorScheme scheme = colorSchemeOf(theme.getTheme());
    // The scheme is recorded before the application check below. currentColorScheme is therefore
    // up to date even when there is no QApplication, in which case nothing else is set.
    applied() = scheme;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    // Setting a style replaces the style of every widget, so it is only done when the current
    // style does not already report "fusion".
    if (app->style()->name() != QStringLiteral("fusion")) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    // The palette is set before the sheet, so the sheet is applied against the new palette.
    QApplication::setPalette(paletteOf(scheme));
    app->setStyleSheet(styleSheetOf(scheme));
}

void switchTheme(const ThemeNotifier& theme, QWidget& window)
{
    const ColorScheme scheme = colorSchemeOf(theme.getTheme());
    // Unlike applyTheme, this does not check for a QApplication or change the style. It relies on
    // applyTheme having set up Fusion and the application sheet before.
    applied() = scheme;
    // The palette first: the sheet's rules are made anew against it.
    QApplication::setPalette(paletteOf(scheme));
    // Widgets outside this window, such as other top-level windows without a parent in it, keep
    // the application sheet from the last applyTheme.
    window.setStyleSheet(styleSheetOf(scheme));
}

const ColorScheme& currentColorScheme()
{
    // The reference stays valid for the whole program, but its contents change on every applyTheme
    // and switchTheme. Callers that copy fields out of it must read them again after a theme
    // change.
    return applied();
}

}  // namespace sorvan::app
