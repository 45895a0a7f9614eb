// The program as it starts: the real executable, in a child process on the offscreen platform,
// with its own local folders and a service address that nothing answers.

#include "testing/user_folders.h"
#include "testing/wait_bounds.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

class ProgramStartTest : public QObject
{
    Q_OBJECT

private slots:
    // What a killed run's download left behind goes at the next start; the data files beside it
    // stay.
    void aStartRemovesWhatAKilledDownloadLeft()
    {
        const QString root = sorvan::testkit::isolateUserFolders(QStringLiteral("program-start"));
        const QString version =
            root + QStringLiteral("/localappdata/sorvan/data-app/scope/dataset/file/1");
        QVERIFY(QDir().mkpath(version));
        const QString part = version + QStringLiteral("/data.h5.part-0123456789ab");
        const QString kept = version + QStringLiteral("/data.h5");
        for (const QString& path : {part, kept}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bytes");
        }

        QProcess program;
        program.setProgram(QStringLiteral(SORVAN_PROGRAM));
        program.setArguments(
            {QStringLiteral("--service-url"), QStringLiteral("http://127.0.0.1:9")});
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start();
        QVERIFY(program.waitForStarted(sorvan::testkit::kSlowWorkWaitMs));
        // Killed before any check, so a failing check leaves no program behind.
        const bool removed = QTest::qWaitFor(
            [&] { return !QFile::exists(part) || program.state() == QProcess::NotRunning; },
            sorvan::testkit::kSlowWorkWaitMs);
        const bool ran = program.state() == QProcess::Running;
        program.kill();
        program.waitForFinished(sorvan::testkit::kSlowWorkWaitMs);
        QVERIFY2(ran, "the program ended by itself");
        QVERIFY(removed);
        QVERIFY(!QFile::exists(part));
        QVERIFY(QFile::exists(kept));
    }
};

QTEST_GUILESS_MAIN(ProgramStartTest)
#include "program_start_test.moc"
