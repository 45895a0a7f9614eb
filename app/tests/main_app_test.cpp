// Start-up and the login page, driven through the real widgets against the stand-in service.

#include "app/main_app.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/browser/scope_dropdown.h"
#include "app/core/api_client/http_clients.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/shell/login/login_page.h"
#include "app/shell/snack_bar.h"
#include "app/shell/window_top_bar.h"
#include "service_client/http/http_client.h"
#include "testing/app_test_env.h"
#include "testing/wait_bounds.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::testkit;

class MainAppTest : public QObject
{
    Q_OBJECT

private:
    // One service environment is shared by all functions. ThemeNotifier is built with true, and
    // the MainApp is made fresh by startApp in each function and dropped in cleanup.
    AppTestEnv _env;
    ThemeNotifier _theme{true};
    std::unique_ptr<MainApp> _app;

    MainApp* startApp()
    {
        // Any earlier app is destroyed here. The window is shown because the checks on visibility
        // and focus only hold for shown widgets.
        _app = std::make_unique<MainApp>(_theme);
        _app->resize(1000, 700);
        _app->show();
        return _app.get();
    }

    void waitForFirstPage()
    {
        // The login check's end is the first state that has no spinner. The extra processEvents
        // lets work queued at that moment, such as the router showing the first page, run before
        // the test looks at pages.
        QVERIFY2(QTest::qWaitFor([&] { return _app->loginCheck() != MainApp::LoginCheck::running; },
                                 15000),
                 "the login check at start-up did not end within 15 s");
        QCoreApplication::processEvents();
    }

    // Waits for `done` until `deadline`: whether it came. The waits of one function share one
    // deadline short of the function's own time limit (120 s), so that a state that never comes
    // fails in words naming it rather than by the function being killed.
    static bool waitUntil(const std::function<bool()>& done, const QDeadlineTimer& deadline)
    {
        // Each wait gets the deadline's remaining milliseconds as its timeout, so later waits get
        // less. With a 100 s deadline and 30 s already spent, the next wait may take 70 s.
        return QTest::qWaitFor(done, int(std::max<qint64>(0, deadline.remainingTime())));
    }

    // qobject_cast gives nullptr whenever the current page is not a LoginPage, so this also tells
    // whether the login page is showing.
    LoginPage* loginPage() { return qobject_cast<LoginPage*>(_app->router()->currentPage()); }

    std::vector<standin::LoggedRequest> apiRequests() const
    {
        // A stopped service leaves _env.service empty, and the log then reads as empty.
        return _env.service ? _env.service->requestLog() : std::vector<standin::LoggedRequest>{};
    }

    // Fills the page's fields and submits them with the Return key; true when the page reports
    // a successful login.
    static bool signIn(LoginPage* page, const QString& username, const QString& password)
    {
        // The fields are set directly, and Return in the password field submits as the sign-in
        // button would. The spy exists before the key press, so an emission made during it is
        // still counted.
        page->usernameField()->setText(username);
        page->passwordField()->setText(password);
        QSignalSpy finished(page, &LoginPage::loginFinished);
        QTest::keyClick(page->passwordField(), Qt::Key_Return);
        // True only when exactly one loginFinished came within 15 s and its first argument is
        // true.
        return QTest::qWaitFor([&] { return finished.count() == 1; }, 15000) &&
               finished.at(0).at(0).toBool();
    }

