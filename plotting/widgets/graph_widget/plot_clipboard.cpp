#include "plotting/widgets/graph_widget/plot_clipboard.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>

namespace sorvan::plot {

namespace {

std::shared_ptr<PlotClipboard>& installed()
{
    static std::shared_ptr<PlotClipboard> clipboard;
    return clipboard;
}

}  // namespace

PlotClipboard::~PlotClipboard() = default;

bool SystemPlotClipboard::setFileList(const QStringList& paths)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    clipboard->setMimeData(data);
    // A platform that refused the list does not hand it back.
    const QMimeData* now = clipboard->mimeData();
    return now != nullptr && now->hasUrls() && now->urls() == urls;
}

void SystemPlotClipboard::setText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

PlotClipboard& plotClipboard()
{
    if (!installed()) {
        installed() = std::make_shared<SystemPlotClipboard>();
    }
    return *installed();
}

void setPlotClipboard(std::shared_ptr<PlotClipboard> clipboard)
{
    installed() = std::move(clipboard);
}

QString plotImagePath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("image.png"));
}

QString copyPlotImage(const QByteArray& png, PlotClipboard& clipboard)
{
    const QString path = plotImagePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        return QStringLiteral("Graph could not be saved: ") + file.errorString();
    }
    if (clipboard.setFileList({path})) {
        return QStringLiteral("Graph copied to clipboard.");
    }
    clipboard.setText(path);
    return QStringLiteral("Graph copied to clipboard (manual mode).");
}

}  // namespace sorvan::plot
