#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sorvan::plot {

// Where "Save image to clipboard" puts the plot's picture: the system clipboard, or a stand-in
// of the tests.
class PlotClipboard
{
public:
    virtual ~PlotClipboard();
    // Puts the files on the clipboard as a file list (text/uri-list). False when that request
    // cannot be made at all.
    virtual bool setFileList(const QStringList& paths) = 0;
    virtual void setText(const QString& text) = 0;
};

// The application's clipboard.
class SystemPlotClipboard : public PlotClipboard
{
public:
    bool setFileList(const QStringList& paths) override;
    void setText(const QString& text) override;
};

// The clipboard the graphs use; the system's unless replaced. setPlotClipboard(nullptr) puts
// the system's back.
PlotClipboard& plotClipboard();
void setPlotClipboard(std::shared_ptr<PlotClipboard> clipboard);

// Where the picture goes: "image.png" in the temporary folder, replaced on every save.
QString plotImagePath();

// Writes the PNG bytes to plotImagePath() and puts that file on the clipboard, or, when the
// clipboard takes no file list, its path as text. Returns the snack-bar text: "Graph copied to
// clipboard.", "Graph copied to clipboard (manual mode).", or why the file could not be
// written.
QString copyPlotImage(const QByteArray& png, PlotClipboard& clipboard);

}  // namespace sorvan::plot