    static QToolButton* actionWithToolTip(QWidget* page, const QString& toolTip)
    {
        // Searches every descendant of the page, caption bar included. The first tool button with
        // the tooltip wins, and nullptr means none has it.
        for (auto* b : page->findChildren<QToolButton*>()) {
            if (b->toolTip() == toolTip) {
                return b;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() { _env.init(QStringLiteral("main-app")); }

    // What every function starts from, whatever ran before it: the service up with a fresh log,
    // nobody logged in and no tokens stored. A function that wants otherwise makes it so.
    void init()
    {
        // The service may have been stopped by the previous function. The log is cleared only
        // after the token store has settled, so writes left over from before do not show up as
        // this function's requests.
        _env.startService();
        ApiClient& client = ApiClient::instance();
        if (client.currentUser() || client.storedTokens().accessToken()) {
            client.logOut();
        }
        removeStoredTokens();
        runBlocking(client.storedTokens().settled());
        _env.service->clearRequestLog();
    }

    void cleanup()
    {
        if (_env.service) {
            // Failures injected with kUntilReset last until this reset, so they are undone before
            // the next function.
            _env.service->resetSwitches();
        }
        _app.reset();
        // Widgets put up for deleteLater are destroyed now, so none of them are still around when
        // the next function starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void startupWithTheServiceStoppedShowsTheErrorText()
    {
        // With stored tokens the login check has to ask the service. With the service stopped that
        // request fails, and the check ends as failed rather than logged out.
        _env.stopService();
        storeTokens(QStringLiteral("stale-access"), QStringLiteral("stale-refresh"));
        startApp();
        QCOMPARE(_app->loginCheck(), MainApp::LoginCheck::running);
        QVERIFY(
            _app->router()->currentPage()->findChild<QWidget*>(QStringLiteral("progressSpinner")));
        waitForFirstPage();
        QCOMPARE(_app->loginCheck(), MainApp::LoginCheck::failed);
        auto* text = _app->router()->currentPage()->findChild<QLabel*>(QStringLiteral("errorText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Error occurred"));
        QVERIFY(text->isVisible());
        // The window can still be closed from its own bar.
        QVERIFY(_app->router()->currentPage()->findChild<WindowTopBar*>());
    }

    void startupWithoutTokensShowsTheLoginPageAndSendsNothing()
    {
        _env.startService();
        removeStoredTokens();
        _env.service->clearRequestLog();
        startApp();
        waitForFirstPage();
        QCOMPARE(_app->loginCheck(), MainApp::LoginCheck::loggedOut);
        // A single route: the login page is the root, not pushed on top of something else.
        QCOMPARE(_app->router()->routeStack(), QStringList{QStringLiteral("/login")});
        QVERIFY(loginPage());
        QCOMPARE(loginPage()->title(), QStringLiteral("Login Page"));
        QVERIFY(loginPage()->rememberMeBox()->isChecked());
        // The user name takes the keyboard at once, not the first caption button.
        QApplication::setActiveWindow(_app.get());
        // Focus is only reported within the active window, so the test makes the window active and
        // waits for it.
        QVERIFY(QTest::qWaitForWindowActive(_app.get()));
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget*>(loginPage()->usernameField()));
        // The login check, which alone would ask the service here, has ended: whatever it asked
        // was answered before, so it is in the log.
        QVERIFY(apiRequests().empty());
    }

    void submittingEmptyFieldsShowsRequiredFieldTwice()
    {
        startApp();
        waitForFirstPage();
        QVERIFY(loginPage());
        _env.service->clearRequestLog();
        // The checks right after the click expect the validation to run inside the click, without
        // the event loop.
        QTest::mouseClick(loginPage()->signInButton(), Qt::LeftButton);
        QCOMPARE(loginPage()->usernameError()->text(), QStringLiteral("Required field"));
        QCOMPARE(loginPage()->passwordError()->text(), QStringLiteral("Required field"));
        QVERIFY(loginPage()->usernameError()->isVisible());
        QVERIFY(loginPage()->passwordError()->isVisible());
        QCOMPARE(loginPage()->submissions(), 0);

        // Filling one field clears its message at the next submission only.
        loginPage()->usernameField()->setText(QStringLiteral("   "));
        // A user name of three spaces counts as filled for this check: its message goes at this
        // submission. The password's message stays, and nothing is submitted.
        QTest::keyClick(loginPage()->passwordField(), Qt::Key_Return);
        QVERIFY(!loginPage()->usernameError()->isVisible());
        QVERIFY(loginPage()->passwordError()->isVisible());
        // No login was started, so none can be on its way.
        QCOMPARE(loginPage()->submissions(), 0);
        QVERIFY(apiRequests().empty());
    }

    void theEyeButtonShowsAndHidesThePassword()
    {
        startApp();
        waitForFirstPage();
        QLineEdit* pw = loginPage()->passwordField();
        pw->setText(QStringLiteral("abc"));
        QCOMPARE(pw->echoMode(), QLineEdit::Password);
        loginPage()->passwordVisibilityAction()->trigger();
        QCOMPARE(pw->echoMode(), QLineEdit::Normal);
        loginPage()->passwordVisibilityAction()->trigger();
        QCOMPARE(pw->echoMode(), QLineEdit::Password);
        QCOMPARE(pw->text(), QStringLiteral("abc"));
    }

    void aWrongPasswordShowsTheSnackBarAndKeepsThePage()
    {
        startApp();
        waitForFirstPage();
        LoginPage* page = loginPage();
        QVERIFY(page);
        page->usernameField()->setText(QStringLiteral("user"));
        page->passwordField()->setText(QStringLiteral("not the password"));
        QSignalSpy finished(page, &LoginPage::loginFinished);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QCOMPARE(finished.at(0).at(0).toBool(), false);

        // The service answered 401, which also logged out; the same login page stays.
        bool saw401 = false;
        for (const auto& r : apiRequests()) {
            // The token request must have come back with 401 at least once; the log may hold other
            // requests around it.
            saw401 = saw401 || (r.path == "/api/v2/token" && r.status == 401);
        }
        QVERIFY(saw401);
        QCoreApplication::processEvents();
        QCOMPARE(loginPage(), page);
        QCOMPARE(_app->router()->depth(), 1);
        SnackBar* bar = SnackBar::current(page);
        QVERIFY(bar);
        QCOMPARE(bar->text(),
                 QStringLiteral("Authentication failed. Please check your credentials."));
        QVERIFY(bar->isVisible());
        QCOMPARE(page->usernameField()->text(), QStringLiteral("user"));
        QCOMPARE(page->passwordField()->text(), QStringLiteral("not the password"));

        // A downward swipe dismisses it.
        const QPoint start = bar->rect().center();
        // QTest has no drag, so the move is built by hand with LeftButton in its buttons, 40 px
        // below the press, between a real press and release.
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 40)),
                         QPointF(bar->mapToGlobal(start + QPoint(0, 40))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(0, 40));
        QTRY_VERIFY(SnackBar::current(page) == nullptr);
    }

    // A failed login's words go once a login succeeds: they are not left over the browser page
    // for the rest of their reading time.
    void aSuccessfulLoginTakesDownTheFailuresWords()
    {
        // The failed login shows its snack bar first, and a later successful login on the same
        // page must take it down.
        startApp();
        waitForFirstPage();
        LoginPage* page = loginPage();
        QVERIFY(page);
        QVERIFY(!signIn(page, QStringLiteral("admin"), QStringLiteral("not the password")));
        QCoreApplication::processEvents();
        SnackBar* failure = SnackBar::current(page);
        QVERIFY2(failure, "the failed login showed no words");
        QCOMPARE(failure->text(),
                 QStringLiteral("Authentication failed. Please check your credentials."));
        // QPointer, because the bar may be deleted rather than hidden. Either way counts as gone.
        QPointer<SnackBar> shown = failure;

        QVERIFY(signIn(page, QStringLiteral("admin"), kPassword));
        QCoreApplication::processEvents();
        QCOMPARE(_app->router()->routeStack(),
                 (QStringList{QStringLiteral("/login"), QStringLiteral("/browser")}));
        QWidget* browser = _app->router()->currentPage();
        QVERIFY(browser && browser != page);
        // The new browser page must not show a snack bar of its own either.
        QVERIFY2(!shown || !shown->isVisible(), "the failed login's words are still shown");
        QCOMPARE(SnackBar::current(browser), nullptr);
    }

    // A login that the service gives no answer to says so, with the service's address and what
    // happened; any answer it gave, an error status included, is a refusal of the credentials.
    void aLoginWithoutAnAnswerSaysWhatHappened_data()
    {
        // Three ways a login can fail, with the expected words: no connection, headers followed by
        // nothing, and an error status. Only the last one counts as refused credentials.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        const QString address = _env.baseUrl();
        QTest::newRow("service stopped")
            << QStringLiteral("stopped")
            << QStringLiteral("The service at %1 could not be reached: Connection refused")
                   .arg(address);
        QTest::newRow("headers, then nothing")
            << QStringLiteral("headers")
            << QStringLiteral(
                   "No whole answer came from the service at %1: The answer stopped "
                   "coming (nothing for 1 s after its headers).")
                   .arg(address);
        QTest::newRow("an error status")
            << QStringLiteral("503")
            << QStringLiteral("Authentication failed. Please check your credentials.");
    }
    void aLoginWithoutAnAnswerSaysWhatHappened()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        startApp();
        waitForFirstPage();
        LoginPage* page = loginPage();
        QVERIFY(page);
        // A reference to the shared client's options, so the change reaches the login's own
        // request. It is put back before any check, so a failing check cannot leave the 1 s
        // timeout in place for later functions.
        auto& options = serviceHttpClient()->options();
        const auto receiveTimeout = options.receiveTimeout;
        if (fault == QLatin1String("stopped")) {
            _env.stopService();
        } else if (fault == QLatin1String("headers")) {
            // A 1 s receive timeout makes the answer that stops after its headers fail within a
            // second. That is the "1 s" in the expected text.
            options.receiveTimeout = std::chrono::seconds(1);
            _env.service->sendHeadersOnlyNext("/api/v2/token", standin::kUntilReset);
        } else {
            _env.service->failNext(503, standin::Listener::Api, "/api/v2/token",
                                   standin::kUntilReset);
        }
        const bool loggedIn = signIn(page, QStringLiteral("user"), kPassword);
        options.receiveTimeout = receiveTimeout;
        QVERIFY(!loggedIn);
        QCOMPARE(loginPage(), page);
        SnackBar* bar = SnackBar::current(page);
        QVERIFY(bar);
        QCOMPARE(bar->text(), text);
        // No credentials and no query in it.
        QVERIFY(!bar->text().contains(QStringLiteral("user")));
        // The words must not repeat the user name or the password; the password is kPassword.
        QVERIFY(!bar->text().contains(kPassword));
    }

