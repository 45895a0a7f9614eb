#pragma once

#include <functional>

#include <QMenu>
#include <QPointer>

namespace sorvan::plot {

// A context menu whose entries may leave it open when chosen (the plot's copy entries).
class ContextMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ContextMenu(QWidget* parent = nullptr);

    QAction* addEntry(const QString& text, std::function<void()> onChosen, bool keepsOpen = false);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool triggerKeepingOpen(QAction* action);
};

// Shows one context menu and removes it. Across the whole program at most one menu shown
// through any controller is open: showing one closes the one that is open, whoever showed it.
// Destroying the controller closes its menu.
class ContextMenuController : public QObject
{
    Q_OBJECT

public:
    explicit ContextMenuController(QObject* parent = nullptr);
    ~ContextMenuController() override;

    // Takes the menu (deleted once hidden) and pops it up at a global position.
    void show(QMenu* menu, QPoint globalPosition);
    // Closes this controller's menu when it is open.
    void remove();
    bool isShown() const;
    QMenu* menu() const { return _menu; }

    // The menu open in the program, if any, and closing it.
    static QMenu* openMenu();
    static void removeAny();

private:
    QPointer<QMenu> _menu;
};

}  // namespace sorvan::plot
