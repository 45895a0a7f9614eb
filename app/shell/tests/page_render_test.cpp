// The login page and an empty page as images, in both themes, against reference images that
// were looked at and committed. SORVAN_UPDATE_REFERENCES=1 writes new references.

#include "app/core/api_client/api_client.h"
#include "app/core/settings_manager.h"
#include "app/core/tests/test_env.h"
#include "app/core/theme_notifier.h"
#include "app/shell/empty_page.h"
#include "app/shell/login/login_page.h"
#include "app/shell/router.h"
#include "app/shell/theme_palette.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

using namespace sorvan::app;

namespace {

const QSize kSize(900, 560);

// Pixels that differ by more than a small amount in any channel, as a fraction of all.
double differingFraction(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])),
                                    std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            differing += d > 48 ? 1 : 0;
        }
    }
    return double(differing) / (a.width() * a.height());
}

void checkImage(QWidget& page, const QString& name)
{
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(kSize);
    page.show();
    QCoreApplication::processEvents();
    const QImage actual = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(actual.size(), kSize);
    const QString reference =
        QStringLiteral(SORVAN_APP_TEST_REFERENCES "/") + name + QStringLiteral(".png");
    if (qEnvironmentVariableIsSet("SORVAN_UPDATE_REFERENCES")) {
        QVERIFY(actual.save(reference));
        return;
    }
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!expected.isNull(), qPrintable(QStringLiteral("missing reference ") + reference));
    QCOMPARE(expected.size(), actual.size());
    const double fraction = differingFraction(actual, expected);
    if (fraction > 0.003) {
        const QString out =
            QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-actual.png");
        actual.save(out);
        QFAIL(qPrintable(QStringLiteral("%1: %2 % of the pixels differ; see %3")
                             .arg(name)
                             .arg(fraction * 100, 0, 'f', 2)
                             .arg(out)));
    }
}

}  // namespace

class PageRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testing::isolateUserFolders(QStringLiteral("render"));
        SettingsManager::init();
        // No user record: every shared button shows.
        QVERIFY(!ApiClient::instance().currentUser());
    }

    void pages_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void pages()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        Router router(PageContext{nullptr, &theme});
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            LoginPage login(PageContext{&router, &theme}, QStringLiteral("Login Page"));
            login.usernameField()->setText(QStringLiteral("demo_admin"));
            checkImage(login, QStringLiteral("login_page_") + suffix);
        }
        {
            LoginPage login(PageContext{&router, &theme}, QStringLiteral("Login Page"));
            login.submit();  // both fields empty
            checkImage(login, QStringLiteral("login_page_required_") + suffix);
        }
        {
            EmptyPage page(PageContext{&router, &theme}, QStringLiteral("Data Velquin"));
            checkImage(page, QStringLiteral("empty_page_") + suffix);
        }
        {
            BarePage page(PageContext{&router, &theme},
                          new QLabel(QStringLiteral("Error occurred")));
            checkImage(page, QStringLiteral("error_page_") + suffix);
        }
    }
};

QTEST_MAIN(PageRenderTest)
#include "page_render_test.moc"
