#pragma once

#include <QDir>
#include <QSettings>
#include <QString>
#include <QUuid>

#include <cstdlib>

namespace sorvan::testkit {

// Gives the test process its own local application-data folder and preferences location below
// the build tree (or below the private home of a keyring session). Call before anything opens
// the preferences. Returns the root folder.
// The same at a root the caller names (a child process and its parent agree on it).
inline QString isolateUserFoldersAt(const QString& root);

inline QString isolateUserFolders(const QString& name)
{
    QString base = qEnvironmentVariable("SORVAN_KEYRING_HOME");
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    return isolateUserFoldersAt(base + QStringLiteral("/sorvan-app-test-") + name +
                                QLatin1Char('-') +
                                QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
}

inline QString isolateUserFoldersAt(const QString& root)
{
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/localappdata"));
    QDir().mkpath(root + QStringLiteral("/config"));
    qputenv("LOCALAPPDATA", (root + QStringLiteral("/localappdata")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       root + QStringLiteral("/config"));
    return root;
}

// Every file below `folder` whose bytes contain `needle`.
inline QStringList filesContaining(const QString& folder, const QByteArray& needle)
{
    QStringList hits;
    QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                           QDir::Hidden | QDir::System);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink()) {
            hits += filesContaining(e.filePath(), needle);
        } else if (e.isFile()) {
            QFile f(e.filePath());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) {
                hits << e.filePath();
            }
        }
    }
    return hits;
}

}  // namespace sorvan::testkit
