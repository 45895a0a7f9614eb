/*
 * Provides a frameless, translucent top-level window that offers its own edges for resizing. The
 * constructor makes the window an event filter for the whole application, so mouse moves and
 * presses in any of its widgets pass through eventFilter. There, edgesAt maps the pointer to the
 * edges it lies on, the cursor changes to match, and a left press on an edge hands the drag to the
 * platform's system resize. prepare restores a window that is not in its normal state and centres
 * it with centredIn.
 */
#include "app/shell/main_window.h"

#include "app/shell/icons.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace sorvan::app {

namespace {
// Width in pixels of the band inside each side that counts as that edge; a corner is where two
// bands meet.
constexpr int kResizeBorder = 5;
}

QRect centredIn(const QRect& area, const QSize& size)
{
    // The size is clamped to the area first, so a window larger than the screen fits it; 1280x800
    // in a 1920x1040 area lands at area.x + 320, area.y + 120.
    const QSize s = size.boundedTo(area.size());
    return QRect(area.x() + (area.width() - s.width()) / 2,
                 area.y() + (area.height() - s.height()) / 2, s.width(), s.height());
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowTitle(QStringLiteral("Sorvan"));
    setWindowIcon(applicationIcon());
    setMinimumSize(640, 400);
    resize(1280, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Filtering the whole application is needed because child widgets cover the edges and would
    // otherwise get the mouse events.
    qApp->installEventFilter(this);
}

void MainWindow::setContent(QWidget* content)
{
    layout()->addWidget(content);
}

void MainWindow::prepare()
{
    // Centring needs the normal geometry; hide keeps the restored window out of sight until the
    // caller shows it.
    if (isFullScreen() || isMaximized() || isMinimized()) {
        showNormal();
        hide();
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QRect target = centredIn(area, size());
        resize(target.size());
        move(target.topLeft());
    }
}

Qt::Edges MainWindow::edgesAt(const QPoint& globalPos) const
{
    if (isMaximized() || isFullScreen()) {
        return {};
    }
    const QPoint p = mapFromGlobal(globalPos);
    Qt::Edges edges;
    if (p.x() < kResizeBorder) {
        edges |= Qt::LeftEdge;
    }
    // With width 1280, columns 1275 to 1279 are the right edge, matching columns 0 to 4 on the
    // left.
    if (p.x() >= width() - kResizeBorder) {
        edges |= Qt::RightEdge;
    }
    if (p.y() < kResizeBorder) {
        edges |= Qt::TopEdge;
    }
    if (p.y() >= height() - kResizeBorder) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Without a system frame the edges are ours to offer for resizing.
    const auto type = event->type();
    // The filter also sees every other window, so only widgets whose top-level window is this one
    // count.
    if ((type == QEvent::MouseMove || type == QEvent::MouseButtonPress) &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(mouse->globalPosition().toPoint());
        if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
            // Diagonal pairs take the diagonal cursors; a single side takes a horizontal or
            // vertical arrow.
            if (edges == (Qt::LeftEdge | Qt::TopEdge) ||
                edges == (Qt::RightEdge | Qt::BottomEdge)) {
                setCursor(Qt::SizeFDiagCursor);
            } else if (edges == (Qt::RightEdge | Qt::TopEdge) ||
                       edges == (Qt::LeftEdge | Qt::BottomEdge)) {
                setCursor(Qt::SizeBDiagCursor);
            } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
                setCursor(Qt::SizeHorCursor);
            } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
                setCursor(Qt::SizeVerCursor);
            } else {
                unsetCursor();
            }
        } else if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges &&
                   windowHandle()) {
            // The press is consumed only when the platform accepted the resize; otherwise it
            // reaches the widget under the pointer.
            if (windowHandle()->startSystemResize(edges)) {
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace sorvan::app
