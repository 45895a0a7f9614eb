#pragma once

#include "app/shell/router.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace sorvan::app {

class IconButton;

// The drag area of the caption bar: application icon and title. Dragging moves the window, a
// double click maximises or restores it. The system move starts only once the pointer has moved
// past the drag distance: a window manager that takes the pointer at the press would swallow the
// second click of a double click.
class CaptionDragArea : public QWidget
{
    Q_OBJECT
public:
    explicit CaptionDragArea(const std::optional<QString>& title, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return _title; }

signals:
    // The window manager was asked to move the window.
    void systemMoveStarted();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* _title = nullptr;
    std::optional<QPointF> _pressedAt;  // global position of a left press that may become a move
};

// The caption bar every page draws at its top (the main window has no system frame): icon and
// title on a drag area, the page's and the shared buttons, the options menu and the window
// buttons, which follow the window's state.
class WindowTopBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    WindowTopBar(const PageContext& context, std::optional<QString> title, QList<QWidget*> actions,
                 QWidget* parent = nullptr);

    const std::optional<QString>& title() const { return _titleText; }
    const QList<QWidget*>& actions() const { return _actions; }
    QToolButton* optionsMenuButton() const { return _options; }
    IconButton* minimizeButton() const { return _minimize; }
    IconButton* maximizeButton() const { return _maximize; }
    IconButton* closeButton() const { return _close; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followWindow();
    void updateWindowButtons();

    std::optional<QString> _titleText;
    QList<QWidget*> _actions;
    QToolButton* _options = nullptr;
    IconButton* _minimize = nullptr;
    IconButton* _maximize = nullptr;
    IconButton* _close = nullptr;
    QPointer<QWidget> _followed;
};

// The caption bar of a page with a title and the page's own buttons before the shared ones.
WindowTopBar* buildWindowTopBarWithActions(const PageContext& context, const QString& title,
                                           QList<QWidget*> additionalActions = {});
// The caption bar without title and page buttons (the login page).
WindowTopBar* buildWindowTopBar(const PageContext& context);

// Window requests of the caption bar, on the top-level window of `widget`.
void toggleMaximized(QWidget* widget);
void toggleMinimized(QWidget* widget);

}  // namespace sorvan::app