    void withoutRememberMeTheTokensStayInMemoryOnly()
    {
        removeStoredTokens();
        startApp();
        waitForFirstPage();
        LoginPage* page = loginPage();
        // The box starts checked; unchecking it before signing in keeps the tokens out of storage.
        page->rememberMeBox()->setChecked(false);
        QVERIFY(signIn(page, QStringLiteral("user"), kPassword));
        QCOMPARE(_app->router()->routeStack(),
                 (QStringList{QStringLiteral("/login"), QStringLiteral("/browser")}));
        QVERIFY(_app->router()->currentPage()->isVisible());

        // The fire-and-forget store work has ended.
        runBlocking(ApiClient::instance().storedTokens().settled());
        // The in-memory store holds an access token while the stored settings hold none of the
        // three keys.
        QVERIFY(ApiClient::instance().storedTokens().accessToken().has_value());
        QVERIFY(!storedToken("accessToken"));
        QVERIFY(!storedToken("refreshToken"));
        QVERIFY(!storedToken("expiresAt"));

        // A standard user has no administration buttons; log out leaves one login page.
        QWidget* browser = _app->router()->currentPage();
        QVERIFY(!actionWithToolTip(browser, QStringLiteral("User management")));
        QToolButton* logOut = actionWithToolTip(browser, QStringLiteral("Log out"));
        QVERIFY(logOut);
        QTest::mouseClick(logOut, Qt::LeftButton);
        // Logging out leaves only the login route, with a new LoginPage, not the one used to sign
        // in.
        QCOMPARE(_app->router()->routeStack(), QStringList{QStringLiteral("/login")});
        QVERIFY(loginPage() && loginPage() != page);
        QVERIFY(!ApiClient::instance().currentUser());
    }

