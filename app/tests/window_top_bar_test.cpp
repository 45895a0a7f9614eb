// The caption bar: the shared buttons per user type, the theme toggle, navigation and the window
// buttons.

#include "app/shell/window_top_bar.h"
#include "app/core/theme_notifier.h"
#include "app/routes.h"
#include "app/shell/appbar.h"
#include "app/shell/icons.h"
#include "app/shell/router.h"
#include "testing/app_test_env.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::testkit;

namespace {

// Tool tips of the bar's buttons, left to right as laid out.
QStringList buttonsInOrder(WindowTopBar* bar)
{
    QStringList tips;
    QLayout* layout = bar->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* b = qobject_cast<QToolButton*>(layout->itemAt(i)->widget())) {
            tips << (b->toolTip().isEmpty() ? QStringLiteral("<options>") : b->toolTip());
        }
    }
    return tips;
}

QToolButton* buttonWithToolTip(WindowTopBar* bar, const QString& tip)
{
    for (auto* b : bar->findChildren<QToolButton*>()) {
        if (b->toolTip() == tip) {
            return b;
        }
    }
    return nullptr;
}

const QStringList kWindowButtons{QStringLiteral("<options>"), QStringLiteral("Minimize"),
                                 QStringLiteral("Maximize"), QStringLiteral("Close")};

}  // namespace

class WindowTopBarTest : public QObject
{
    Q_OBJECT

private:
    AppTestEnv _env;

private slots:
    void initTestCase()
    {
        _env.init(QStringLiteral("top-bar"));
        _env.startService();
    }

