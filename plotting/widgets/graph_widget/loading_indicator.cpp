#include "plotting/widgets/graph_widget/loading_indicator.h"

#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace sorvan::plot {

namespace {

// A 60 x 60 box with a stroke of 4, the text 16 px below it.
constexpr int kSpinnerSize = 60;
constexpr int kTextGap = 16;
constexpr int kStepDegrees = 12;
constexpr int kStepMilliseconds = 33;

}  // namespace

LoadingSpinner::LoadingSpinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kSpinnerSize, kSpinnerSize);
}

void LoadingSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 4.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF arc = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.drawArc(arc, -_angle * 16, 270 * 16);
}

void LoadingSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_timer == 0) {
        _timer = startTimer(kStepMilliseconds);
    }
}

void LoadingSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (_timer != 0) {
        killTimer(_timer);
        _timer = 0;
    }
}

void LoadingSpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == _timer) {
        _angle = (_angle + kStepDegrees) % 360;
        update();
    }
}

QWidget* createLoadingIdicator(const QString& text, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(new LoadingSpinner(view), 0, Qt::AlignHCenter);
    auto* label = new QLabel(text, view);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    layout->addSpacing(kTextGap);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

}  // namespace sorvan::plot
