// The own account page against the stand-in service: what it shows, what "Update" sends, the
// outcome messages, a page without a user record, and a 401.

#include "app/admin/user_me/user_account_page.h"
#include "app/admin/form_widgets.h"
#include "app/admin/tests/admin_test_support.h"
#include "app/shell/window_top_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::app::admintest;

namespace {

// Drives the own-account page through AdminTestEnv and the test service. show() logs a user in,
// routes to /UserAccount and waits until the page stops loading; update() clicks the page's button
// and waits for updateFinished. The tests then compare the labels and fields the page built, the
// request lines the env logged (cleared right before the step under test), the snack bar text, and
// the service's state read back through ApiClient. cleanup() stops the env after each slot, so no
// login or log carries from one test to the next.
const QString kUserMe = QStringLiteral("GET /api/v2/user/me/");

// Collects the text of every QLabel below content at any depth; callers only use contains on the
// result, so label order and duplicates do not matter.
QStringList labelTexts(QWidget* content)
{
    QStringList out;
    for (auto* label : content->findChildren<QLabel*>()) {
        out << label->text();
    }
    return out;
}

}  // namespace

class UserAccountPageTest : public QObject
{
    Q_OBJECT

private:
    AdminTestEnv env;

    // Returns null when the env fails to start, when the router's current page is not a
    // UserAccountPage, or when isLoading stays true past qWaitFor's default timeout; callers
    // QVERIFY the result, so any of these ends the test there.
    UserAccountPage* show(const QString& user)
    {
        if (!env.start(user, QStringLiteral("/UserAccount"))) {
            return nullptr;
        }
        auto* page = qobject_cast<UserAccountPage*>(env.router->currentPage());
        if (!page || !QTest::qWaitFor([page] { return !page->isLoading(); })) {
            return nullptr;
        }
        return page;
    }

    bool update(UserAccountPage* page)
    {
        // The spy exists before the click, so an updateFinished emitted during the click itself is
        // still caught; the result is false if the signal never arrives within the wait.
        QSignalSpy finished(page, &UserAccountPage::updateFinished);
        QTest::mouseClick(page->updateButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !finished.isEmpty(); });
    }

