// The caption bar: the shared buttons per user type, the theme toggle, navigation and the window
// buttons.

#include "app/shell/window_top_bar.h"
#include "app/core/theme_notifier.h"
#include "app/routes.h"
#include "app/shell/appbar.h"
#include "app/shell/icons.h"
#include "app/shell/main_window.h"
#include "app/shell/router.h"
#include "testing/app_test_env.h"
#include "testing/widget_lookup.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::testkit;

namespace {

// Tool tips of the bar's buttons, left to right as laid out.
QStringList buttonsInOrder(WindowTopBar* bar)
{
    // Walks the layout items in their index order and keeps only tool buttons, so stretches,
    // labels and other widgets drop out and the list matches the left-to-right order on screen.
    QStringList tips;
    QLayout* layout = bar->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* b = qobject_cast<QToolButton*>(layout->itemAt(i)->widget())) {
            // The options menu button has no tool tip, so it is listed under the placeholder that
            // kWindowButtons also uses; every other button is named by its tip.
            tips << (b->toolTip().isEmpty() ? QStringLiteral("<options>") : b->toolTip());
        }
    }
    return tips;
}

// A caption bar at the top of a window of its own, shown.
struct ShownBar
{
    // Declared before the router because the router is built with a pointer to it; members are
    // destroyed in reverse order, so the window and its bar go before the router and the theme.
    ThemeNotifier theme{true};
    // The router's own context carries no router, while the bar receives one carrying this router.
    Router router{PageContext{nullptr, &theme}};
    QWidget window;
    WindowTopBar* bar = nullptr;

    // With a title the bar is built with actions and a title label; without one it is the plain
    // bar that, as buttonsPerUserType shows, has no pageTitle label.
    explicit ShownBar(std::optional<QString> title = std::nullopt)
    {
        // The layout is parented to the window, so the bar added to it becomes the window's child;
        // the stretch keeps the bar at the top.
        auto* layout = new QVBoxLayout(&window);
        const PageContext context{&router, &theme};
        bar = title ? buildWindowTopBarWithActions(context, *title) : buildWindowTopBar(context);
        layout->addWidget(bar);
        layout->addStretch(1);
        // Tall enough that the point (350, 300) used by the hover test lies inside the window but
        // below the bar.
        window.resize(900, 400);
        window.show();
    }
};

// Records the addresses QDesktopServices hands it.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Every address handed to open, in the order received.
    QList<QUrl> opened;
public slots:
    // Reached by name through QDesktopServices::setUrlHandler, which calls a slot taking a QUrl.
    void open(const QUrl& url) { opened << url; }
};

// What every bar ends with after its action buttons: the options button, then the three window
// controls.
const QStringList kWindowButtons{QStringLiteral("<options>"), QStringLiteral("Minimize"),
                                 QStringLiteral("Maximize"), QStringLiteral("Close")};

}  // namespace

class WindowTopBarTest : public QObject
{
    Q_OBJECT

private:
    // Set up once for the whole class; its service runs from initTestCase until cleanupTestCase.
    AppTestEnv _env;

private slots:
    void initTestCase()
    {
        _env.init(QStringLiteral("top-bar"));
        _env.startService();
    }

    // An empty username means the row stays logged out; the admin column says whether the four
    // management buttons are expected between the theme toggle and the account buttons.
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
        // Each row starts logged out, so a user from the previous row cannot leak into this one.
        ApiClient::instance().logOut();
        if (!username.isEmpty()) {
            // The same password constant is used for every seeded user in the rows.
            QVERIFY(runBlocking(ApiClient::instance().login(username, kPassword)));
            QVERIFY(ApiClient::instance().currentUser());
        }
        ThemeNotifier theme(true);
        Router router(PageContext{nullptr, &theme});
        // A page-specific button passed in the action list, expected to come before every shared
        // button.
        auto* pageButton = new IconButton(IconKind::more, QStringLiteral("Page button"));
        std::unique_ptr<WindowTopBar> bar(buildWindowTopBarWithActions(
            PageContext{&router, &theme}, QStringLiteral("A title"), {pageButton}));

