/*
 * Builds the simple page shells and the progress spinner. EmptyPage stacks a caption bar with
 * actions over a stretching body that callers fill later. BarePage puts only a plain top bar above
 * a content widget, which it centres both ways. Spinner is a fixed-size widget. It redraws a
 * rotating arc from a timer that runs only between its show and hide events.
 */
#include "app/shell/empty_page.h"

#include "app/shell/theme_palette.h"
#include "app/shell/window_top_bar.h"

#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace sorvan::app {

EmptyPage::EmptyPage(const PageContext& context, const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This is the bar with actions, unlike BarePage's, which gets no title and no actions.
    _topBar = buildWindowTopBarWithActions(context, title);
    layout->addWidget(_topBar);
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("pageBody"));
    // Stretch factor 1 gives the body all height left under the top bar.
    layout->addWidget(_body, 1);
}

BarePage::BarePage(const PageContext& context, QWidget* content, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new WindowTopBar(context, std::nullopt, {}, this));
    // The equal stretches above and below centre the content vertically; AlignCenter centres it
    // horizontally.
    layout->addStretch(1);
    // Reparenting makes the page own the content, even if the caller created it without a parent.
    content->setParent(this);
    layout->addWidget(content, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

Spinner::Spinner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressSpinner"));
    setFixedSize(40, 40);
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The guard keeps a second show event from starting a second timer.
    if (_timer == 0) {
        // A 16 ms interval and 6 degrees per tick make one full turn take 60 ticks, about 0.96 s.
        _timer = startTimer(16);
    }
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (_timer != 0) {
        killTimer(_timer);
        _timer = 0;
    }
}

void Spinner::timerEvent(QTimerEvent* event)
{
    // Timer events with any other id are ignored, so only this widget's own timer moves the arc.
    if (event->timerId() == _timer) {
        _angle = (_angle + 6) % 360;
        update();
    }
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(currentColorScheme().primary, 4, Qt::SolidLine, Qt::RoundCap));
    // The 4-pixel inset keeps the 4-pixel pen, which is centred on the arc, inside the 40x40
    // widget.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt arc angles are in sixteenths of a degree. A start that grows more negative turns the arc
    // clockwise, and the 270-degree span leaves a 90-degree gap that shows the motion.
    p.drawArc(box, -_angle * 16, 270 * 16);
}

}  // namespace sorvan::app
