/*
 * Builds per-user folders under LOCALAPPDATA, or under the platform's generic data location when
 * that variable is unset or empty, and creates them on demand.
 */
#include "app/local_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace sorvan::app {

namespace {

std::string folderUnderLocalAppData(const char* sub)
{
    QString root = qEnvironmentVariable("LOCALAPPDATA");
    if (root.isEmpty()) {
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    // cleanPath drops the trailing slash, and any doubled one from a root ending in "/", so one is
    // added back: root R gives "R/sorvan/logs/".
    const QString path = QDir::cleanPath(root + QLatin1String(sub)) + QLatin1Char('/');
    QDir().mkpath(path);
    return path.toStdString();
}

}  // namespace

std::string logFolder()
{
    return folderUnderLocalAppData("/sorvan/logs/");
}
std::string dataFolder()
{
    return folderUnderLocalAppData("/sorvan/data-app/");
}

}  // namespace sorvan::app
