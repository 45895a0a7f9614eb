#include "app/shell/appbar.h"

#include "app/core/api_client/api_client.h"
#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "app/shell/icons.h"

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

namespace sorvan::app {

namespace {

IconButton* navigationButton(const PageContext& context, IconKind icon, const QString& toolTip,
                             const QString& route)
{
    auto* button = new IconButton(icon, toolTip);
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
    return isDark ? QStringLiteral("Bright mode") : QStringLiteral("Dark Mode");
}

IconButton* themeButton(const PageContext& context)
{
    ThemeNotifier* theme = context.theme;
    auto* button = new IconButton(IconKind::brightness, themeToolTip(!theme || theme->isDark()));
    if (theme) {
        QObject::connect(button, &QToolButton::clicked, theme, &ThemeNotifier::toggleTheme);
        QObject::connect(theme, &ThemeNotifier::changed, button, [button, theme] {
            button->setToolTip(themeToolTip(theme->isDark()));
            button->setAccessibleName(button->toolTip());
        });
    }
    return button;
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
    button->setPopupMode(QToolButton::InstantPopup);
    // The style would draw a menu arrow over the glyph.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(button);
    QAction* about = menu->addAction(QStringLiteral("About"));
    about->setData(menuItemsText(MenuItems::about));
    QObject::connect(about, &QAction::triggered, button,
                     [button] { onMenuItemSelected(button->window(), MenuItems::about); });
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
    return stored.isEmpty() ? QStringLiteral("https://brannoc.sorvan.internal/databrowser/releases")
                            : stored;
}

void showAboutDialog(QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    const auto info = SettingsManager::applicationInfo();
    dialog->setWindowTitle(QStringLiteral("About"));

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* top = new QHBoxLayout;
    auto* name = new QLabel(info ? info->name : QString(), dialog);
    QFont big = name->font();
    big.setPixelSize(22);
    name->setFont(big);
    top->addWidget(name, 1, Qt::AlignTop);
    auto* releases = new QPushButton(QStringLiteral("View Releases"), dialog);
    releases->setObjectName(QStringLiteral("textButton"));
    releases->setCursor(Qt::PointingHandCursor);
    QObject::connect(releases, &QPushButton::clicked, dialog,
                     [] { QDesktopServices::openUrl(QUrl(releaseNotesAddress())); });
    top->addWidget(releases, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addLayout(top);
    auto* version = new QLabel(info ? info->version : QString(), dialog);
    layout->addWidget(version);
    layout->addSpacing(16);
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("textButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->setMinimumWidth(360);
    dialog->open();
}

}  // namespace sorvan::app