        QStringList expected{QStringLiteral("Page button"), QStringLiteral("Data Browser"),
                             QStringLiteral("Bright mode")};
        // For an admin the four management buttons sit between the theme toggle and the account
        // buttons.
        if (admin) {
            expected << QStringLiteral("User management") << QStringLiteral("Scppe management")
                     << QStringLiteral("Schema management") << QStringLiteral("Statistics");
        }
        expected << QStringLiteral("Your Account") << QStringLiteral("Log out");
        // The shared action buttons are followed by the options button and the window controls.
        QCOMPARE(buttonsInOrder(bar.get()), expected + kWindowButtons);
        // actions() counts only the action buttons (page button included), not the options button
        // or the window controls.
        QCOMPARE(bar->actions().size(), expected.size());
        QCOMPARE(bar->title(), std::optional<QString>(QStringLiteral("A title")));
        QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(),
                 QStringLiteral("A title"));
        // The bar's height is the class constant, whatever the buttons inside.
        QCOMPARE(bar->height(), WindowTopBar::kHeight);

        // The login page's bar: no title, the standard buttons only.
        std::unique_ptr<WindowTopBar> plain(buildWindowTopBar(PageContext{&router, &theme}));
        QVERIFY(!plain->title());
        QVERIFY(!plain->findChild<QLabel*>(QStringLiteral("pageTitle")));
        // The plain bar gets no page buttons, so only the page button is removed and the rest keep
        // their order.
        expected.removeFirst();
        QCOMPARE(buttonsInOrder(plain.get()), expected + kWindowButtons);
        // Leaves the shared client logged out for the tests that follow.
        ApiClient::instance().logOut();
    }

    // The theme starts dark, so the toggle's tip names the mode a click would switch to.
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
        // Reads back what the toggle stored through the settings manager.
        QCOMPARE(SettingsManager::getIsDarkMode(), false);
        // Written through to the store, as a fresh reader sees it.
        QSettings fresh(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("sorvan"),
                        QStringLiteral("databrowser"));
        // A separate QSettings object on the same scope, organisation and application shows the
        // value reached the store, not only an in-memory copy.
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
        // Routes must be registered before any push; /login is pushed first so it stays at the
        // bottom of the stack.
        registerRoutes(router);
        router.push(QStringLiteral("/login"));
        QWidget* browser = router.push(QStringLiteral("/browser"));
        auto* bar = browser->findChild<WindowTopBar*>();
        QVERIFY(bar);

        // "Data Browser" on the browser page gives a fresh browser page in its place.
        QTest::mouseClick(buttonWithToolTip(bar, QStringLiteral("Data Browser")), Qt::LeftButton);
        // The stack still holds two entries, so the browser route replaced the top entry instead
        // of stacking a second one, and the page widget is a new one.
        QCOMPARE(router.routeStack(),
                 (QStringList{QStringLiteral("/login"), QStringLiteral("/browser")}));
        QVERIFY(router.currentPage() != browser);

        const QList<QPair<QString, QString>> targets{
            {QStringLiteral("Your Account"), QStringLiteral("/UserAccount")},
            {QStringLiteral("User management"), QStringLiteral("/userManagement")},
            {QStringLiteral("Scppe management"), QStringLiteral("/scopeManagement")},
            {QStringLiteral("Schema management"), QStringLiteral("/schemaManagement")},
        };
        // Each click builds a new page, so the button is looked up on the current page's bar every
        // time; the stack stays at /login plus the target, showing each navigation replaces the
        // top.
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
        // Lets any queued navigation run before checking that the page did not change.
        QCoreApplication::processEvents();
        QCOMPARE(router.currentPage(), before);
        // An unregistered route makes push throw std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, router.push(QStringLiteral("/nowhere")));
    }

    void theWindowButtonsFollowTheWindowState()
    {
        ThemeNotifier theme(true);
        Router router(PageContext{nullptr, &theme});
        QWidget window;
        // Frameless, so maximising and closing go through the bar's own controls.
        window.setWindowFlag(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(&window);
        auto* bar = buildWindowTopBarWithActions(PageContext{&router, &theme}, QStringLiteral("T"));
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(900, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The maximize button's icon kind mirrors the window state, starting as maximize for a
        // normal window.
        QCOMPARE(bar->maximizeButton()->kind(), IconKind::maximize);

        auto* drag = bar->findChild<QWidget*>(QStringLiteral("captionDragArea"));
        // A double click on the drag area toggles maximisation; the state changes asynchronously,
        // hence the waiting checks.
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(200, 10));
        QTRY_VERIFY(window.isMaximized());
        // Once maximised, the same button shows the restore icon and tip.
        QTRY_COMPARE(bar->maximizeButton()->kind(), IconKind::restore);
        QCOMPARE(bar->maximizeButton()->toolTip(), QStringLiteral("Restore"));

        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QTRY_VERIFY(!window.isMaximized());
        QTRY_COMPARE(bar->maximizeButton()->kind(), IconKind::maximize);

        QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
        QTRY_VERIFY(window.isMaximized());
        // The double click also works in the other direction, restoring the window.
        QTest::mouseDClick(drag, Qt::LeftButton, {}, QPoint(200, 10));
        QTRY_VERIFY(!window.isMaximized());

        // The close button only has to hide the window here.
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
        // Exactly one entry, identified by its text and by the data string attached to the action.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().front()->text(), QStringLiteral("About"));
        QCOMPARE(menu->actions().front()->data().toString(), QStringLiteral("MenuItems.about"));
    }

    // A press alone hands nothing to the window manager, so a double click reaches us; the
    // move starts once the pointer has gone the drag distance, and only once.
    void theMoveStartsPastTheDragDistance()
    {
        ShownBar shown(QStringLiteral("T"));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        auto* drag = shown.bar->findChild<CaptionDragArea*>(QStringLiteral("captionDragArea"));
        QVERIFY(drag);
        // Counts how often the area hands a move to the window manager.
        QSignalSpy moves(drag, &CaptionDragArea::systemMoveStarted);
        const QPoint start(200, 10);
        // The platform's drag threshold; the first move stops one pixel short of it.
        const int distance = QApplication::startDragDistance();

        QTest::mousePress(drag, Qt::LeftButton, {}, start);
        QCOMPARE(moves.count(), 0);
        // A move with the left button held (buttons) but no button changing (button), as during a
        // drag.
        QMouseEvent near(QEvent::MouseMove, start + QPoint(distance - 1, 0),
                         drag->mapToGlobal(start + QPoint(distance - 1, 0)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(drag, &near);
        QCOMPARE(moves.count(), 0);
        // One move exactly at the threshold and one past it; a single emission means the move
        // starts once per press, not once per move.
        for (int step : {distance, distance + 10}) {
            QMouseEvent far(QEvent::MouseMove, start + QPoint(step, 0),
                            drag->mapToGlobal(start + QPoint(step, 0)), Qt::NoButton,
                            Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(drag, &far);
        }
        QCOMPARE(moves.count(), 1);
        // Releases at the start point, ending the press before the plain click below.
        QTest::mouseRelease(drag, Qt::LeftButton, {}, start);

        // A click and release without moving starts nothing either.
        QTest::mouseClick(drag, Qt::LeftButton, {}, start);
        QCOMPARE(moves.count(), 1);
    }

    void focusRingOnlyForKeyboardFocus()
    {
        ShownBar shown;
        // The window must be active for setFocus to give the button focus at all.
        QApplication::setActiveWindow(&shown.window);
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        auto* first = qobject_cast<IconButton*>(shown.bar->actions().front());
        auto* options = qobject_cast<IconButton*>(shown.bar->optionsMenuButton());
        QVERIFY(first && options);

        // Focus gained because the window became active draws no ring; only keyboard reasons do.
        first->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(first->hasFocus());
        QVERIFY(!first->showsFocusRing());
        // Cleared first because setFocus on a widget already focused sends no new focus event, so
        // the new reason would never be seen.
        first->clearFocus();
        first->setFocus(Qt::TabFocusReason);
        QVERIFY(first->showsFocusRing());
        // A menu taking the focus for a while keeps the ring.
        QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
        QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
        QApplication::sendEvent(first, &out);
        QApplication::sendEvent(first, &back);
        QVERIFY(first->showsFocusRing());
        // Backtab counts as keyboard focus too, and moving focus away takes the ring off the first
        // button.
        options->setFocus(Qt::BacktabFocusReason);
        QVERIFY(options->showsFocusRing());
        QVERIFY(!first->showsFocusRing());
        options->clearFocus();
        // Focus by mouse shows no ring even on a button that had one before.
        options->setFocus(Qt::MouseFocusReason);
        QVERIFY(options->hasFocus());
        QVERIFY(!options->showsFocusRing());
    }

    // The menu and the about dialog take the pointer without the button seeing it leave.
    void theOptionsHighlightClearsWhenMenuOrAboutCloses()
    {
        ShownBar shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QToolButton* options = shown.bar->optionsMenuButton();
        // The pointer is inside the window but off the options button, so the button should not
        // stay highlighted.
        QCursor::setPos(shown.window.mapToGlobal(QPoint(350, 300)));

        // Marks the button as hovered by hand; opening and hiding the menu stands for the menu
        // closing while it held the pointer.
        options->setAttribute(Qt::WA_UnderMouse, true);
        options->menu()->popup(options->mapToGlobal(QPoint(0, options->height())));
        options->menu()->hide();
        QTRY_VERIFY(!options->testAttribute(Qt::WA_UnderMouse));

        // Triggering the menu's only entry opens the about dialog as a child of the window.
        options->menu()->actions().front()->trigger();
        auto* about = shown.window.findChild<QDialog*>(QStringLiteral("aboutDialog"));
        QVERIFY(about);
        // Hovered again so the dialog's closing is what has to clear it.
        options->setAttribute(Qt::WA_UnderMouse, true);
        about->reject();
        QTRY_VERIFY(!options->testAttribute(Qt::WA_UnderMouse));

        // With the pointer over the button the highlight stays.
        QCursor::setPos(options->mapToGlobal(options->rect().center()));
        options->menu()->popup(options->mapToGlobal(QPoint(0, options->height())));
        options->menu()->hide();
        QTRY_VERIFY(options->testAttribute(Qt::WA_UnderMouse));
    }

    void aboutSaysSoWhenNoBrowserStarts()
    {
        QWidget window;
        window.show();
        showAboutDialog(&window);
        auto* about = window.findChild<QDialog*>(QStringLiteral("aboutDialog"));
        QVERIFY(about);
        // The first push button in the dialog is the releases button.
        auto* releases = about->findChildren<QPushButton*>().front();
        QCOMPARE(releases->text(), QStringLiteral("View Releases"));
        auto* message = about->findChild<QLabel*>(QStringLiteral("noBrowserMessage"));
        QVERIFY(message && message->isHidden());
        // The title keeps its distance from the button.
        QLabel* title = about->findChildren<QLabel*>().front();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        // Measured only after the dialog is exposed, so the layout has placed both widgets; the
        // gap must be at least 24 pixels.
        QVERIFY(releases->geometry().left() - title->geometry().right() >= 24);

        // The offscreen platform starts no browser.
        releases->click();
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(),
                 QStringLiteral("No web browser could be started. The release notes are at "
                                "https://brannoc.sorvan.internal/databrowser/releases"));
        // Plain text, so the address in the message is not rendered as markup.
        QCOMPARE(message->textFormat(), Qt::PlainText);
        // The dialog grows enough to fit its layout with the message shown.
        QVERIFY(about->height() >= about->layout()->minimumSize().height());
        about->reject();

        // A handler that takes the address: no message.
        UrlSink sink;
        // Sends https addresses to the sink instead of a browser; unset right after the click so
        // no later test sees the handler.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        showAboutDialog(&window);
        auto dialogs = window.findChildren<QDialog*>(QStringLiteral("aboutDialog"));
        // The last dialog found is taken as the one just opened.
        QDialog* second = dialogs.back();
        second->findChildren<QPushButton*>().front()->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(sink.opened, QList<QUrl>{QUrl(QStringLiteral(
                                  "https://brannoc.sorvan.internal/databrowser/releases"))});
        QVERIFY(second->findChild<QLabel*>(QStringLiteral("noBrowserMessage"))->isHidden());
        second->reject();
    }

    void theWindowHasTheApplicationIcon()
    {
        MainWindow window;
        QVERIFY(!window.windowIcon().isNull());
        // The icon is rendered at 64 by 64 and the resource image converted to the same format, so
        // only the pixels are compared.
        const QImage icon = window.windowIcon().pixmap(64, 64).toImage();
        QCOMPARE(icon,
                 QImage(QStringLiteral(":/assets/sorvan.png")).convertToFormat(icon.format()));
    }

    // Stops the service started in initTestCase.
    void cleanupTestCase() { _env.stopService(); }
};

// Creates a full widget application, which every test here needs for its windows and dialogs.
QTEST_MAIN(WindowTopBarTest)
#include "window_top_bar_test.moc"
