#pragma once

#include "app/shell/router.h"

#include <QList>
#include <QString>

class QToolButton;
class QWidget;

namespace sorvan::app {

// The entries of the caption bar's options menu.
enum class MenuItems { about };
// "MenuItems.about".
QString menuItemsText(MenuItems item);

// The page's own buttons followed by the shared ones: "Data Browser", the theme toggle, the
// three management pages and "Statistics" (hidden only for a known standard user), "Your
// Account" and "Log out". The role rule reads the current user now.
QList<QWidget*> getActionButtons(const PageContext& context, QList<QWidget*> actions = {});

// The options menu button with its one entry, "About".
QToolButton* optionsButton(const PageContext& context, QWidget* parent = nullptr);

// Runs the options menu's choice.
void onMenuItemSelected(QWidget* parent, MenuItems item);

// The about dialog: the application's name and version and a "View Releases" button.
void showAboutDialog(QWidget* parent);

// Address of the release notes; the setting "releaseNotesAddress" or the built-in default.
QString releaseNotesAddress();

}  // namespace sorvan::app
