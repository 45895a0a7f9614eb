/*
 * Builds the caption bar drawn at the top of a window that has no system frame. WindowTopBar lays
 * out a CaptionDragArea holding the icon and optional title, the page's action widgets, the
 * options button and three window buttons. CaptionDragArea turns a left drag into a move by the
 * window manager, and a left double click into maximise or restore. WindowTopBar watches its
 * top-level window through an event filter, attached again on ParentChange and Show, so the
 * maximise button's icon and tooltip follow WindowStateChange. The background comes from
 * currentColorScheme, so it follows the theme applied last.
 */
#include "app/shell/window_top_bar.h"

#include "app/shell/appbar.h"
#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace sorvan::app {

namespace {

constexpr int kWindowButtonWidth = 46;

IconButton* windowButton(IconKind kind, const QString& toolTip, QWidget* parent)
{
    auto* button = new IconButton(kind, toolTip, parent);
    // Each window button is 46 × 32, kWindowButtonWidth by the bar's height.
    button->setFixedSize(kWindowButtonWidth, WindowTopBar::kHeight);
    button->setIconSize(24);
    // NoFocus keeps the window buttons out of the tab order and stops a click from taking keyboard
    // focus away from the page.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

void toggleMaximized(QWidget* widget)
{
    // Both toggles act on widget->window(), the top-level window, so any widget inside it can be
    // passed. A minimised or maximised window goes back to normal with showNormal.
    QWidget* window = widget->window();
    if (window->isMaximized()) {
        window->showNormal();
    } else {
        window->showMaximized();
    }
}

void toggleMinimized(QWidget* widget)
{
    QWidget* window = widget->window();
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->showMinimized();
    }
}

CaptionDragArea::CaptionDragArea(const std::optional<QString>& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 0, 0);
    layout->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(18, 18);
    // The pixmap is scaled to 18 × devicePixelRatio physical pixels to stay sharp on high-density
    // screens. At ratio 2 it is 36 × 36 inside the 18 × 18 label. The ratio is read once, at
    // construction.
    icon->setPixmap(QPixmap(QStringLiteral(":/assets/sorvan.png"))
                        .scaled(18 * devicePixelRatio(), 18 * devicePixelRatio(),
                                Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setScaledContents(true);
    layout->addWidget(icon);
    layout->addSpacing(8);
    // Without a title there is no label, and titleLabel() returns nullptr.
    if (title) {
        _title = new QLabel(*title, this);
        _title->setObjectName(QStringLiteral("pageTitle"));
        QFont f = _title->font();
        f.setPixelSize(14);
        _title->setFont(f);
        layout->addWidget(_title);
    }
    layout->addStretch(1);
}

void CaptionDragArea::mousePressEvent(QMouseEvent* event)
{
    // Only a left press outside full screen is recorded as a possible move. Any other press goes
    // to QWidget's default handling.
    if (event->button() == Qt::LeftButton && !window()->isFullScreen()) {
        _pressedAt = event->globalPosition();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CaptionDragArea::mouseMoveEvent(QMouseEvent* event)
{
    // A move with no recorded press, or with the left button no longer held, clears the state. A
    // later move cannot then start a drag from a stale point.
    if (!_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        _pressedAt.reset();
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF moved = event->globalPosition() - *_pressedAt;
    // The distance is a Manhattan length: a move of (6, 5) counts as 11, and is compared with the
    // platform's drag distance.
    if (moved.manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    // The window manager has the pointer from here on; no release reaches us.
    _pressedAt.reset();
    QWidget* win = window();
    // windowHandle is null until the window has a native window behind it. In that case nothing is
    // moved and no signal is sent.
    if (!win->isFullScreen() && win->windowHandle()) {
        win->windowHandle()->startSystemMove();
        emit systemMoveStarted();
    }
    event->accept();
}

void CaptionDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    _pressedAt.reset();
    QWidget::mouseReleaseEvent(event);
}

void CaptionDragArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Clearing the press here stops the double click's own press from starting a move on the
        // next mouse motion.
        _pressedAt.reset();
        toggleMaximized(this);
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

WindowTopBar::WindowTopBar(const PageContext& context, std::optional<QString> title,
                           QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent), _titleText(std::move(title)), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("windowTopBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* drag = new CaptionDragArea(_titleText, this);
    drag->setObjectName(QStringLiteral("captionDragArea"));
    layout->addWidget(drag, 1);
    for (QWidget* action : _actions) {
        action->setParent(this);
        layout->addWidget(action);
    }
    _options = optionsButton(context, this);
    layout->addWidget(_options);
    layout->addSpacing(2);
    _minimize = windowButton(IconKind::minimize, QStringLiteral("Minimize"), this);
    _maximize = windowButton(IconKind::maximize, QStringLiteral("Maximize"), this);
    _close = windowButton(IconKind::close, QStringLiteral("Close"), this);
    _close->setObjectName(QStringLiteral("closeWindowButton"));
    // The usual red of a close button under the pointer.
    _close->setStyleSheet(
        QStringLiteral("QToolButton:hover { background-color: #c42b1c; }"
                       "QToolButton:pressed { background-color: #b22a1b; }"));
    layout->addWidget(_minimize);
    layout->addWidget(_maximize);
    layout->addWidget(_close);
    // Each lambda uses this both as its capture and as the connection's context object, so the
    // connections go away with the bar.
    connect(_minimize, &QToolButton::clicked, this, [this] { toggleMinimized(this); });
    connect(_maximize, &QToolButton::clicked, this, [this] { toggleMaximized(this); });
    connect(_close, &QToolButton::clicked, this, [this] { window()->close(); });
    updateWindowButtons();
}

bool WindowTopBar::event(QEvent* event)
{
    // The bar can be built before it is placed in its window. ParentChange and Show are the points
    // where window() may have become a different widget.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        followWindow();
    }
    return QWidget::event(event);
}

void WindowTopBar::followWindow()
{
    QWidget* win = window();
    // _followed is a QPointer, so a watched window that has been destroyed reads as null and no
    // filter is removed from it.
    if (_followed == win) {
        return;
    }
    if (_followed) {
        _followed->removeEventFilter(this);
    }
    _followed = win;
    // A bar that is its own top-level window installs no filter on itself.
    if (win != this) {
        win->installEventFilter(this);
    }
    updateWindowButtons();
}

bool WindowTopBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _followed && event->type() == QEvent::WindowStateChange) {
        updateWindowButtons();
    }
    // The filter only watches; returning the base result lets the event reach the window as usual.
    return QWidget::eventFilter(watched, event);
}

void WindowTopBar::updateWindowButtons()
{
    // The state is read from window() itself, so the buttons are right even before any
    // WindowStateChange arrives.
    const bool maximized = window()->isMaximized();
    _maximize->setKind(maximized ? IconKind::restore : IconKind::maximize);
    _maximize->setToolTip(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
}

void WindowTopBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme& c = currentColorScheme();
    // If the scheme has no valid surfaceVariant, the bar falls back to the surface colour.
    p.fillRect(rect(), c.surfaceVariant.isValid() ? c.surfaceVariant : c.surface);
}

WindowTopBar* buildWindowTopBarWithActions(const PageContext& context, const QString& title,
                                           QList<QWidget*> additionalActions)
{
    // The page's own buttons go to getActionButtons, which returns the full list the bar shows.
    return new WindowTopBar(context, title,
                            getActionButtons(context, std::move(additionalActions)));
}

WindowTopBar* buildWindowTopBar(const PageContext& context)
{
    // No title, so the drag area shows only the icon.
    return new WindowTopBar(context, std::nullopt, getActionButtons(context));
}

}  // namespace sorvan::app