    void buttonsPerUserType_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("admin");
        QTest::newRow("absent user") << QString() << true;
        QTest::newRow("standard user") << QStringLiteral("user") << false;
        QTest::newRow("admin") << QStringLiteral("admin") << true;
        QTest::newRow("scope admin") << QStringLiteral("scopeadmin") << true;
        QTest::newRow("superuser") << QStringLiteral("super") << true;
    }

    void buttonsPerUserType()
    {
        QFETCH(QString, username);
        QFETCH(bool, admin);
        ApiClient::instance().logOut();
        if (!username.isEmpty()) {
            QVERIFY(runBlocking(ApiClient::instance().login(username, kPassword)));
            QVERIFY(ApiClient::instance().currentUser());
        }
        ThemeNotifier theme(true);
        Router router(PageContext{nullptr, &theme});
        auto* pageButton = new IconButton(IconKind::more, QStringLiteral("Page button"));
        std::unique_ptr<WindowTopBar> bar(buildWindowTopBarWithActions(
            PageContext{&router, &theme}, QStringLiteral("A title"), {pageButton}));

        QStringList expected{QStringLiteral("Page button"), QStringLiteral("Data Browser"),
                             QStringLiteral("Bright mode")};
        if (admin) {
            expected << QStringLiteral("User management") << QStringLiteral("Scppe management")
                     << QStringLiteral("Schema management") << QStringLiteral("Statistics");
        }
        expected << QStringLiteral("Your Account") << QStringLiteral("Log out");
        QCOMPARE(buttonsInOrder(bar.get()), expected + kWindowButtons);
        QCOMPARE(bar->actions().size(), expected.size());
        QCOMPARE(bar->title(), std::optional<QString>(QStringLiteral("A title")));
        QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(),
                 QStringLiteral("A title"));
        QCOMPARE(bar->height(), WindowTopBar::kHeight);

        // The login page's bar: no title, the standard buttons only.
        std::unique_ptr<WindowTopBar> plain(buildWindowTopBar(PageContext{&router, &theme}));
        QVERIFY(!plain->title());
        QVERIFY(!plain->findChild<QLabel*>(QStringLiteral("pageTitle")));
        expected.removeFirst();
        QCOMPARE(buttonsInOrder(plain.get()), expected + kWindowButtons);
        ApiClient::instance().logOut();
    }

    void theThemeToggleIsStoredAndItsToolTipFollows()
    {
        ThemeNotifier theme(true);
        Router router(PageContext{nullptr, &theme});
        std::unique_ptr<WindowTopBar> bar(buildWindowTopBar(PageContext{&router, &theme}));
        QToolButton* toggle = buttonWithToolTip(bar.get(), QStringLiteral("Bright mode"));
        QVERIFY(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!theme.isDark());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Dark Mode"));
        QCOMPARE(SettingsManager::getIsDarkMode(), false);
        // Written through to the store, as a fresh reader sees it.
        QSettings fresh(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("sorvan"),
                        QStringLiteral("databrowser"));
        QCOMPARE(fresh.value(QStringLiteral("themeMode")).toBool(), false);

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(theme.isDark());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Bright mode"));
        QCOMPARE(SettingsManager::getIsDarkMode(), true);
    }

    void navigationButtonsReplaceThePage()
    {
        ThemeNotifier theme(true);
        Router router(PageContext{nullptr, &theme});
        registerRoutes(router);
        router.push(QStringLiteral("/login"));
        QWidget* browser = router.push(QStringLiteral("/browser"));
        auto* bar = browser->findChild<WindowTopBar*>();
        QVERIFY(bar);

        // "Data Browser" on the browser page gives a fresh browser page in its place.
        QTest::mouseClick(buttonWithToolTip(bar, QStringLiteral("Data Browser")), Qt::LeftButton);
        QCOMPARE(router.routeStack(),
                 (QStringList{QStringLiteral("/login"), QStringLiteral("/browser")}));
        QVERIFY(router.currentPage() != browser);

        const QList<QPair<QString, QString>> targets{
            {QStringLiteral("Your Account"), QStringLiteral("/UserAccount")},
            {QStringLiteral("User management"), QStringLiteral("/userManagement")},
            {QStringLiteral("Scppe management"), QStringLiteral("/scopeManagement")},
            {QStringLiteral("Schema management"), QStringLiteral("/schemaManagement")},
        };
        for (const auto& [tip, route] : targets) {
            auto* current = router.currentPage()->findChild<WindowTopBar*>();
            QTest::mouseClick(buttonWithToolTip(current, tip), Qt::LeftButton);
            QCOMPARE(router.routeStack(), (QStringList{QStringLiteral("/login"), route}));
        }
        // The pages of later work show their caption bar and an empty body.
        QCOMPARE(router.currentPage()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(),
                 QStringLiteral("Schema management"));

        // "Statistics" does nothing.
        QWidget* before = router.currentPage();
        QTest::mouseClick(
            buttonWithToolTip(before->findChild<WindowTopBar*>(), QStringLiteral("Statistics")),
            Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(router.currentPage(), before);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, router.push(QStringLiteral("/nowhere")));
    }

    void theWindowButtonsFollowTheWindowState()
    {
        ThemeNotifier theme(true);
        Router router(PageContext{nullptr, &theme});
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(&window);
        auto* bar = buildWindowTopBarWithActions(PageContext{&router, &theme}, QStringLiteral("T"));
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(900, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->maximizeButton()->kind(), IconKind::maximize);

        auto* drag = bar->findChild<QWidget*>(QStringLiteral("captionDragArea"));
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(200, 10));
        QTRY_VERIFY(window.isMaximized());
        QTRY_COMPARE(bar->maximizeButton()->kind(), IconKind::restore);
        QCOMPARE(bar->maximizeButton()->toolTip(), QStringLiteral("Restore"));

        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.isMaximized());
        QTRY_COMPARE(bar->maximizeButton()->kind(), IconKind::maximize);

        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QTRY_VERIFY(window.isMaximized());
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(200, 10));
        QTRY_VERIFY(!window.isMaximized());

        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.isVisible());
    }

    void theOptionsMenuOffersAbout()
    {
        ThemeNotifier theme(true);
        Router router(PageContext{nullptr, &theme});
        std::unique_ptr<WindowTopBar> bar(buildWindowTopBar(PageContext{&router, &theme}));
        QMenu* menu = bar->optionsMenuButton()->menu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().front()->text(), QStringLiteral("About"));
        QCOMPARE(menu->actions().front()->data().toString(), QStringLiteral("MenuItems.about"));
    }

    void cleanupTestCase() { _env.stopService(); }
};

QTEST_MAIN(WindowTopBarTest)
#include "window_top_bar_test.moc"