    // The login page that a log-out leads to is built after the user is dropped, so it shows
    // every shared button whoever was logged in, after the log-out button and after a 401.
    void theLoginPageAfterALogOutShowsEveryButton_data()
    {
        // Eight rows: four users, each logged out once by the log-out button and once by a 401 on
        // the user's own record.
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("by401");
        for (const char* user : {"user", "admin", "scopeadmin", "super"}) {
            QTest::addRow("%s, log-out button", user) << QString::fromLatin1(user) << false;
            QTest::addRow("%s, 401", user) << QString::fromLatin1(user) << true;
        }
    }

    void theLoginPageAfterALogOutShowsEveryButton()
    {
        QFETCH(QString, username);
        QFETCH(bool, by401);
        removeStoredTokens();
        startApp();
        waitForFirstPage();
        LoginPage* page = loginPage();
        QVERIFY(page);
        QVERIFY(signIn(page, username, kPassword));
        QWidget* browser = _app->router()->currentPage();
        QCOMPARE(browser->objectName(), QStringLiteral("browserApp"));
        // Only "user" is a standard user; the other three see the user-management button before
        // logging out.
        const bool standard = username == QLatin1String("user");
        QCOMPARE(actionWithToolTip(browser, QStringLiteral("User management")) != nullptr,
                 !standard);

        if (by401) {
            // The browser's scope list reads a standard user's record too: under load its read
            // went out after this one and took the fault. It has ended before the fault is set.
            auto* scopes = browser->findChild<ScopeDropdown*>();
            // Until the scope list has finished loading, its own read of the user could take the
            // injected 401 first. Waiting keeps the failure for the request made below.
            QVERIFY(scopes);
            QTRY_VERIFY(scopes->state() != ScopeDropdown::State::loading);
            _env.service->failNext(401, standin::Listener::Api, "/user/me", standin::kUntilReset);
            // The 401 on the user's record is what logs the user out; the route check after it
            // confirms the switch to the login page.
            QVERIFY(runTask(ApiClient::instance().getUserMe()).error);
        } else {
            QTest::mouseClick(actionWithToolTip(browser, QStringLiteral("Log out")),
                              Qt::LeftButton);
        }
        QCOMPARE(_app->router()->routeStack(), QStringList{QStringLiteral("/login")});
        QVERIFY(!ApiClient::instance().currentUser());
        LoginPage* after = loginPage();
        QVERIFY(after && after != page);
        // Every shared button is expected on the new login page, whichever user was logged out.
        for (const char* tip :
             {"Data Browser", "Bright mode", "User management", "Scppe management",
              "Schema management", "Statistics", "Your Account", "Log out"}) {
            QVERIFY2(actionWithToolTip(after, QString::fromLatin1(tip)), tip);
        }
    }

