#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "common/cut_text.h"

namespace sorvan::app {

// A short message at the bottom of the window. One at a time: a new message replaces the one
// shown. It hides after its time or when swiped (dragged) downwards. Its text wraps within the
// bar, inside a word too where one word is wider than the bar (a path).
class SnackBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultDurationMs = 4000;

    // Shows `text` over the window that holds `anyWidget`.
    static SnackBar* showMessage(QWidget* anyWidget, const QString& text,
                                 int durationMs = kDefaultDurationMs);
    // A message that quotes names: shown with them cut to fit kShownTextLength, whole in the
    // tool tip.
    static SnackBar* showMessage(QWidget* anyWidget, const Sentence& message,
                                 int durationMs = kDefaultDurationMs);
    // A message that reports a failure: shown long enough to read it (failureShownMs of its
    // length), however short the time of the messages around it.
    static SnackBar* showFailure(QWidget* anyWidget, const QString& text);
    static SnackBar* showFailure(QWidget* anyWidget, const Sentence& message);
    // The message shown in the window of `anyWidget`, or nullptr.
    static SnackBar* current(QWidget* anyWidget);

    QString text() const { return _text; }
    // How long it stays unless swiped away, from when it was shown.
    int durationMs() const { return _timer.interval(); }
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit SnackBar(QWidget* host);
    void place();

    QLabel* _label;
    QString _text;
    QTimer _timer;
    int _restY = 0;
    int _pressY = -1;
};

}  // namespace sorvan::app
