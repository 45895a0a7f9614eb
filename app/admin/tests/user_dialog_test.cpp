// The user dialog against the stand-in service, in the time zone the test runs in (it runs
// under TZ=Etc/GMT-2 and under TZ=America/New_York): the create and update bodies, the
// disable-on date, the "Active" switch, scope memberships, failures and a 401.

#include "app/admin/user_mgmt/user_dialog.h"
#include "app/admin/form_widgets.h"
#include "app/admin/record_table.h"
#include "app/admin/tests/admin_test_support.h"
#include "app/admin/user_mgmt/scope_multi_select.h"
#include "app/admin/user_mgmt/user_management_page.h"
#include "app/shell/icons.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::app::admintest;

namespace {

// Drives UserDialog through the user management page and compares what it sends. openDialog opens
// it for a new user via the add button or for an existing one via its row, waits until loading
// ends and clears the log, so each test sees only the requests its own submit causes. Tests fill
// fields with key clicks, tick scope options with choose(), submit, and check the logged lines in
// order: a POST or PATCH of the user, then scope assign or remove calls, then the list refresh
// kRefresh. Expected dates depend on the process TZ, which eastOfUtc reads, and the locale is
// fixed to US English so the date field uses M/d/yyyy.
const QString kRefresh = QStringLiteral("GET /api/v2/users/?offset=0&limit=500");

// True only for TZ=Etc/GMT-2, which is two hours east of UTC in spite of the minus sign in the
// POSIX-style name; any other zone, New York included, takes the other branch of each expectation.
bool eastOfUtc()
{
    return qEnvironmentVariable("TZ") == QStringLiteral("Etc/GMT-2");
}

// Builds the logged line of a membership change, e.g. assign(kScopeBeta, "ann", false) gives
// "DELETE /api/v2/scope/remove_members/?scope_uuid=" followed by Beta's uuid and "&username=ann".
QString assign(const QString& scope, const QString& username, bool add = true)
{
    return (add ? QStringLiteral("PUT /api/v2/scope/assign_members/")
                : QStringLiteral("DELETE /api/v2/scope/remove_members/")) +
           QStringLiteral("?scope_uuid=%1&username=%2").arg(scope, username);
}

}  // namespace

class UserDialogTest : public QObject
{
    Q_OBJECT

private:
    AdminTestEnv env;

    UserManagementPage* openPage()
    {
        return env.showPage<UserManagementPage>(QStringLiteral("/userManagement"));
    }

    // An empty username opens the add form; otherwise the named row is clicked. Null is returned
    // if no row matches, the page holds no dialog, or loading does not end within the wait. The
    // log is cleared last, so the dialog's own load requests never appear in a test's comparisons.
    UserDialog* openDialog(UserManagementPage* p, const QString& username = {})
    {
        if (username.isEmpty()) {
            QTest::mouseClick(p->addButton(), Qt::LeftButton);
        } else if (!clickRow(p, username)) {
            return nullptr;
        }
        UserDialog* dialog = p->dialog();
        if (!dialog || !QTest::qWaitFor([dialog] {
                return dialog->loadState() != UserDialog::LoadState::loading;
            })) {
            return nullptr;
        }
        env.clearLog();
        return dialog;
    }

    // Sets the check state of every option whose text equals label and then hides the popup; a
    // label not in the list changes nothing. Tests read the chips right after, so the selection
    // must follow check-state changes made this way, not only mouse clicks.
    static void choose(ScopeMultiSelect* selection, const QString& label, bool chosen)
    {
        selection->openOptions();
        QListWidget* list = selection->optionList();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == label) {
                list->item(i)->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
            }
        }
        list->window()->hide();
    }

    // A date `days` after today as the field takes it.
    static QString typedDay(const UserDialog* dialog, int days)
    {
        return QDate::currentDate().addDays(days).toString(dialog->dateFormat());
    }