    void validStoredTokensMakeTheBrowserTheFirstPage()
    {
        // Logging in through the client stores the tokens. Clearing the in-memory copy afterwards
        // makes the start-up read them back from storage.
        QVERIFY(runBlocking(ApiClient::instance().login(QStringLiteral("admin"), kPassword)));
        runBlocking(ApiClient::instance().storedTokens().settled());
        QVERIFY(storedToken("accessToken"));
        QVERIFY(storedToken("refreshToken"));
        ApiClient::instance().storedTokens().clear();
        _env.service->clearRequestLog();

        startApp();
        waitForFirstPage();
        QCOMPARE(_app->loginCheck(), MainApp::LoginCheck::loggedIn);
        QCOMPARE(_app->router()->routeStack(), QStringList{QStringLiteral("/browser")});
        QWidget* browser = _app->router()->currentPage();
        QCOMPARE(browser->objectName(), QStringLiteral("browserApp"));
        auto* title = browser->findChild<QLabel*>(QStringLiteral("pageTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Data Velquin"));
        const auto log = apiRequests();
        QVERIFY(!log.empty());
        // The first request after start-up is the user record, sent with a token the service takes
        // as valid.
        QCOMPARE(log.front().path, std::string("/api/v2/user/me/"));
        QCOMPARE(log.front().authState, std::string("valid"));
        // An administrator sees the management buttons.
        QVERIFY(actionWithToolTip(browser, QStringLiteral("User management")));
    }

    // A token refresh whose answer stops after its headers keeps the user on the browser page
    // with the words in the list; once the service answers again, Retry refreshes and loads.
    void aStalledRefreshKeepsTheBrowserPage()
    {
        // One deadline of 100 s for all waits, short of the 120 s function limit.
        const QDeadlineTimer deadline(100000);
        QVERIFY(runBlocking(ApiClient::instance().login(QStringLiteral("admin"), kPassword)));
        runBlocking(ApiClient::instance().storedTokens().settled());
        ApiClient::instance().storedTokens().clear();
        startApp();
        waitForFirstPage();
        QCOMPARE(_app->router()->routeStack(), QStringList{QStringLiteral("/browser")});
        QWidget* browser = _app->router()->currentPage();
        auto* list = browser->findChild<MeasurementList*>();
        QVERIFY(list);

        auto& options = serviceHttpClient()->options();
        const auto receiveTimeout = options.receiveTimeout;
        // Put back on any way out, a failed wait included.
        const auto restore = qScopeGuard([&] { options.receiveTimeout = receiveTimeout; });
        // With a 1 s receive timeout, the stalled refresh fails quickly, and its words give 1 s.
        options.receiveTimeout = std::chrono::seconds(1);
        // Only the program's own expiry: a start-up request still under way keeps a token the
        // service takes. The old code sent the waiting requests on when the refresh failed.
        QVERIFY2(waitUntil([&] { return !list->loader().isFetching(); }, deadline),
                 "the browser's first dataset list did not finish loading");
        // Putting the expiry 1 s in the past makes the next request refresh first. Waiting for the
        // first load to finish means no start-up request still carries the old token.
        ApiClient::instance().storedTokens().setExpiresAt(
            sorvan::DateTime::now().addMicroseconds(-1'000'000));
        _env.service->sendHeadersOnlyNext("/api/v2/token", standin::kUntilReset);
        _env.service->clearRequestLog();
        // Choosing a scope makes the list load again. That load needs the refresh, which then
        // stalls after its headers.
        QuerySelectionNotifier::instance().updateScope(
            brannoc::ScopeRead::create([](brannoc::ScopeRead::Builder& b) {
                b.name("A").uuid(kScope).description("scope a").archived(false);
                b.created(sorvan::DateTime::utc(2024, 1, 1))
                    .modified(sorvan::DateTime::utc(2024, 1, 1));
            }));
        const QString words = QStringLiteral(
            "The service's datasets could not be loaded: The session could not be renewed: The "
            "answer stopped coming (nothing for 1 s after its headers).");
        QVERIFY2(waitUntil([&] { return list->centreText() == words; }, deadline),
                 qPrintable(QStringLiteral("the stalled refresh's words did not come to the list, "
                                           "which says: ") +
                            list->centreText()));
        // Put back at once, so the Retry below refreshes under the usual timeout.
        options.receiveTimeout = receiveTimeout;
        QCOMPARE(_app->router()->routeStack(), QStringList{QStringLiteral("/browser")});
        QCOMPARE(_app->router()->currentPage(), browser);
        QVERIFY(!loginPage());
        QVERIFY(ApiClient::instance().currentUser());
        // A stalled refresh must not look like a refusal: no request may have come back with 401,
        // and the user stays logged in.
        for (const auto& r : apiRequests()) {
            QVERIFY2(r.status != 401, r.path.c_str());
        }

        // With the switches reset the service answers again. The search keeps the last visible
        // "Retry" button the list holds.
        _env.service->resetSwitches();
        QPushButton* retry = nullptr;
        for (auto* b : list->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Retry") && b->isVisible()) {
                retry = b;
            }
        }
        QVERIFY(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        const QString empty =
            QStringLiteral("No datasets were found. \nTry to change your selection.");
        QVERIFY2(waitUntil([&] { return list->centreText() == empty; }, deadline),
                 qPrintable(QStringLiteral("the retried list did not load, and says: ") +
                            list->centreText()));
        QCOMPARE(_app->router()->routeStack(), QStringList{QStringLiteral("/browser")});
        // A Retry that succeeds has renewed the session, so the new expiry lies in the future.
        QVERIFY(ApiClient::instance().storedTokens().expiresAt()->isAfter(sorvan::DateTime::now()));
    }

