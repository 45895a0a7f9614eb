/*
 * Shows a transient message bar, drawn as a rounded rectangle near the bottom of the top-level
 * window. showMessage dismisses any bar already in that window and creates a new one as a direct
 * child of it. It then bounds the text, lays the bar out with place, and starts a single-shot
 * timer whose timeout dismisses it. current finds the bar by its object name. The bar filters its
 * host's events to lay itself out again on every resize. The mouse handlers let the user drag it
 * down to dismiss it.
 */
#include "app/shell/snack_bar.h"

#include "app/shell/theme_palette.h"
#include "common/bounded_text.h"
#include "common/reading_time.h"
#include "common/wrapped_lines.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace sorvan::app {

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;
constexpr qsizetype kMaxTextLength = 1000;
// Downward drag distance in pixels at which a release dismisses the bar.
constexpr int kSwipeDismissPx = 24;
// The name current() looks up; dismiss clears it.
const char* kObjectName = "snackBar";
}  // namespace

SnackBar::SnackBar(QWidget* host) : QWidget(host), _label(new QLabel(this))
{
    setObjectName(QString::fromLatin1(kObjectName));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(_label);
    _label->setWordWrap(true);
    // Messages may quote the service; never as markup.
    _label->setTextFormat(Qt::PlainText);
    QFont f = _label->font();
    f.setPixelSize(14);
    _label->setFont(f);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &SnackBar::dismiss);
    host->installEventFilter(this);
}

SnackBar* SnackBar::current(QWidget* anyWidget)
{
    if (!anyWidget) {
        return nullptr;
    }
    QWidget* host = anyWidget->window();
    // Only direct children of the window are searched, so a widget of that name deeper in the
    // window is not taken for the bar.
    return host->findChild<SnackBar*>(QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly);
}

SnackBar* SnackBar::showMessage(QWidget* anyWidget, const QString& text, int durationMs)
{
    // The old bar is dismissed before the new one is created, so current never sees two.
    if (SnackBar* old = current(anyWidget)) {
        old->dismiss();
    }
    auto* bar = new SnackBar(anyWidget->window());
    const ColorScheme& c = currentColorScheme();
    QPalette pal = bar->_label->palette();
    pal.setColor(QPalette::WindowText, c.onInverseSurface);
    bar->_label->setPalette(pal);
    // Messages quote names and answers of the service; a snack bar shows a few lines of them,
    // and a label lays out all it is given.
    bar->_text = boundedText(text, kMaxTextLength);
    bar->setToolTip(bar->_text);
    bar->place();
    bar->show();
    bar->raise();
    bar->_timer.start(durationMs);
    return bar;
}

SnackBar* SnackBar::showMessage(QWidget* anyWidget, const Sentence& message, int durationMs)
{
    // The whole sentence replaces the tool tip the text overload set, so names cut short in the
    // bar can be read in full.
    SnackBar* bar = showMessage(anyWidget, shownText(message), durationMs);
    bar->setToolTip(wholeText(message));
    return bar;
}

SnackBar* SnackBar::showFailure(QWidget* anyWidget, const QString& text)
{
    // The time is computed from the bounded text, the length actually shown.
    return showMessage(anyWidget, text,
                       failureShownMs(std::size_t(boundedText(text, kMaxTextLength).size())));
}

SnackBar* SnackBar::showFailure(QWidget* anyWidget, const Sentence& message)
{
    return showMessage(anyWidget, message, failureShownMs(std::size_t(shownText(message).size())));
}

void SnackBar::dismiss()
{
    _timer.stop();
    // Unnamed at once, so current() no longer finds it while it is being deleted.
    setObjectName(QString());
    hide();
    deleteLater();
}

void SnackBar::place()
{
    QWidget* host = parentWidget();
    // The host width less both margins, at least 200 and at most 560; a 600-pixel host gives
    // min(560, 568) = 560, a 400-pixel host 368.
    const int width = std::min(kMaxWidth, std::max(200, host->width() - 2 * kMargin));
    // 32 is the layout's left and right margins of 16 each.
    _label->setFixedWidth(width - 32);
    // Broken into lines here: a label's own wrap leaves a word wider than itself whole, cut off.
    _label->setText(wrappedLines(_text, _label->font(), _label->width()).join(QLatin1Char('\n')));
    adjustSize();
    const int height = sizeHint().height();
    // The resting top edge, kMargin above the host's bottom; dragging moves the bar relative to
    // it.
    _restY = host->height() - height - kMargin;
    setGeometry((host->width() - width) / 2, _restY, width, height);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBar::mousePressEvent(QMouseEvent* event)
{
    _pressY = event->globalPosition().toPoint().y();
    // Holding the bar stops its timer, so it stays while pressed.
    _timer.stop();
}

void SnackBar::mouseMoveEvent(QMouseEvent* event)
{
    if (_pressY < 0) {
        return;
    }
    // Only downward movement shifts the bar; dragging upwards leaves it at rest.
    const int dy = std::max(0, event->globalPosition().toPoint().y() - _pressY);
    move(x(), _restY + dy);
}

void SnackBar::mouseReleaseEvent(QMouseEvent* event)
{
    const int dy = event->globalPosition().toPoint().y() - _pressY;
    _pressY = -1;
    if (dy >= kSwipeDismissPx) {
        dismiss();
        return;
    }
    move(x(), _restY);
    // A bar that was held and let go stays 1.5 s more, whatever its first duration.
    _timer.start(1500);
}

void SnackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(currentColorScheme().inverseSurface);
    p.drawRoundedRect(rect(), 4, 4);
}

}  // namespace sorvan::app