private slots:
    void initTestCase()
    {
        // The default locale is set before init, so every dialog created later uses US English and
        // its M/d/yyyy date format.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        env.init(QStringLiteral("user-dialog"));
        env.router->show();
    }

    void cleanup() { env.stop(); }

    void newUserWithTwoScopes()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Add New User"));
        QVERIFY(dialog->usernameField()->isVisible());
        // No user type is preselected: index -1 leaves the placeholder showing.
        QCOMPARE(dialog->userTypeMenu()->currentIndex(), -1);
        QCOMPARE(dialog->userTypeMenu()->placeholderText(), QStringLiteral("Select User Type"));
        QVERIFY(dialog->activeSwitch()->isChecked());
        QCOMPARE(dialog->dateFormat(), QStringLiteral("M/d/yyyy"));
        QVERIFY(dialog->scopeSelection()->hint()->isVisible());
        QCOMPARE(dialog->scopeSelection()->hint()->text(), QStringLiteral("Select scopes"));

        QTest::keyClicks(dialog->usernameField()->field(), QStringLiteral("fay"));
        QTest::keyClicks(dialog->firstnameField(), QStringLiteral("Fay"));
        QTest::keyClicks(dialog->lastnameField(), QStringLiteral("Fox"));
        QTest::keyClicks(dialog->emailField(), QStringLiteral("fay@x.org"));
        QTest::keyClicks(dialog->passwordField(), QStringLiteral("pw of fay"));
        QCOMPARE(dialog->passwordField()->echoMode(), QLineEdit::Password);
        // The menu lists the type as scopeAdmin, while the body below carries scope_admin.
        dialog->userTypeMenu()->setCurrentIndex(
            dialog->userTypeMenu()->findText(QStringLiteral("scopeAdmin")));
        // The typed day means local midnight of June 15, so its UTC value in the body depends on
        // the zone.
        QTest::keyClicks(dialog->dateField(), QStringLiteral("6/15/2030"));
        choose(dialog->scopeSelection(), QStringLiteral("Gamma"), true);
        choose(dialog->scopeSelection(), QStringLiteral("Alpha"), true);
        QCOMPARE(dialog->scopeSelection()->chips().size(), size_t(2));
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(env.count(kRefresh), 1);

        const QStringList lines = env.lines();
        // Four lines: the create, one assign per chosen scope, and the refresh.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("POST /api/v2/user/"));
        // Entered east of UTC, the local midnight is the day before at 22:00 UTC.
        const QString disableOn = eastOfUtc() ? QStringLiteral("2030-06-14T22:00:00.000Z")
                                              : QStringLiteral("2030-06-15T04:00:00.000Z");
        // The other branch is New York in summer, UTC-4, where local midnight of the 15th is 04:00
        // UTC; the keys must come in exactly this order, with the password last.
        QCOMPARE(env.bodyOf(lines[0]),
                 QStringLiteral(R"({"username":"fay","firstname":"Fay","lastname":"Fox",)"
                                R"("email":"fay@x.org","user_type":"scope_admin","disable_on":")") +
                     disableOn + QStringLiteral(R"(","password":"***"})"));
        // The two assigns are compared as a set, so either order passes.
        QCOMPARE((QSet<QString>{lines[1], lines[2]}),
                 (QSet<QString>{assign(kScopeGamma, "fay"), assign(kScopeAlpha, "fay")}));
        QCOMPARE(lines[3], kRefresh);
        // The account exists with that password.
        QVERIFY(sorvan::testkit::runBlocking(ApiClient::instance().login(
            QStringLiteral("fay"), QStringLiteral("pw of fay"), false)));
    }

    void unchangedUserKeepsItsDateInEveryZone()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p, QStringLiteral("cy"));
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Edit User: cy"));
        QVERIFY(!dialog->usernameField()->isVisible());
        QCOMPARE(dialog->userTypeMenu()->currentText(), QStringLiteral("scopeAdmin"));
        // Stored as 2031-06-14 22:00 UTC: the 15th at UTC+2, the 14th in New York.
        QCOMPARE(dialog->dateField()->text(),
                 eastOfUtc() ? QStringLiteral("6/15/2031") : QStringLiteral("6/14/2031"));
        QVERIFY(dialog->scopeSelection()->chips().empty());
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(env.count(kRefresh), 1);
        // An unchanged submit still PATCHes every editable field, with disable_on sent back to the
        // same instant and active as the string "true"; no scope call follows because no
        // membership changed.
        QCOMPARE(env.lines(),
                 (QStringList{QStringLiteral("PATCH /api/v2/user?username=cy"), kRefresh}));
        QCOMPARE(env.bodyOf(QStringLiteral("PATCH /api/v2/user?username=cy")),
                 QStringLiteral(R"({"firstname":"Cyd","lastname":"Young","email":"cy@x.org",)"
                                R"("disable_on":"2031-06-14T22:00:00.000Z",)"
                                R"("user_type":"scope_admin","active":"true"})"));
    }

    void theActiveSwitchShowsAndSendsTheRealValue()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p, QStringLiteral("dan"));
        QVERIFY(dialog);
        // dan starts inactive; one click turns the switch on, and the PATCH must end with active
        // "true".
        QVERIFY(!dialog->activeSwitch()->isChecked());
        QTest::mouseClick(dialog->activeSwitch(), Qt::LeftButton);
        QVERIFY(dialog->activeSwitch()->isChecked());
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QVERIFY(env.bodyOf(QStringLiteral("PATCH /api/v2/user?username=dan"))
                    .endsWith(QStringLiteral(R"("user_type":"standard_user","active":"true"})")));
        // After the refresh, the fifth column of dan's row must read true.
        QTRY_VERIFY(std::any_of(p->rows().begin(), p->rows().end(), [](const QStringList& r) {
            return r[0] == QStringLiteral("dan") && r[4] == QStringLiteral("true");
        }));

        // A new user made inactive gets the flag right after its create.
        dialog = openDialog(p);
        QTest::keyClicks(dialog->usernameField()->field(), QStringLiteral("gus"));
        QTest::keyClicks(dialog->emailField(), QStringLiteral("gus@x.org"));
        QTest::keyClicks(dialog->passwordField(), QStringLiteral("pw of gus"));
        QTest::mouseClick(dialog->activeSwitch(), Qt::LeftButton);
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(env.count(kRefresh), 1);
        // The create carries no active flag, so an inactive new user needs a second request, a
        // PATCH holding only active "false", before the refresh.
        QCOMPARE(env.lines(),
                 (QStringList{QStringLiteral("POST /api/v2/user/"),
                              QStringLiteral("PATCH /api/v2/user?username=gus"), kRefresh}));
        QCOMPARE(env.bodyOf(QStringLiteral("PATCH /api/v2/user?username=gus")),
                 QStringLiteral(R"({"active":"false"})"));
    }

    void removingAChipRemovesThatMembershipOnly()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p, QStringLiteral("ann"));
        QVERIFY(dialog);
        auto chips = dialog->scopeSelection()->chips();
        QCOMPARE(chips.size(), size_t(2));
        QCOMPARE(chips[0]->label(), QStringLiteral("Alpha"));
        QCOMPARE(chips[1]->label(), QStringLiteral("Beta"));
        // Removing the second chip drops Beta while Alpha stays selected.
        QTest::mouseClick(chips[1]->removeButton(), Qt::LeftButton);
        QCOMPARE(dialog->selectedScopeUuids(), std::vector<std::string>{kScopeAlpha});
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(env.count(kRefresh), 1);
        // Only the dropped membership is removed; Alpha, which was kept, gets no call.
        QCOMPARE(env.lines(), (QStringList{QStringLiteral("PATCH /api/v2/user?username=ann"),
                                           assign(kScopeBeta, "ann", false), kRefresh}));
    }

    // With the scope list answered without a body the selection offers nothing, and the user's
    // memberships, which it could not show, stay as they are.
    void anUntouchedMembershipIsNeverRemoved()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        // A 204 answer to the scope list leaves the dialog without options, yet its load still
        // ends as loaded rather than failed.
        env.service->failNext(204, standin::Listener::Api, "/api/v2/scopes/");
        QPointer<UserDialog> dialog = openDialog(p, QStringLiteral("ann"));
        QVERIFY(dialog);
        QCOMPARE(dialog->loadState(), UserDialog::LoadState::loaded);
        QVERIFY(dialog->scopeSelection()->options().empty());
        QVERIFY(dialog->scopeSelection()->chips().empty());
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(env.count(kRefresh), 1);
        // Although ann is in Alpha and Beta, no removal is sent for memberships the dialog never
        // showed.
        QCOMPARE(env.lines(),
                 (QStringList{QStringLiteral("PATCH /api/v2/user?username=ann"), kRefresh}));
    }

    // The options are ticked by a click on their box as by one on their name, once per click.
    void oneClickTogglesAnOptionOnce_data()
    {
        QTest::addColumn<bool>("onTheBox");
        QTest::newRow("box") << true;
        QTest::newRow("name") << false;
    }

    void oneClickTogglesAnOptionOnce()
    {
        QFETCH(bool, onTheBox);
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p, QStringLiteral("bo"));
        QVERIFY(dialog);
        ScopeMultiSelect* selection = dialog->scopeSelection();
        // bo starts with Alpha as his only scope.
        QCOMPARE(dialog->selectedScopeUuids(), std::vector<std::string>{kScopeAlpha});
        selection->openOptions();
        QListWidget* list = selection->optionList();
        QVERIFY(list->isVisible());
        // Asks the list's style where it draws a checkable item's box and text inside the row,
        // then clicks either the box centre or 8 pixels into the text, at the text's vertical
        // middle.
        auto clickOn = [&](const QString& label) {
            QListWidgetItem* item = list->findItems(label, Qt::MatchExactly).value(0);
            QVERIFY(item);
            const QRect row = list->visualItemRect(item);
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.rect = row;
            option.features =
                QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            option.text = label;
            QStyle* style = list->style();
            const QRect box =
                style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
            const QRect name = style->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
            // The box must be real, lie inside the row and not overlap the text, or both rows of
            // data would click the same spot.
            QVERIFY(box.width() > 0 && row.contains(box) && !name.intersects(box));
            const QPoint at = onTheBox ? box.center() : QPoint(name.left() + 8, name.center().y());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        };
        // Beta is added, then Alpha removed, then Beta removed, one click each; a click that
        // toggled twice would leave the state unchanged and fail the checks.
        clickOn(QStringLiteral("Beta"));
        QCOMPARE(dialog->selectedScopeUuids(), (std::vector<std::string>{kScopeAlpha, kScopeBeta}));
        QCOMPARE(list->findItems(QStringLiteral("Beta"), Qt::MatchExactly)[0]->checkState(),
                 Qt::Checked);
        QCOMPARE(selection->chips().size(), size_t(2));
        clickOn(QStringLiteral("Alpha"));
        QCOMPARE(dialog->selectedScopeUuids(), std::vector<std::string>{kScopeBeta});
        QCOMPARE(list->findItems(QStringLiteral("Alpha"), Qt::MatchExactly)[0]->checkState(),
                 Qt::Unchecked);
        clickOn(QStringLiteral("Beta"));
        QVERIFY(dialog->selectedScopeUuids().empty());
        // With nothing chosen the hint shows again.
        QVERIFY(selection->hint()->isVisible());
        list->window()->hide();
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(env.count(kRefresh), 1);
        // Only Alpha's removal is sent: Beta was ticked and unticked again, which nets to no
        // change.
        QCOMPARE(env.lines(), (QStringList{QStringLiteral("PATCH /api/v2/user?username=bo"),
                                           assign(kScopeAlpha, "bo", false), kRefresh}));
    }

    void datesAreCheckedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<int>("daysFromToday");  // a large number: a text that is no date
        QTest::addColumn<QString>("message");
        QTest::newRow("yesterday") << -1 << QStringLiteral("Invalid date format");
        // The row expects a day 36,501 days from today to be refused like yesterday.
        QTest::newRow("after 36,500 days") << 36501 << QStringLiteral("Invalid date format");
        // For this row the body types a day 30 days ahead with a two-digit year, which gets its
        // own message.
        QTest::newRow("two-digit year") << 100000 << QStringLiteral("Enter a valid date format");
    }

    void datesAreCheckedBeforeAnythingIsSent()
    {
        QFETCH(int, daysFromToday);
        QFETCH(QString, message);
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p, QStringLiteral("bo"));
        QVERIFY(dialog);
        const QString text =
            daysFromToday == 100000
                ? QDate::currentDate().addDays(30).toString(QStringLiteral("M/d/yy"))
                : typedDay(dialog, daysFromToday);
        QTest::keyClicks(dialog->dateField(), text);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QCOMPARE(dialog->dateError()->text(), message);
        QVERIFY(dialog->dateError()->isVisible());
        QCoreApplication::processEvents();
        // Nothing is logged: a refused date stops the submit before any request.
        QCOMPARE(env.lines(), QStringList());
        // Enter with an accepted day clears the message.
        dialog->dateField()->setText(typedDay(dialog, 0));
        // Return checks the date again; today is accepted, so the error hides.
        QTest::keyClick(dialog->dateField(), Qt::Key_Return);
        QVERIFY(dialog->dateError()->isHidden());
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        // The expected value is today's local midnight converted to UTC, written in the same
        // millisecond ISO form the body uses.
        const QString midnight = QDateTime(QDate::currentDate(), QTime(0, 0))
                                     .toUTC()
                                     .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
        QVERIFY(env.bodyOf(QStringLiteral("PATCH /api/v2/user?username=bo"))
                    .contains(QStringLiteral("\"disable_on\":\"") + midnight + QLatin1Char('"')));
    }

    void aStoredDayBeforeTodayMustBeClearedAndIsThenKept()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        // The stored disable-on day is put in the past directly through the API, and the list is
        // refreshed so the dialog reads the new value.
        const auto past = brannoc::UserUpdate::create([](brannoc::UserUpdate::Builder& b) {
            b.disableOn(sorvan::DateTime::parseIso("2020-01-01T08:00:00Z"));
        });
        sorvan::testkit::runBlocking(
            ApiClient::instance().getUserApi().updateUserApiV2UserPatch(past, "eve"));
        p->updateUserList();
        QTRY_COMPARE(p->listState(), ManagementPage::ListState::completed);
        QPointer<UserDialog> dialog = openDialog(p, QStringLiteral("eve"));
        QVERIFY(dialog);
        // 08:00 UTC on Jan 1 falls on the same local day in both test zones, 10:00 at UTC+2 and
        // 03:00 in New York, so the field shows 1/1/2020 either way.
        QCOMPARE(dialog->dateField()->text(), QStringLiteral("1/1/2020"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // A past day is refused at submit even though the service supplied it.
        QCOMPARE(dialog->dateError()->text(), QStringLiteral("Invalid date format"));
        QCoreApplication::processEvents();
        QCOMPARE(env.lines(), QStringList());
        // Once the field is cleared the submit passes, and the body still carries the stored past
        // instant unchanged.
        dialog->dateField()->clear();
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QVERIFY(env.bodyOf(QStringLiteral("PATCH /api/v2/user?username=eve"))
                    .contains(QStringLiteral(R"("disable_on":"2020-01-01T08:00:00.000Z")")));
    }

    void aNewUserNeedsAPassword()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p);
        QTest::keyClicks(dialog->usernameField()->field(), QStringLiteral("hal"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // A new user without a password is stopped before any request is made.
        QCOMPARE(dialog->passwordError()->text(), QStringLiteral("Required field"));
        QVERIFY(dialog->passwordError()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(env.lines(), QStringList());
        // The eye shows the text and hides it again.
        QVERIFY(dialog->passwordVisibility()->isHidden());
        dialog->passwordVisibility()->action()->trigger();
        QCOMPARE(dialog->passwordField()->echoMode(), QLineEdit::Normal);
    }

    void failuresKeepTheDialogAndARetryUpdatesTheCreatedUser()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p);
        QTest::keyClicks(dialog->usernameField()->field(), QStringLiteral("ivy"));
        QTest::keyClicks(dialog->emailField(), QStringLiteral("ivy@x.org"));
        QTest::keyClicks(dialog->passwordField(), QStringLiteral("pw of ivy"));
        choose(dialog->scopeSelection(), QStringLiteral("Beta"), true);
        // The create fails with 422: the dialog stays open showing the service's message, is still
        // a new user, and no assign was tried.
        env.service->failNext(422, standin::Listener::Api, "/api/v2/user/");
        QVERIFY(submitAndWait(dialog));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(SnackBar::current(dialog)->text(), QStringLiteral("error in input data"));
        QVERIFY(dialog->isNewUser());
        QCOMPARE(env.lines(), QStringList{QStringLiteral("POST /api/v2/user/")});

        env.clearLog();
        // This time the create succeeds and the Beta assign fails with 404; the dialog stays open
        // but now edits ivy, so its title changes.
        env.service->failNext(404, standin::Listener::Api, "/assign_members/");
        QVERIFY(submitAndWait(dialog));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(env.lines(),
                 (QStringList{QStringLiteral("POST /api/v2/user/"), assign(kScopeBeta, "ivy")}));
        QVERIFY(!dialog->isNewUser());
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Edit User: ivy"));

        env.clearLog();
        // The third submit updates ivy with a PATCH instead of creating her again, and retries the
        // Beta assign.
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(env.count(kRefresh), 1);
        QCOMPARE(env.lines(), (QStringList{QStringLiteral("PATCH /api/v2/user?username=ivy"),
                                           assign(kScopeBeta, "ivy"), kRefresh}));
    }

    void a401StopsTheRemainingSteps()
    {
        UserManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<UserDialog> dialog = openDialog(p, QStringLiteral("bo"));
        choose(dialog->scopeSelection(), QStringLiteral("Beta"), true);
        choose(dialog->scopeSelection(), QStringLiteral("Alpha"), false);
        // The Beta assign answers 401: the router goes to /login, the dialog is destroyed, and the
        // later steps, removing Alpha and the refresh, are never sent.
        env.service->failNext(401, standin::Listener::Api, "/assign_members/");
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(env.router->currentRoute(), QStringLiteral("/login"));
        QTRY_VERIFY(!dialog);
        QCoreApplication::processEvents();
        // No snack bar is left on the router after the redirect.
        QVERIFY(!SnackBar::current(env.router.get()));
        QCOMPARE(env.count(QStringLiteral("DELETE")), 0);
        QCOMPARE(env.count(kRefresh), 0);
    }

    void cleanupTestCase() { env.stop(); }
};

QTEST_MAIN(UserDialogTest)
#include "user_dialog_test.moc"
