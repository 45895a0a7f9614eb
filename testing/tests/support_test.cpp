// The shared test support itself: the coroutine runner keeps values and failures, and the image
// check passes a matching rendering, fails a different one with both images saved, and writes
// references on request.

#include "testing/errors.h"
#include "testing/image_check.h"
#include "testing/run_task.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

using namespace sorvan::testkit;

namespace {

QCoro::Task<int> answerLater(int value)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return value;
}

QCoro::Task<void> failLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::invalid_argument("failed later");
}

}  // namespace

class SupportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useFixedRendering(); }

    void theRunnerKeepsValuesAndFailures()
    {
        QCOMPARE(runBlocking(answerLater(7)), 7);
        const Outcome<void> failed = runTask(failLater());
        QVERIFY(failed.error);
        QCOMPARE(QString::fromStdString(errorOf<std::invalid_argument>(failed).what()),
                 QStringLiteral("failed later"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, runBlocking(failLater()));
        // errorOf of a task that succeeds, or fails with another type, throws.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 errorOf<std::invalid_argument>(answerLater(1)));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, errorOf<std::out_of_range>(failLater()));
        QCOMPARE(messageOf([] { throw std::out_of_range("out"); }), std::string("out"));
        QCOMPARE(messageOf([] {}), std::string());
    }

    void theFixedFontIsInstalled()
    {
        QCOMPARE(QFontInfo(QApplication::font()).family(), fixedFontFamily());
        QCOMPARE(QFontInfo(QApplication::font()).pixelSize(), kFixedFontPixelSize);
    }

    void anImageIsCheckedAgainstItsReference()
    {
        QTemporaryDir references;
        QTemporaryDir failures;
        qputenv("SORVAN_IMAGE_FAILURES", failures.path().toUtf8());
        const QSize size(160, 40);
        QLabel label(QStringLiteral("Reference"));
        label.setAutoFillBackground(true);

        QVERIFY(!checkImage(label, size, references.path(), QStringLiteral("label")));
        QVERIFY(QFile::exists(failures.path() + QStringLiteral("/label-actual.png")));

        qputenv("SORVAN_UPDATE_REFERENCES", "1");
        QVERIFY(checkImage(label, size, references.path(), QStringLiteral("label")));
        qunsetenv("SORVAN_UPDATE_REFERENCES");
        const QImage written(references.path() + QStringLiteral("/label.png"));
        QCOMPARE(written.size(), size);
        QVERIFY(checkImage(label, size, references.path(), QStringLiteral("label")));

        label.setText(QStringLiteral("Something else entirely"));
        QVERIFY(!checkImage(label, size, references.path(), QStringLiteral("label")));
        const QImage difference(failures.path() + QStringLiteral("/label-difference.png"));
        QCOMPARE(difference.size(), size);
        QVERIFY(difference.pixelColor(0, 0) != QColor(Qt::red));  // the corner did not change
        bool anyRed = false;
        for (int y = 0; y < size.height() && !anyRed; ++y) {
            for (int x = 0; x < size.width() && !anyRed; ++x) {
                anyRed = difference.pixelColor(x, y) == QColor(Qt::red);
            }
        }
        QVERIFY(anyRed);
        qunsetenv("SORVAN_IMAGE_FAILURES");
    }
};

QTEST_MAIN(SupportTest)
#include "support_test.moc"
