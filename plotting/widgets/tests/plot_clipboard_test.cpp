// Where "Save image to clipboard" writes the plot's picture: a folder of the user's own, never
// the shared temporary folder, where another user's file would block it and anyone could place
// the file first. A folder that is not the user's own is refused with a message.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "plotting/widgets/graph_widget/plot_clipboard.h"
#include "testing/recording_clipboard.h"

namespace plot = sorvan::plot;
namespace fs = std::filesystem;

namespace {

using sorvan::testkit::RecordingClipboard;

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// content rather than failing the test here.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses lstat, so a link reports its own mode rather than its target's; only the permission bits
// are kept (mask 0777), and -1 means the path could not be examined.
int modeOf(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

}  // namespace

// Qt Test calls init before every test slot, so each slot starts with empty "run" and "tmp"
// folders inside the one QTemporaryDir that lives as long as the test object.
class PlotClipboardTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Becomes XDG_RUNTIME_DIR only in the slots that set it; init leaves that variable unset.
    QString _runtime;
    QString _temp;
    QString _own;  // "sorvan-<uid>" under the temporary folder

private slots:
    void init()
    {
        QVERIFY(_dir.isValid());
        _runtime = _dir.filePath(QStringLiteral("run"));
        _temp = _dir.filePath(QStringLiteral("tmp"));
        // Both folders are removed first because earlier slots may have left files, links or
        // changed modes in them.
        QDir(_runtime).removeRecursively();
        QDir(_temp).removeRecursively();
        QVERIFY(QDir().mkpath(_runtime) && QDir().mkpath(_temp));
        // Owner-only (0700), so the runtime folder passes the rule;
        // runtimeFolderOpenToOthersIsRefused widens it to 0705.
        QFile::setPermissions(_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        _own = _temp + QStringLiteral("/sorvan-") + QString::number(::geteuid());
        // With TMPDIR pointing here and no runtime folder, the fallback under the temporary folder
        // is what copyPlotImage picks unless a slot sets XDG_RUNTIME_DIR.
        qputenv("TMPDIR", QFile::encodeName(_temp));
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void runtimeFolderWhenSet()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtime));
        RecordingClipboard clipboard;
        QCOMPARE(plot::copyPlotImage("first", clipboard),
                 QStringLiteral("Graph copied to clipboard."));
        const QString path = _runtime + QStringLiteral("/image.png");
        // The recording clipboard keeps the file paths it was handed; exactly one path, the
        // runtime folder's image.png, is expected.
        QCOMPARE(clipboard.files, QStringList{path});
        QCOMPARE(contentOf(path), QByteArray("first"));
        // One picture, replaced each time; nothing else is left in the folder.
        QCOMPARE(plot::copyPlotImage("second", clipboard),
                 QStringLiteral("Graph copied to clipboard."));
        QCOMPARE(contentOf(path), QByteArray("second"));
        QCOMPARE(QDir(_runtime).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("image.png")});
        // Nothing may land in the shared temporary folder when a runtime folder exists.
        QVERIFY(!QFile::exists(_temp + QStringLiteral("/image.png")));
    }

    // Without a runtime folder: a folder of the user's own under the temporary folder, beside
    // another user's image.png, which stays as it is.
    void ownFolderUnderTheTemporaryFolder()
    {
        const QString shared = _temp + QStringLiteral("/image.png");
        {
            QFile other(shared);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("not yours");
        }
        // As root the file is also handed to uid 65534, so it belongs to another user; without
        // root it stays the tester's own, and the check still shows it is neither used nor
        // overwritten.
        QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner);
        if (::geteuid() == 0) {
            QCOMPARE(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
        }
        RecordingClipboard clipboard;
        QCOMPARE(plot::copyPlotImage("picture", clipboard),
                 QStringLiteral("Graph copied to clipboard."));
        const QString path = _own + QStringLiteral("/image.png");
        QCOMPARE(clipboard.files, QStringList{path});
        QCOMPARE(contentOf(path), QByteArray("picture"));
        // The folder of the user's own is made with mode 0700.
        QCOMPARE(modeOf(_own), 0700);
        QCOMPARE(contentOf(shared), QByteArray("not yours"));
    }

    void folderNotOfTheUsersOwnIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Each reason is appended to the folder's path in the refusal message, e.g. "Graph could
        // not be saved: <tmp>/sorvan-<uid> is not a folder".
        QTest::newRow("a link in its place") << "link"
                                             << " is a link, not a folder of the user's own";
        QTest::newRow("open to others") << "open"
                                        << " is open to other users (mode 0755)";
        QTest::newRow("another user's") << "foreign"
                                        << " belongs to another user";
        QTest::newRow("a file in its place") << "file"
                                             << " is not a folder";
    }
    void folderNotOfTheUsersOwnIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // The link's target; checking it stays empty shows nothing was written through the link.
        const QString elsewhere = _dir.filePath(QStringLiteral("elsewhere"));
        QDir(elsewhere).removeRecursively();
        QVERIFY(QDir().mkpath(elsewhere));
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, _own));
        } else if (kind == QLatin1String("file")) {
            QFile file(_own);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(_own));
            // "open" gets 0755 and "foreign" gets 0700, so the foreign case differs from an
            // accepted folder only by its owner.
            QCOMPARE(::chmod(QFile::encodeName(_own).constData(), kind == "open" ? 0755 : 0700), 0);
            // chown to another user fails without root, so that case is skipped rather than
            // failed.
            if (kind == QLatin1String("foreign") &&
                ::chown(QFile::encodeName(_own).constData(), 65534, 65534) != 0) {
                QSKIP("a folder of another user can be made only as root");
            }
        }
        RecordingClipboard clipboard;
        QCOMPARE(plot::copyPlotImage("picture", clipboard),
                 QStringLiteral("Graph could not be saved: ") + _own + reason);
        QCOMPARE(clipboard.files, QStringList());
        QCOMPARE(clipboard.text, QString());
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList());
        // After a refusal no image path is on record.
        QCOMPARE(plot::plotImagePath(), QString());
        // A link or a file in place of the folder is not listed here; for the link, its target was
        // already checked above.
        if (kind != QLatin1String("link") && kind != QLatin1String("file")) {
            QCOMPARE(QDir(_own).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // A runtime folder is held to the same rule.
    void runtimeFolderOpenToOthersIsRefused()
    {
        // Owner rwx plus read and search for others gives mode 0705, the number the message must
        // show.
        QFile::setPermissions(_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtime));
        RecordingClipboard clipboard;
        QCOMPARE(plot::copyPlotImage("picture", clipboard),
                 QStringLiteral("Graph could not be saved: ") + _runtime +
                     QStringLiteral(" is open to other users (mode 0705)"));
        QVERIFY(!QFile::exists(_runtime + QStringLiteral("/image.png")));
    }
};

// No windows are needed: the clipboard is a recording one, so the test runs without a GUI.
QTEST_GUILESS_MAIN(PlotClipboardTest)
#include "plot_clipboard_test.moc"
