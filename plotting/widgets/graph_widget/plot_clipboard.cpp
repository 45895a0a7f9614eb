#include "plotting/widgets/graph_widget/plot_clipboard.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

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

#ifdef Q_OS_LINUX

namespace {

const char* kImageName = "image.png";

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An open folder of the user's own, or why not. Opened without following a link, and checked
// on what was opened, so nothing can be swapped in between.
struct OwnFolder
{
    int fd = -1;
    QString refusal;

    explicit OwnFolder(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            struct stat link = {};
            if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
                refusal = path + QStringLiteral(" is a link, not a folder of the user's own");
            } else if (error == ENOTDIR) {
                refusal = path + QStringLiteral(" is not a folder");
            } else {
                refusal = path + QStringLiteral(": ") + systemText(error);
            }
            return;
        }
        struct stat info = {};
        if (::fstat(fd, &info) != 0) {
            refusal = path + QStringLiteral(": ") + systemText(errno);
        } else if (info.st_uid != ::geteuid()) {
            refusal = path + QStringLiteral(" belongs to another user");
        } else if ((info.st_mode & 0777) != 0700) {
            refusal = path + QStringLiteral(" is open to other users (mode %1)")
                                 .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
        }
        if (!refusal.isEmpty()) {
            ::close(fd);
            fd = -1;
        }
    }
    ~OwnFolder()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
};

// Writes `png` into the folder under a new name, then renames it over the picture: no one else
// can enter the folder, and a reader never sees half a picture. Empty, or why it failed.
QString writeImage(int folder, const QByteArray& png)
{
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = QByteArray(kImageName) + '.' +
               QUuid::createUuid().toString(QUuid::Id128).left(8).toLatin1();
        fd = ::openat(folder, temp.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return systemText(errno);
    }
    int error = 0;
    for (qsizetype done = 0; done < png.size();) {
        const ssize_t n = ::write(fd, png.constData() + done, size_t(png.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(folder, temp.constData(), folder, kImageName) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(folder, temp.constData(), 0);
        return systemText(error);
    }
    return {};
}

// The folder the picture would go to, made when it is the one under the temporary folder; the
// refusal says only why it could not be made, the caller checks it.
PlotImageFolder candidateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        return {runtime, {}};
    }
    const QString own =
        QDir(QDir::tempPath()).filePath(QStringLiteral("sorvan-%1").arg(::geteuid()));
    // Made with the mode it must have; one that is there already is checked like any other.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        return {own, own + QStringLiteral(": ") + systemText(errno)};
    }
    return {own, {}};
}

}  // namespace

PlotImageFolder plotImageFolder()
{
    PlotImageFolder folder = candidateFolder();
    if (folder.refusal.isEmpty()) {
        folder.refusal = OwnFolder(folder.path).refusal;
    }
    return folder;
}

QString plotImagePath()
{
    const PlotImageFolder folder = plotImageFolder();
    return folder.refusal.isEmpty() ? QDir(folder.path).filePath(QString::fromLatin1(kImageName))
                                    : QString();
}

#else

PlotImageFolder plotImageFolder()
{
    return {QDir::tempPath(), {}};
}

QString plotImagePath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("image.png"));
}

#endif

QString copyPlotImage(const QByteArray& png, PlotClipboard& clipboard)
{
    const QString failed = QString::fromLatin1(kPlotNotSaved);
#ifdef Q_OS_LINUX
    const PlotImageFolder folder = candidateFolder();
    if (!folder.refusal.isEmpty()) {
        return failed + folder.refusal;
    }
    // Checked on the folder opened for the write: the folder written in is the one checked.
    const OwnFolder own(folder.path);
    if (!own.refusal.isEmpty()) {
        return failed + own.refusal;
    }
    const QString path = QDir(folder.path).filePath(QString::fromLatin1(kImageName));
    if (const QString error = writeImage(own.fd, png); !error.isEmpty()) {
        return failed + path + QStringLiteral(": ") + error;
    }
#else
    const QString path = plotImagePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        return failed + file.errorString();
    }
#endif
    if (clipboard.setFileList({path})) {
        return QStringLiteral("Graph copied to clipboard.");
    }
    clipboard.setText(path);
    return QStringLiteral("Graph copied to clipboard (manual mode).");
}

}  // namespace sorvan::plot
