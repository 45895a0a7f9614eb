/*
 * ContextMenu triggers the entries flagged to stay open itself, on mouse release or on Return,
 * Enter or Space, and accepts the event so that QMenu never sees it and does not close.
 * ContextMenuController holds the menu it showed. A file-level QPointer holds the last menu shown
 * through any controller, so showing a new menu first closes that one.
 */
#include "plotting/widgets/plots/gestures/context_menu_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace sorvan::plot {

namespace {

// The name of the dynamic property that each entry carries, set by addEntry and read by
// triggerKeepingOpen.
const char* const kKeepsOpen = "sorvanKeepsMenuOpen";

QPointer<QMenu>& openOne()
{
    // A function-local static shared by all controllers; the QPointer becomes null by itself once
    // the menu is deleted.
    static QPointer<QMenu> menu;
    return menu;
}

}  // namespace

ContextMenu::ContextMenu(QWidget* parent) : QMenu(parent) {}

QAction* ContextMenu::addEntry(const QString& text, std::function<void()> onChosen, bool keepsOpen)
{
    QAction* action = addAction(text);
    action->setProperty(kKeepsOpen, keepsOpen);
    connect(action, &QAction::triggered, this, [fn = std::move(onChosen)] {
        if (fn) {
            fn();
        }
    });
    return action;
}

bool ContextMenu::triggerKeepingOpen(QAction* action)
{
    if (action == nullptr || !action->isEnabled() || !action->property(kKeepsOpen).toBool()) {
        return false;
    }
    action->trigger();
    return true;
}

void ContextMenu::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the menu, or over an entry that closes, is left to QMenu.
    if (rect().contains(event->position().toPoint()) &&
        triggerKeepingOpen(actionAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

void ContextMenu::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        triggerKeepingOpen(activeAction())) {
        event->accept();
        return;
    }
    QMenu::keyPressEvent(event);
}

ContextMenuController::ContextMenuController(QObject* parent) : QObject(parent) {}

ContextMenuController::~ContextMenuController()
{
    remove();
}

void ContextMenuController::show(QMenu* menu, QPoint globalPosition)
{
    removeAny();
    remove();
    _menu = menu;
    openOne() = menu;
    // Popups hide rather than close when the user clicks elsewhere.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(globalPosition);
}

void ContextMenuController::remove()
{
    if (_menu) {
        QMenu* menu = _menu;
        // Cleared before close, so that isShown and menu() no longer report it while it hides.
        _menu.clear();
        menu->close();
    }
}

bool ContextMenuController::isShown() const
{
    return _menu && _menu->isVisible();
}

QMenu* ContextMenuController::openMenu()
{
    QMenu* menu = openOne();
    // A menu that is hidden but not yet deleted is not reported.
    return menu != nullptr && menu->isVisible() ? menu : nullptr;
}

void ContextMenuController::removeAny()
{
    if (QMenu* menu = openOne()) {
        openOne().clear();
        menu->close();
    }
}

}  // namespace sorvan::plot
