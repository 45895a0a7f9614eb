#pragma once

#include <QString>
#include <QWidget>

namespace sorvan::plot {

// A turning arc in the palette's highlight colour; it turns only while shown.
class LoadingSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingSpinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int _timer = 0;
    int _angle = 0;
};

// The loading view of graphs and plots: a spinner with a text below it, centred.
QWidget* createLoadingIdicator(const QString& text, QWidget* parent = nullptr);

}  // namespace sorvan::plot
