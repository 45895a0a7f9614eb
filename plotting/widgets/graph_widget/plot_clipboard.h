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

// The folder of the user's own that the picture goes to. On Linux $XDG_RUNTIME_DIR when it is
// set (an absolute path), else "sorvan-<user id>" under the temporary folder, made with mode
// 0700; either must be a folder of the user's own that no one else may enter: a link in its
// place, a folder of another user or one open to others is refused, and `refusal` says why.
// Elsewhere the per-user temporary folder as Qt gives it.
struct PlotImageFolder
{
    QString path;
    QString refusal;  // empty when the folder may be used
};
PlotImageFolder plotImageFolder();

// Where the picture goes: "image.png" in that folder, replaced on every save; empty when the
// folder is refused.
QString plotImagePath();

// Writes the PNG bytes to plotImagePath() (a whole file or none: written beside it, then
// renamed over it) and puts that file on the clipboard, or, when the clipboard takes no file
// list, its path as text. Returns the snack-bar text: "Graph copied to clipboard.", "Graph
// copied to clipboard (manual mode).", or "Graph could not be saved: " and why.
QString copyPlotImage(const QByteArray& png, PlotClipboard& clipboard);
// The beginning of copyPlotImage's text when the picture could not be saved.
inline constexpr const char* kPlotNotSaved = "Graph could not be saved: ";

}  // namespace sorvan::plot
