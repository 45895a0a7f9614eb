// How long the snack bar's messages stay: a success the short time it is given, a failure long
// enough to read it, longer for a longer sentence.

#include "app/shell/snack_bar.h"
#include "testing/wait_bounds.h"

#include <QPointer>
#include <QWidget>
#include <QtTest>

using namespace sorvan::app;

class SnackBarTest : public QObject
{
    Q_OBJECT

private slots:
    void aFailureStaysLongerForALongerSentence_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("a few words") << 19 << 5140;
        QTest::newRow("a sentence of 100 characters") << 100 << 10000;
        QTest::newRow("a long one, at most 15 s") << 400 << 15000;
    }
    void aFailureStaysLongerForALongerSentence()
    {
        QFETCH(int, length);
        QFETCH(int, milliseconds);
        QWidget host;
        host.resize(600, 400);
        host.show();
        SnackBar* bar = SnackBar::showFailure(&host, QString(length, QLatin1Char('w')));
        QCOMPARE(bar->durationMs(), milliseconds);
        // A success keeps the time it is given.
        QCOMPARE(
            SnackBar::showMessage(&host, QStringLiteral("Copied to Clipboard"), 1000)->durationMs(),
            1000);
    }

    // The refusal to save the plot picture, shown at the same moment as a confirmation of one
    // second, is still on screen when the confirmation has gone, and goes by itself later.
    void aFailureOutlastsASuccess()
    {
        QWidget failing;
        QWidget succeeding;
        for (QWidget* w : {&failing, &succeeding}) {
            w->resize(600, 400);
            w->show();
        }
        const QString refusal = QStringLiteral(
            "Graph could not be saved: /run/user/1000/sorvan-image belongs to another user");
        QPointer<SnackBar> failure = SnackBar::showFailure(&failing, refusal);
        QPointer<SnackBar> success =
            SnackBar::showMessage(&succeeding, QStringLiteral("Graph copied to clipboard."), 1000);
        QVERIFY(success && success->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!SnackBar::current(&succeeding), sorvan::testkit::kSlowWorkWaitMs);
        QVERIFY(failure && failure->isVisible());
        QCOMPARE(SnackBar::current(&failing), failure.data());
        QCOMPARE(failure->text(), refusal);
        QTRY_VERIFY_WITH_TIMEOUT(!SnackBar::current(&failing), sorvan::testkit::kSlowWorkWaitMs);
    }
};

QTEST_MAIN(SnackBarTest)
#include "snack_bar_test.moc"
