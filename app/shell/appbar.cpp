/*
 * Builds the caption bar's shared controls. Navigation buttons replace the router's page, a theme
 * toggle is wired both ways to the ThemeNotifier, there is a log-out button, and an options
 * button's menu opens the about dialog. A menu or modal dialog takes the pointer without clearing
 * the hover, so refreshHover re-reads the cursor after each one closes. Which buttons appear
 * reflects the current user at the moment getActionButtons runs.
 */
#include "app/shell/appbar.h"

#include "app/core/api_client/api_client.h"
#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "app/shell/icons.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvan::app {

namespace {

IconButton* navigationButton(const PageContext& context, IconKind icon, const QString& toolTip,
                             const QString& route)
{
    auto* button = new IconButton(icon, toolTip);
    // With no router in the context, the button still shows but clicking it does nothing.
    Router* router = context.router;
    // Every navigation replaces the page, also when it is the page shown.
    QObject::connect(button, &QToolButton::clicked, button, [router, route] {
        if (router) {
            router->replace(route);
        }
    });
    return button;
}

QString themeToolTip(bool isDark)
{
    // Names the mode a click leads to: in dark mode the tip offers "Bright mode".
    return isDark ? QStringLiteral("Bright mode") : QStringLiteral("Dark Mode");
}

IconButton* themeButton(const PageContext& context)
{
    ThemeNotifier* theme = context.theme;
    // Without a notifier, dark is assumed for the tip and the button is wired to nothing.
    auto* button = new IconButton(IconKind::brightness, themeToolTip(!theme || theme->isDark()));
    if (theme) {
        QObject::connect(button, &QToolButton::clicked, theme, &ThemeNotifier::toggleTheme);
        // Keeps the tip and the accessible name in step with toggles made from any button.
        QObject::connect(theme, &ThemeNotifier::changed, button, [button, theme] {
            button->setToolTip(themeToolTip(theme->isDark()));
            button->setAccessibleName(button->toolTip());
        });
    }
    return button;
}

// A menu or a modal dialog takes the pointer without the button seeing it leave, so its hover
// highlight would stay after they close. Ask where the pointer is instead.
void refreshHover(QToolButton* button)
{
    const bool under =
        button->isVisible() && button->rect().contains(button->mapFromGlobal(QCursor::pos()));
    // A repaint is triggered only when the state changes, so calling this for many buttons is
    // cheap.
    if (button->testAttribute(Qt::WA_UnderMouse) != under) {
        button->setAttribute(Qt::WA_UnderMouse, under);
        button->update();
    }
}

bool showsAdministration()
{
    const auto& user = ApiClient::instance().currentUser();
    return !user || user->userType() != brannoc::UserType::standardUser;
}

}  // namespace

QString menuItemsText(MenuItems item)
{
    switch (item) {
        case MenuItems::about:
            return QStringLiteral("MenuItems.about");
    }
    // Reached only for values outside the enum, and gives an empty string.
    return {};
}

QList<QWidget*> getActionButtons(const PageContext& context, QList<QWidget*> actions)
{
    actions << navigationButton(context, IconKind::dataBrowser, QStringLiteral("Data Browser"),
                                QStringLiteral("/browser"));
    actions << themeButton(context);
    if (showsAdministration()) {
        actions << navigationButton(context, IconKind::supervisedUser,
                                    QStringLiteral("User management"),
                                    QStringLiteral("/userManagement"));
        actions << navigationButton(context, IconKind::layers, QStringLiteral("Scppe management"),
                                    QStringLiteral("/scopeManagement"));
        actions << navigationButton(context, IconKind::schema, QStringLiteral("Schema management"),
                                    QStringLiteral("/schemaManagement"));
        // Shown, but there is nothing behind it yet.
        actions << new IconButton(IconKind::statistics, QStringLiteral("Statistics"));
    }
    actions << navigationButton(context, IconKind::person, QStringLiteral("Your Account"),
                                QStringLiteral("/UserAccount"));
    auto* logOut = new IconButton(IconKind::logout, QStringLiteral("Log out"));
    QObject::connect(logOut, &QToolButton::clicked, logOut, [] { ApiClient::instance().logOut(); });
    actions << logOut;
    return actions;
}