private slots:
    void initTestCase()
    {
        // The env is set up once for the whole run, and the router window is shown so clicks and
        // visibility checks act on a shown widget.
        env.init(QStringLiteral("user-account"));
        env.router->show();
    }

    void cleanup() { env.stop(); }

    void aStandardUserSeesTheirAccountAndNoManagementButtons()
    {
        UserAccountPage* page = show(QStringLiteral("bo"));
        QVERIFY(page);
        QCOMPARE(page->topBar()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(),
                 QStringLiteral("My Account"));
        // None of these management tool tips may appear for a standard user; the tip is passed to
        // QVERIFY2 so a failure names the button that was found.
        for (const char* tip :
             {"User management", "Scppe management", "Schema management", "Statistics"}) {
            QVERIFY2(!buttonWithToolTip(page->topBar(), QString::fromLatin1(tip)), tip);
        }
        QVERIFY(buttonWithToolTip(page->topBar(), QStringLiteral("Your Account")));
        // Each expected line is a whole label text such as "Username: bo", so a name and a value
        // put in two separate labels would fail here.
        const QStringList texts = labelTexts(page->content());
        for (const char* line : {"Username: bo", "First Name: Bob", "Last Name: Brandt",
                                 "User Type: standardUser", "Account Active: Yes", "Scopes:"}) {
            QVERIFY2(texts.contains(QString::fromLatin1(line)), line);
        }
        QCOMPARE(page->emailField()->text(), QStringLiteral("bo@x.org"));
        // The password field starts empty and masked; it is never filled from the record.
        QCOMPARE(page->passwordField()->text(), QString());
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Password);
        // One card per scope of the record: bo is in Alpha.
        const auto cards = page->content()->findChildren<CardFrame*>(QStringLiteral("scopeCard"));
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0]->findChild<QLabel*>(QStringLiteral("scopeName"))->text(),
                 QStringLiteral("Alpha"));
        QVERIFY(labelTexts(cards[0]).contains(QStringLiteral("scope a")));
        // Showing the page made exactly one request, the current user.
        QCOMPARE(env.lines(), QStringList{kUserMe});
    }

    // "Update" sends the e-mail unless it is empty and the password only when typed.
    void whatUpdateSends_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("body");
        // The unchanged row still sends the e-mail, because only an empty e-mail is left out; the
        // password key appears only in rows where one is typed.
        QTest::newRow("unchanged")
            << QStringLiteral("bo@x.org") << QString() << QStringLiteral(R"({"email":"bo@x.org"})");
        QTest::newRow("new e-mail and password")
            << QStringLiteral("bob@y.org") << QStringLiteral("new pw of bo")
            << QStringLiteral(R"({"email":"bob@y.org","password":"***"})");
        QTest::newRow("empty e-mail") << QString() << QStringLiteral("new pw of bo")
                                      << QStringLiteral(R"({"password":"***"})");
    }

    void whatUpdateSends()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, body);
        UserAccountPage* page = show(QStringLiteral("bo"));
        QVERIFY(page);
        // setText replaces the loaded e-mail, while keyClicks types into the empty password field;
        // an empty password types nothing, so the field stays empty.
        page->emailField()->setText(email);
        QTest::keyClicks(page->passwordField(), password);
        // Clearing after show() leaves only the requests that Update causes in the log.
        env.clearLog();
        QVERIFY(update(page));
        const QString patch = QStringLiteral("PATCH /api/v2/user/me?username=bo");
        QCOMPARE(env.bodyOf(patch), body);
        QCOMPARE(SnackBar::current(page)->text(), QStringLiteral("Account updated"));
        // The page is built again: the current user is asked for, the fields keep their texts.
        QTRY_VERIFY(!page->isLoading());
        // The PATCH comes first and exactly one new GET of the current user follows it.
        QCOMPARE(env.lines(), (QStringList{patch, kUserMe}));
        QCOMPARE(page->emailField()->text(), email);
        QCOMPARE(page->passwordField()->text(), password);
        // The service holds the change.
        const auto me = sorvan::testkit::runBlocking(ApiClient::instance().getUserMe());
        QCOMPARE(QString::fromStdString(me->email()),
                 email.isEmpty() ? QStringLiteral("bo@x.org") : email);
        // A login with the new password proves the service stored it; when no password was typed
        // there is nothing new to check.
        if (!password.isEmpty()) {
            QVERIFY(sorvan::testkit::runBlocking(
                ApiClient::instance().login(QStringLiteral("bo"), password, false)));
        }
    }

    void aRefusedUpdateSaysSoAndKeepsTheFields()
    {
        // eve's record has no scopes, and the service refuses the malformed address set below.
        UserAccountPage* page = show(QStringLiteral("eve"));
        QVERIFY(page);
        // A user in no scope: the heading and no cards.
        QVERIFY(page->content()->findChildren<CardFrame*>(QStringLiteral("scopeCard")).isEmpty());
        page->emailField()->setText(QStringLiteral("not an address"));
        QVERIFY(update(page));
        // The shown text is passed to QVERIFY2, so a failure prints the message actually
        // displayed.
        QVERIFY2(SnackBar::current(page)->text().startsWith(QStringLiteral("Update failed: ")),
                 qPrintable(SnackBar::current(page)->text()));
        QCOMPARE(page->emailField()->text(), QStringLiteral("not an address"));
        // A second press sends a second update.
        env.clearLog();
        QVERIFY(update(page));
        // Exactly one PATCH is logged for the second press, so the refused first update left no
        // retry or queued request behind.
        QCOMPARE(env.count(QStringLiteral("PATCH /api/v2/user/me")), 1);
    }

    void aThemeChangeAsksForTheUserAgain()
    {
        UserAccountPage* page = show(QStringLiteral("bo"));
        QVERIFY(page);
        env.clearLog();
        // A resize alone must not reload the page: after its events are handled the log is still
        // empty.
        env.router->resize(800, 600);
        QCoreApplication::processEvents();
        QCOMPARE(env.lines(), QStringList());
        // Each theme toggle rebuilds the page, which is loading right after the toggle and asks
        // for the current user again.
        env.theme.toggleTheme();
        QVERIFY(page->isLoading());
        QTRY_VERIFY(!page->isLoading());
        env.theme.toggleTheme();
        QTRY_VERIFY(!page->isLoading());
        QCOMPARE(env.lines(), (QStringList{kUserMe, kUserMe}));
        // The page counts three requests, the one from show() plus one per toggle, while the log
        // holds only two because it was cleared after show().
        QCOMPARE(page->userMeRequests(), 3);
    }

    void a401OnUpdateLeavesTheLoginPageAlone()
    {
        UserAccountPage* page = show(QStringLiteral("bo"));
        QVERIFY(page);
        QPointer<UserAccountPage> watched(page);
        // The next request on this path answers 401; the PATCH sent by the click below is that
        // request.
        env.service->failNext(401, standin::Listener::Api, "/api/v2/user/me");
        QTest::mouseClick(page->updateButton(), Qt::LeftButton);
        // A 401 sends the router to /login and the page is destroyed, which the QPointer shows by
        // becoming null; no snack bar may remain on the router.
        QTRY_COMPARE(env.router->currentRoute(), QStringLiteral("/login"));
        QTRY_VERIFY(!watched);
        QVERIFY(!SnackBar::current(env.router.get()));
    }

    void withoutAUserRecordThePageSaysSo()
    {
        // start is given no route, and logOut then drops the current user before the page is
        // built.
        QVERIFY(env.start(QStringLiteral("bo")));
        ApiClient::instance().logOut();
        QVERIFY(!ApiClient::instance().currentUser());
        env.clearLog();
        // The page is built directly from a PageContext instead of through the router.
        UserAccountPage page(PageContext{env.router.get(), &env.theme});
        QVERIFY(!page.hasUser());
        QVERIFY(!page.isLoading());
        QCOMPARE(page.messageLabel()->text(), QStringLiteral("No user is logged in."));
        // Without a user no update button is created, so updateButton returns null.
        QVERIFY(!page.updateButton());
        QCoreApplication::processEvents();
        // Even after pending events run, nothing is logged: without a user the page asks the
        // service for nothing.
        QCOMPARE(env.lines(), QStringList());
    }

    void cleanupTestCase() { env.stop(); }
};

QTEST_MAIN(UserAccountPageTest)
#include "user_account_page_test.moc"
