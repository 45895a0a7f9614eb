/*
 * Draws the loading view: a spinner whose arc moves 12 degrees every 33 ms, with a centred label
 * below it. showEvent starts the timer and hideEvent kills it, so a hidden spinner does no work.
 * timerEvent advances the angle and asks for a repaint. paintEvent draws a 270-degree arc and, the
 * first time a frame runs out of memory, replaces the label's text with the lack-of-memory words.
 */
#include "plotting/widgets/graph_widget/loading_indicator.h"

#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <new>

namespace sorvan::plot {

namespace {

// A 60 x 60 box with a stroke of 4, the text 16 px below it.
constexpr int kSpinnerSize = 60;
constexpr int kTextGap = 16;
constexpr int kStepDegrees = 12;
constexpr int kStepMilliseconds = 33;

}  // namespace

LoadingSpinner::LoadingSpinner(QWidget* parent, QLabel* words) : QWidget(parent), _words(words)
{
    setFixedSize(kSpinnerSize, kSpinnerSize);
}

const QString& LoadingSpinner::lackOfMemoryWords()
{
    static const QString words = QStringLiteral("There is not enough memory to draw this view.");
    return words;
}

void LoadingSpinner::paintEvent(QPaintEvent*)
{
    try {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Highlight), 4.0);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The 3 px inset keeps the 4 px stroke inside the 60 px box, since half of the stroke lies
        // outside the path.
        const QRectF arc = QRectF(rect()).adjusted(3, 3, -3, -3);
        // Qt counts angles in sixteenths of a degree, counter-clockwise, so a negative start turns
        // the arc clockwise as _angle grows: _angle 24 starts it at -384.
        painter.drawArc(arc, -_angle * 16, 270 * 16);
    } catch (const std::bad_alloc&) {
        // The frame is skipped; the next may find memory again.
        if (!_short && _words != nullptr) {
            try {
                _words->setText(lackOfMemoryWords());
                _short = true;
            } catch (const std::bad_alloc&) {
            }
        }
    }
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
        // The modulo keeps the angle within 0..348, so 30 steps make one turn of about a second.
        _angle = (_angle + kStepDegrees) % 360;
        update();
    }
}

QWidget* createLoadingIdicator(const QString& text, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    auto* label = new QLabel(text, view);
    // The label is made first so the spinner can be given it; it is still added to the layout
    // below the spinner.
    layout->addWidget(new LoadingSpinner(view, label), 0, Qt::AlignHCenter);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    layout->addSpacing(kTextGap);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

}  // namespace sorvan::plot