    void storedTokensTheServiceRejectsLeadToOneLoginPage()
    {
        // Tokens the service does not accept: the check ends logged out, and the stored copy is
        // removed.
        storeTokens(QStringLiteral("forged-access"), QStringLiteral("forged-refresh"));
        startApp();
        waitForFirstPage();
        QCOMPARE(_app->loginCheck(), MainApp::LoginCheck::loggedOut);
        QCOMPARE(_app->router()->routeStack(), QStringList{QStringLiteral("/login")});
        QVERIFY(loginPage());
        runBlocking(ApiClient::instance().storedTokens().settled());
        QVERIFY(!storedToken("accessToken"));
    }

    void aThemeToggleKeepsThePageAndTheLoginCheck()
    {
        startApp();
        waitForFirstPage();
        QWidget* page = _app->router()->currentPage();
        const auto requests = apiRequests().size();
        // The Window colour is read before the toggle, to compare against after each toggle.
        const QColor before = _app->palette().color(QPalette::Window);
        _theme.toggleTheme();
        QCoreApplication::processEvents();
        QCOMPARE(_app->router()->currentPage(), page);
        // Switching the theme sends no request, so the login check is not run again.
        QCOMPARE(apiRequests().size(), requests);
        QVERIFY(_app->palette().color(QPalette::Window) != before);
        _theme.toggleTheme();
        // No processEvents before this check: toggling back must put the palette back at once, to
        // the same colour as before.
        QCOMPARE(_app->palette().color(QPalette::Window), before);
    }

    void theSelectionIsStoredOnChangeNotAtLoad()
    {
        QSettings& prefs = sharedPreferences();
        // The key is removed first, so only the start-up itself could have written it.
        prefs.remove(QStringLiteral("scopeSelection"));
        startApp();
        waitForFirstPage();
        QVERIFY(!prefs.contains(QStringLiteral("scopeSelection")));
        QuerySelectionNotifier::instance().updateRanking(1);
        QVERIFY(prefs.contains(QStringLiteral("scopeSelection")));
        // Setting the ranking back writes the selection again and leaves it as later functions
        // expect it.
        QuerySelectionNotifier::instance().updateRanking(std::nullopt);
    }

    void cleanupTestCase()
    {
        // The app goes before the service, so nothing is still talking to the service when it
        // stops.
        _app.reset();
        _env.stopService();
    }
};

QTEST_MAIN(MainAppTest)
#include "main_app_test.moc"
