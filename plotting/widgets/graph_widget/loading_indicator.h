#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace sorvan::plot {

// A turning arc in the palette's highlight colour; it turns only while shown. A frame that cannot
// get memory (a read on another thread may take all there is) is skipped, not the program ended,
// and the text below the spinner, where there is one, says so.
class LoadingSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingSpinner(QWidget* parent = nullptr, QLabel* words = nullptr);

    // What the text below says once a frame could not be drawn.
    static const QString& lackOfMemoryWords();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QLabel* _words;
    int _timer = 0;
    int _angle = 0;
    bool _short = false;
};

// The loading view of graphs and plots: a spinner with a text below it, centred.
QWidget* createLoadingIdicator(const QString& text, QWidget* parent = nullptr);

}  // namespace sorvan::plot
