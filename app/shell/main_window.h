#pragma once

#include <QWidget>

namespace sorvan::app {

// The program's one window: no system frame (every page draws its own caption bar), a
// transparent background, resizable from its edges.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Makes the window ready to be shown: leaves full screen, restores a maximised or minimised
    // window, and centres it at its size on the display under the pointer (the primary display
    // when the pointer is on none).
    void prepare();
    // Puts the root of the interface into the window.
    void setContent(QWidget* content);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& globalPos) const;
};

// The rectangle of the given size centred in `area`.
QRect centredIn(const QRect& area, const QSize& size);

}  // namespace sorvan::app
