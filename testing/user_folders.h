#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QString>
#include <QUuid>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace sorvan::testkit {

namespace detail {

// Folders the process made for itself, removed when it ends: a suite run would otherwise leave
// one per test program in the temporary folder.
inline void removeAtExit(const QString& root)
{
    static std::mutex guard;
    static std::vector<QString> roots;
    static const qint64 owner = QCoreApplication::applicationPid();
    const std::lock_guard lock(guard);
    if (roots.empty()) {
        std::atexit([] {
            // A forked child (a death test) ends through here too; the folders are its parent's.
            if (QCoreApplication::applicationPid() != owner) {
                return;
            }
            const std::lock_guard lock(guard);
            for (const QString& r : roots) {
                QDir(r).removeRecursively();
            }
        });
    }
    roots.push_back(root);
}

}  // namespace detail

// Gives the test process its own local application-data folder and preferences location below
// the temporary folder (or below the private home of a keyring session), removed when the
// process ends. Call before anything opens the preferences. Returns the root folder.
// The same at a root the caller names (a child process and its parent agree on it), left to
// the caller.
inline QString isolateUserFoldersAt(const QString& root);

inline QString isolateUserFolders(const QString& name)
{
    QString base = qEnvironmentVariable("SORVAN_KEYRING_HOME");
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    const QString root = isolateUserFoldersAt(
        base + QStringLiteral("/sorvan-app-test-") + name + QLatin1Char('-') +
        QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
    detail::removeAtExit(root);
    return root;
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
