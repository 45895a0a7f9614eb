// An exception that escapes a slot or an event handler is logged and the program goes on.

#include "app/shell/uncaught_errors.h"
#include "app/core/app_logger.h"
#include "app/core/async_utils.h"
#include "testing/user_folders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <qcoro/qcorotimer.h>

#include <stdexcept>
#include <string>

using namespace sorvan::app;

namespace {

// Reads the current log file whole; a file that cannot be opened gives an empty string, so checks
// on it fail instead of throwing.
QString logText()
{
    QFile f(QString::fromStdString(AppLogger::instance().currentLogFilePath()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Suspends on a 1 ms timer before throwing, so the exception comes after startDetached has
// returned and nothing awaits the task.
QCoro::Task<void> failLater()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    throw std::runtime_error("failed where nobody waits");
}

}  // namespace

class UncaughtErrorsTest : public QObject
{
    Q_OBJECT

private slots:
    // Installed once, before the first test function, for the rest of the process.
    void initTestCase() { installUncaughtErrorHooks(); }

    void anExceptionFromAClickedSlotIsLoggedAndTheProgramGoesOn()
    {
        QPushButton button(QStringLiteral("throw"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, &button, [&clicks] {
            // The click is counted before the throw, so the count proves the slot ran.
            ++clicks;
            throw std::runtime_error("thrown from a slot");
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral("Uncaught error from event dispatch")),
                 qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("thrown from a slot")));

        // Still running: the event loop delivers timers, and the button works again.
        bool fired = false;
        // A zero-delay timer that still fires shows the event loop survived the exception.
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QTRY_VERIFY(fired);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        // Each click logs its own entry: two clicks, two occurrences.
        QCOMPARE(logText().count(QStringLiteral("thrown from a slot")), 2);
    }

    void anExceptionFromATimerSlotIsLogged()
    {
        QTimer::singleShot(0, this, [] { throw std::logic_error("thrown from a timer"); });
        QTRY_VERIFY(logText().contains(QStringLiteral("thrown from a timer")));
    }

    void aFailureNobodyAwaitsIsLogged()
    {
        startDetached(failLater());
        QTRY_VERIFY(logText().contains(QStringLiteral("failed where nobody waits")));
        QVERIFY(logText().contains(QStringLiteral("Uncaught error from async task")));
    }

    void terminateLogsBeforeTheProcessEnds()
    {
        // A folder named after this process id, removed first so a log left from an earlier run is
        // not counted.
        const QString root = QDir::tempPath() + QStringLiteral("/sorvan-terminate-") +
                             QString::number(QCoreApplication::applicationPid());
        QDir(root).removeRecursively();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child's LOCALAPPDATA points into the temporary folder, so its log lands under
        // root/sorvan/logs.
        env.insert(QStringLiteral("LOCALAPPDATA"), root);
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        child.setProcessEnvironment(env);
        // The child is this same test program, started with the flag that main checks.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--throw-past-main")});
        QVERIFY(child.waitForFinished(30000));
        // An exception that leaves main ends the child with a crash exit, not a normal one.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList logs = QDir(root + QStringLiteral("/sorvan/logs")).entryList(QDir::Files);
        // Exactly one log file, the child's, written before the process ended.
        QCOMPARE(logs.size(), 1);
        QFile f(root + QStringLiteral("/sorvan/logs/") + logs.front());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains(QStringLiteral("Uncaught error from C++ runtime")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("nobody catches this")));
        QDir(root).removeRecursively();
    }

    void aCriticalMessageOfQtIsLogged()
    {
        // ignoreMessage keeps the expected critical message from failing the test; the hook still
        // logs it.
        QTest::ignoreMessage(QtCriticalMsg, "a critical message");
        qCritical("a critical message");
        QVERIFY(logText().contains(QStringLiteral("Uncaught error from Qt")));
    }
};

int main(int argc, char** argv)
{
    // In the child, the hooks are installed and the exception thrown before any test runs, so the
    // log entry can only come from the hook.
    if (argc > 1 && std::string(argv[1]) == "--throw-past-main") {
        // The child of terminateLogsBeforeTheProcessEnds: its folders come from the parent.
        SorvanApplication app(argc, argv);
        installUncaughtErrorHooks();
        throw std::runtime_error("nobody catches this");
    }
    // Every other run isolates its user folders before the application object is created.
    sorvan::testkit::isolateUserFolders(QStringLiteral("uncaught"));
    SorvanApplication app(argc, argv);
    UncaughtErrorsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "uncaught_errors_test.moc"