QToolButton* optionsButton(const PageContext&, QWidget* parent)
{
    auto* button = new IconButton(IconKind::more, QString(), parent);
    button->setIconSize(18);
    // InstantPopup opens the menu on press instead of after a hold.
    button->setPopupMode(QToolButton::InstantPopup);
    // The style would draw a menu arrow over the glyph.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(button);
    QAction* about = menu->addAction(QStringLiteral("About"));
    // The action carries its enum text as data, though the handler below calls onMenuItemSelected
    // directly.
    about->setData(menuItemsText(MenuItems::about));
    // The dialog's parent is the button's top-level window, so closing it refreshes every tool
    // button in that window.
    QObject::connect(about, &QAction::triggered, button,
                     [button] { onMenuItemSelected(button->window(), MenuItems::about); });
    // Queued: the menu is still on screen while it announces that it hides.
    QObject::connect(menu, &QMenu::aboutToHide, button, [button] {
        // Deferred to the event loop so the hover test runs once the menu has gone and the cursor
        // position reflects what is under it.
        QMetaObject::invokeMethod(
            button, [button] { refreshHover(button); }, Qt::QueuedConnection);
    });
    button->setMenu(menu);
    return button;
}

void onMenuItemSelected(QWidget* parent, MenuItems item)
{
    if (item == MenuItems::about) {
        showAboutDialog(parent);
    }
}

QString releaseNotesAddress()
{
    const QString stored =
        sharedPreferences().value(QStringLiteral("releaseNotesAddress")).toString();
    // A missing setting and an empty one both fall back to the built-in address.
    return stored.isEmpty() ? QStringLiteral("https://brannoc.sorvan.internal/databrowser/releases")
                            : stored;
}

void showAboutDialog(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    // The dialog deletes itself when closed, so no caller keeps or frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    const auto info = SettingsManager::applicationInfo();
    dialog->setWindowTitle(QStringLiteral("About"));

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* top = new QHBoxLayout;
    // With no application info, both labels are left empty.
    auto* name = new QLabel(info ? info->name : QString(), dialog);
    QFont big = name->font();
    big.setPixelSize(22);
    name->setFont(big);
    top->addWidget(name, 1, Qt::AlignTop);
    top->addSpacing(24);
    auto* releases = new QPushButton(QStringLiteral("View Releases"), dialog);
    releases->setObjectName(QStringLiteral("textButton"));
    releases->setCursor(Qt::PointingHandCursor);
    // Not auto-default, so pressing Enter goes to Close rather than opening a browser.
    releases->setAutoDefault(false);
    top->addWidget(releases, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addLayout(top);
    auto* version = new QLabel(info ? info->version : QString(), dialog);
    layout->addWidget(version);
    // Shown when no browser could be started, with the address to open by hand.
    auto* noBrowser = new QLabel(dialog);
    noBrowser->setObjectName(QStringLiteral("noBrowserMessage"));
    noBrowser->setTextFormat(Qt::PlainText);
    noBrowser->setWordWrap(true);
    noBrowser->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noBrowser->hide();
    layout->addSpacing(8);
    layout->addWidget(noBrowser);
    QObject::connect(releases, &QPushButton::clicked, dialog, [dialog, noBrowser] {
        const QString address = releaseNotesAddress();
        // openUrl returns false when no handler could be launched; the dialog then stays open and
        // shows the address as selectable text.
        if (!QDesktopServices::openUrl(QUrl(address))) {
            noBrowser->setText(
                QStringLiteral("No web browser could be started. The release notes are at ") +
                address);
            noBrowser->show();
            // A wrapped label does not grow its window by itself.
            dialog->layout()->activate();
            // heightForWidth gives the height the wrapped text needs at the current width, such as
            // 360; max keeps the dialog from shrinking if it is already taller.
            dialog->resize(dialog->width(),
                           std::max(dialog->height(), dialog->heightForWidth(dialog->width())));
        }
    });
    layout->addSpacing(16);
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("textButton"));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->setMinimumWidth(360);
    // Without a parent there is no window to refresh.
    if (parent) {
        QObject::connect(dialog, &QDialog::finished, parent, [parent] {
            // Every tool button in the window is checked, since any of them may have kept a stale
            // hover while the modal dialog held the pointer.
            for (auto* button : parent->findChildren<QToolButton*>()) {
                refreshHover(button);
            }
        });
    }
    // open() shows the dialog window-modal and returns at once; the rest happens in the connected
    // handlers.
    dialog->open();
}

}  // namespace sorvan::app
