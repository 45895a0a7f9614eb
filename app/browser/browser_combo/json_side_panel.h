#pragma once

#include <QWidget>

namespace sorvan::app {

class IconButton;
class JsonExplorerWidget;
class PanelResizer;

// The side panel of a plots panel that holds the dataset's JSON file tree: a handle on its left
// edge that slides it in and out, and a body with a resize strip and the JSON file panel. The
// plots panel places it and keeps its width and open state.
class JsonSidePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHandleWidth = 35;
    static constexpr int kHandleHeight = 44;
    static constexpr int kResizeStripWidth = 10;

    explicit JsonSidePanel(QWidget* parent = nullptr);

    IconButton* handle() const { return _handle; }
    PanelResizer* resizeStrip() const { return _resizer; }
    JsonExplorerWidget* explorer() const { return _explorer; }
    void setOpen(bool open);

signals:
    void handlePressed();
    void resizeDragged(double dx);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    IconButton* _handle;
    PanelResizer* _resizer;
    JsonExplorerWidget* _explorer;
    bool _open = false;
};

}  // namespace sorvan::app
