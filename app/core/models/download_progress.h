#pragma once

#include <QObject>
#include <QString>

namespace sorvan::app {

// Progress of the file transfers under way, for the screens that show it: one process-wide
// notifier, reporting on the event loop while a transfer runs.
class DownloadProgress : public QObject
{
    Q_OBJECT
public:
    static DownloadProgress& instance();

signals:
    // `total` is 0 or less when the store did not announce the size.
    void progressed(const QString& fileUuid, qint64 versionId, qint64 received, qint64 total);
    // The version is on disk, and marking it available waits: another program holds the local
    // database for longer than the busy wait.
    void waitingForDatabase(const QString& fileUuid, qint64 versionId);
};

}  // namespace sorvan::app
