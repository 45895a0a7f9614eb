// The scope dialog and its member picker against the stand-in service: the request sequence of a
// submit (create or update, the page's refresh, member assignments together, then removals
// together, then the schema), its failures, a 401, and the picker's suggestions.

#include "app/admin/scope_mgmt/scope_dialog.h"
#include "app/admin/form_widgets.h"
#include "app/admin/record_table.h"
#include "app/admin/scope_mgmt/schema_drop_down_widget.h"
#include "app/admin/scope_mgmt/scope_management_page.h"
#include "app/admin/scope_mgmt/user_selection_search_bar.h"
#include "app/admin/tests/admin_test_support.h"
#include "app/shell/icons.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::app::admintest;

namespace {

// The exact request line of the page's list refresh after a save. withoutRefresh compares lines
// with it exactly, so a refresh with other query parameters would not be removed.
const QString kRefresh = QStringLiteral("GET /api/v2/scopes/?offset=0&limit=500");

// Builds the expected request line for a member step. For example, ("X", "eve", true) gives "PUT
// /api/v2/scope/assign_members/?scope_uuid=X&username=eve", and false gives the DELETE on
// remove_members with the same query.
QString members(const QString& scope, const QString& username, bool assign)
{
    return assign ? QStringLiteral("PUT /api/v2/scope/assign_members/?scope_uuid=%1&username=%2")
                        .arg(scope, username)
                  : QStringLiteral("DELETE /api/v2/scope/remove_members/?scope_uuid=%1&username=%2")
                        .arg(scope, username);
}

// Does the same for the scope's schema link: an assignment is a PUT on assign_schema and a removal
// is a DELETE on remove_schema, each naming the scope and the schema by uuid in the query.
QString schemaLink(const QString& scope, const QString& schema, bool assign)
{
    return assign
               ? QStringLiteral("PUT /api/v2/scope/assign_schema/?scope_uuid=%1&schema_uuid=%2")
                     .arg(scope, schema)
               : QStringLiteral("DELETE /api/v2/scope/remove_schema/?scope_uuid=%1&schema_uuid=%2")
                     .arg(scope, schema);
}

// Returns the usernames in the vector's order, so comparisons with the result also check the order
// of the members.
QStringList usernames(const std::vector<brannoc::UserRead>& users)
{
    QStringList out;
    for (const auto& u : users) {
        out << QString::fromStdString(u.username());
    }
    return out;
}

}  // namespace

// Each slot opens a scope dialog through the scope management page and empties the request log
// once the dialog has loaded. It then checks the exact requests a submit sends, or what the member
// picker shows. initTestCase prepares env once, and cleanup stops it after each test function.
class ScopeDialogTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests. It holds the router, the service, and the request log read through
    // lines(), requests() and count().
    AdminTestEnv env;

    // Shows the page for the "/scopeManagement" route; null when it cannot be shown.
    ScopeManagementPage* openPage()
    {
        return env.showPage<ScopeManagementPage>(QStringLiteral("/scopeManagement"));
    }

    // The dialog of a row (or a new scope), its scope and schema list read (or failed to be), so
    // no answer of theirs comes after the log is emptied.
    ScopeDialog* openDialog(ScopeManagementPage* p, const QString& name = {})
    {
        if (name.isEmpty()) {
            QTest::mouseClick(p->addButton(), Qt::LeftButton);
        } else if (!clickRow(p, name)) {
            return nullptr;
        }
        ScopeDialog* dialog = p->dialog();
        // Waits up to 15 s for the dialog's reads to end, whether they failed or not; returns null
        // on timeout or when no dialog opened.
        if (!dialog || !QTest::qWaitFor([dialog] { return dialog->isLoadFinished(); }, 15000)) {
            return nullptr;
        }
        // From here on, the log holds only the requests the test itself causes.
        env.clearLog();
        return dialog;
    }

    static void pickSchema(ScopeDialog* dialog, const QString& name)
    {
        // Selects the menu entry by its text. A text not in the menu makes findText return -1,
        // which leaves no entry selected.
        QComboBox* menu = dialog->schemaMenu()->menu();
        menu->setCurrentIndex(menu->findText(name));
    }

    // Opens the search view, types `text`, waits for its suggestions.
    static bool search(UserSelectionSearchBar* picker, const QString& text)
    {
        QSignalSpy shown(picker, &UserSelectionSearchBar::suggestionsShown);
        QTest::mouseClick(picker->searchBar(), Qt::LeftButton);
        // The click on the bar must open the search view; otherwise the helper returns false.
        if (!picker->isSearchViewOpen()) {
            return false;
        }
        // The field is emptied first and the spy cleared afterwards, so a signal caused by the
        // clearing does not count as the answer to text.
        picker->searchViewField()->clear();
        shown.clear();
        QTest::keyClicks(picker->searchViewField(), text);
        // Ready only when suggestions were shown after typing, the field holds the whole text, and
        // the picker has five users in scope. qWaitFor gives up after its default five seconds,
        // and then search returns false.
        const bool ready = QTest::qWaitFor([&] {
            return !shown.isEmpty() && picker->searchViewField()->text() == text &&
                   picker->usersInScope().size() == 5;
        });
        QCoreApplication::processEvents();  // new rows show on the next turn of the loop
        return ready;
    }

    static UserTileSearchBar* suggestion(UserSelectionSearchBar* picker, const char* username)
    {
        for (auto* row : picker->suggestionRows()) {
            if (row->user().username() == username) {
                return row;
            }
        }
        return nullptr;
    }

    // The log without the page's refresh, after checking that the refresh came once and after
    // the request that saved the scope.
    QStringList withoutRefresh(const QStringList& lines)
    {
        // The refresh runs on while the dialog closes.
        if (!lines.contains(kRefresh)) {
            // Waits up to qWaitFor's default five seconds for the refresh, then works on the log
            // as it stands at that point.
            if (!QTest::qWaitFor([this] { return env.count(kRefresh) > 0; })) {
                return {QStringLiteral("no refresh")};
            }
            return withoutRefresh(env.lines());
        }
        QStringList rest;
        // Keeps every line other than the refresh, in order. A refresh met before any kept line
        // means it came before the request that saved the scope.
        int refreshes = 0;
        for (const QString& line : lines) {
            if (line == kRefresh) {
                ++refreshes;
                if (rest.isEmpty()) {
                    return {QStringLiteral("refresh before the scope was saved")};
                }
            } else {
                rest << line;
            }
        }
        // Errors come back as a one-line list naming the problem, so the caller's QCOMPARE prints
        // why. For example, [PATCH, refresh, PUT] gives [PATCH, PUT], [refresh, PATCH] gives
        // ["refresh before the scope was saved"], and two refreshes give ["2 refreshes"].
        if (refreshes != 1) {
            return {QStringLiteral("%1 refreshes").arg(refreshes)};
        }
        return rest;
    }

private slots:
    void initTestCase()
    {
        env.init(QStringLiteral("scope-dialog"));
        env.router->show();
    }

    void cleanup() { env.stop(); }

    void unchangedScopeSendsTheUpdateAlone()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeDialog> dialog = openDialog(p, QStringLiteral("Alpha"));
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Edit Scope: Alpha"));
        QCOMPARE(usernames(dialog->members()), (QStringList{"ann", "bo"}));
        QCOMPARE(dialog->schemaMenu()->menu()->currentText(), QStringLiteral("Cryo attributes"));
        // "None" is the first entry of the schema menu, ahead of the schemas read from the
        // service.
        QCOMPARE(dialog->schemaMenu()->menu()->itemText(0), QStringLiteral("None"));
        QVERIFY(!dialog->archivedSwitch()->isChecked());
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        // Nothing changed, so the update is the only request besides the refresh, with no member
        // or schema steps.
        QCOMPARE(withoutRefresh(env.lines()),
                 QStringList{QStringLiteral("PATCH /api/v2/scope/?scope_uuid=") + kScopeAlpha});
        // The update body carries name, description and archived, but no uuid; the uuid is in the
        // query.
        QCOMPARE(QString::fromStdString(env.requests().front().body),
                 QStringLiteral(R"({"name":"Alpha","description":"scope a","archived":false})"));
    }

    void newScopeWithMembersSchemaAndArchived()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeDialog> dialog = openDialog(p);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Add New Scope"));
        QVERIFY(dialog->isNewScope());
        QCOMPARE(dialog->schemaMenu()->menu()->currentText(), QStringLiteral("None"));
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Delta"));
        QTest::keyClicks(dialog->descriptionField(), QStringLiteral("scope d"));
        QTest::mouseClick(dialog->archivedSwitch(), Qt::LeftButton);
        // The switch flips the dialog's archived value at once.
        QVERIFY(dialog->archived());
        pickSchema(dialog, QStringLiteral("Bench"));

        UserSelectionSearchBar* picker = dialog->picker();
        QVERIFY(search(picker, QStringLiteral("e")));
        QCOMPARE(picker->suggestionRows().size(), size_t(2));  // ann (Lee) and eve
        QTest::mouseClick(suggestion(picker, "eve"), Qt::LeftButton);
        QTest::mouseClick(suggestion(picker, "ann"), Qt::LeftButton);
        // A clicked suggestion is marked and its user added; after the view closes, both chosen
        // users show as selected rows.
        QVERIFY(suggestion(picker, "eve")->isMarked());
        picker->closeSearchView();
        QCOMPARE(picker->selectedRows().size(), size_t(2));
        env.clearLog();

        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        const auto log = env.requests();
        // The create is a POST whose body holds the name, a fresh version-4 uuid and the
        // description, but no archived flag. The uuid is captured to build the expected later
        // lines.
        QCOMPARE(requestLine(log[0]), QStringLiteral("POST /api/v2/scope/"));
        const QRegularExpression shape(QStringLiteral(
            R"re(^\{"name":"Delta","uuid":"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})","description":"scope d"\}$)re"));
        const auto match = shape.match(QString::fromStdString(log[0].body));
        QVERIFY2(match.hasMatch(), log[0].body.c_str());
        const QString uuid = match.captured(1);
        // The archived flag goes in the very next request, a PATCH on the new uuid carrying only
        // {"archived":true}.
        QCOMPARE(QString::fromStdString(log[1].body), QStringLiteral(R"({"archived":true})"));
        QStringList rest = withoutRefresh(env.lines());
        // There are five steps in all: the POST, the PATCH, the two member assignments, and the
        // schema assignment last.
        QCOMPARE(rest.size(), 5);
        QCOMPARE(rest[1], QStringLiteral("PATCH /api/v2/scope/?scope_uuid=") + uuid);
        // The two assignments run together; their order of arrival is not fixed.
        QCOMPARE((QSet<QString>{rest[2], rest[3]}),
                 (QSet<QString>{members(uuid, "eve", true), members(uuid, "ann", true)}));
        // The schema link comes after both assignments.
        QCOMPARE(rest[4], schemaLink(uuid, kSchemaBench, true));
        // The page shows the new scope.
        QTRY_COMPARE(p->rows().size(), size_t(4));
    }

    void schemaChanges_data()
    {
        // pick is the menu text chosen last, and schemaRequests is the schema steps expected after
        // the update, in order. Alpha opens with "Cryo attributes" linked.
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("schemaRequests");
        QTest::newRow("None removes")
            << QStringLiteral("None") << QStringList{schemaLink(kScopeAlpha, kSchemaCryo, false)};
        // A different schema first removes the old link, then assigns the new one.
        QTest::newRow("another replaces")
            << QStringLiteral("Bench")
            << QStringList{schemaLink(kScopeAlpha, kSchemaCryo, false),
                           schemaLink(kScopeAlpha, kSchemaBench, true)};
        // Picking the stored schema again sends no schema step, even though "Bench" was chosen in
        // between.
        QTest::newRow("the same keeps") << QStringLiteral("Cryo attributes") << QStringList{};
    }

    void schemaChanges()
    {
        QFETCH(QString, pick);
        QFETCH(QStringList, schemaRequests);
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeDialog> dialog = openDialog(p, QStringLiteral("Alpha"));
        QVERIFY(dialog);
        // Bench is picked first in every row, so only the last choice, compared with the stored
        // link, decides the schema steps.
        pickSchema(dialog, QStringLiteral("Bench"));
        pickSchema(dialog, pick);
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QCOMPARE(withoutRefresh(env.lines()),
                 QStringList{QStringLiteral("PATCH /api/v2/scope/?scope_uuid=") + kScopeAlpha} +
                     schemaRequests);
    }

    void removingAndAddingAMemberAgainSendsNothingForIt()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeDialog> dialog = openDialog(p, QStringLiteral("Alpha"));
        QVERIFY(dialog);
        UserSelectionSearchBar* picker = dialog->picker();
        QTest::mouseClick(picker->selectedRows()[1]->closeButton(), Qt::LeftButton);  // bo
        QCOMPARE(usernames(dialog->members()), QStringList{"ann"});
        QVERIFY(search(picker, QStringLiteral("bo")));
        // After the removal, "bo" is offered again unmarked, and clicking the row adds the user
        // back.
        QVERIFY(!suggestion(picker, "bo")->isMarked());
        QTest::mouseClick(suggestion(picker, "bo"), Qt::LeftButton);
        picker->closeSearchView();
        QCOMPARE(usernames(dialog->members()), (QStringList{"ann", "bo"}));
        // Toggling "Archived" reads nothing and keeps the members and the schema choice.
        env.clearLog();
        QTest::mouseClick(dialog->archivedSwitch(), Qt::LeftButton);
        QTest::mouseClick(dialog->archivedSwitch(), Qt::LeftButton);
        QCOMPARE(usernames(dialog->members()), (QStringList{"ann", "bo"}));
        QCOMPARE(dialog->schemaMenu()->menu()->currentText(), QStringLiteral("Cryo attributes"));
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        // The members end as they started and archived was toggled back to false, so the update
        // goes out alone.
        QCOMPARE(withoutRefresh(env.lines()),
                 QStringList{QStringLiteral("PATCH /api/v2/scope/?scope_uuid=") + kScopeAlpha});
    }

    void assignmentsRunTogetherAndRemovalsAfterThem()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeDialog> dialog = openDialog(p, QStringLiteral("Alpha"));
        QVERIFY(dialog);
        UserSelectionSearchBar* picker = dialog->picker();
        // An empty search text still lists suggestions, here including "cy", "eve" and "bo".
        QVERIFY(search(picker, QString()));
        QTest::mouseClick(suggestion(picker, "cy"), Qt::LeftButton);
        QTest::mouseClick(suggestion(picker, "eve"), Qt::LeftButton);
        QTest::mouseClick(suggestion(picker, "bo"), Qt::LeftButton);  // unmarks: a removal
        picker->closeSearchView();
        QCOMPARE(usernames(dialog->members()), (QStringList{"ann", "cy", "eve"}));
        env.clearLog();
        // The first assignment to arrive waits long; the other one finishes meanwhile (within
        // the wait's bound, short of the delay, even on a loaded machine).
        env.service->delayNext(std::chrono::milliseconds(4000), standin::Listener::Api,
                               "/assign_members/");
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // Before the held assignment ends, exactly one assignment line is logged and no DELETE has
        // gone out, so the removal waits for the assignments.
        QTRY_COMPARE_WITH_TIMEOUT(env.count(QStringLiteral("PUT /api/v2/scope/assign_members/")), 1,
                                  3500);
        QCOMPARE(env.count(QStringLiteral("DELETE")), 0);
        // The 15 s bound covers the 4 s delay and the remaining steps.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 15000);
        const QStringList rest = withoutRefresh(env.lines());
        // Four lines in all: the update, the two assignments in either order, and the one removal
        // last.
        QCOMPARE(rest.size(), 4);
        QCOMPARE(
            (QSet<QString>{rest[1], rest[2]}),
            (QSet<QString>{members(kScopeAlpha, "cy", true), members(kScopeAlpha, "eve", true)}));
        QCOMPARE(rest[3], members(kScopeAlpha, "bo", false));
    }

    void failingMemberStepsGiveOneMessageAndARetryDoesNotCreateAgain()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeDialog> dialog = openDialog(p);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Epsilon"));
        UserSelectionSearchBar* picker = dialog->picker();
        QVERIFY(search(picker, QString()));
        QTest::mouseClick(suggestion(picker, "cy"), Qt::LeftButton);
        QTest::mouseClick(suggestion(picker, "dan"), Qt::LeftButton);
        picker->closeSearchView();
        pickSchema(dialog, QStringLiteral("Bench"));
        env.clearLog();
        // The next two assign_members requests answer 404, so both assignments fail.
        env.service->failNext(404, standin::Listener::Api, "/assign_members/", 2);
        QVERIFY(submitAndWait(dialog));
        QVERIFY(dialog && dialog->isVisible());
        // Both assignments were answered before the one message, with the service's detail.
        QCOMPARE(env.count(QStringLiteral("PUT /api/v2/scope/assign_members/")), 2);
        // Exactly one snack bar exists in the dialog, although both assignments failed.
        QCOMPARE(dialog->findChildren<SnackBar*>(QStringLiteral("snackBar")).size(), 1);
        QCOMPARE(SnackBar::current(dialog)->text(), QStringLiteral("Injected failure"));
        // The later steps did not run; the form keeps what was entered.
        QCOMPARE(env.count(QStringLiteral("PUT /api/v2/scope/assign_schema/")), 0);
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Epsilon"));
        QCOMPARE(usernames(dialog->members()), (QStringList{"cy", "dan"}));
        // The created scope is now the record of the dialog: the retry updates it.
        QVERIFY(!dialog->isNewScope());
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Edit Scope: Epsilon"));
        // The created scope's uuid is read from the body of the first logged request, the POST.
        const QString created = QRegularExpression(QStringLiteral("\"uuid\":\"([0-9a-f-]{36})\""))
                                    .match(QString::fromStdString(env.requests().front().body))
                                    .captured(1);
        env.clearLog();
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        // The retry sends an update instead of a second create, then both assignments again and
        // the schema link, four lines in all.
        QStringList rest = withoutRefresh(env.lines());
        QCOMPARE(rest.size(), 4);
        QCOMPARE(rest[0], QStringLiteral("PATCH /api/v2/scope/?scope_uuid=") + created);
        QCOMPARE((QSet<QString>{rest[1], rest[2]}),
                 (QSet<QString>{members(created, "cy", true), members(created, "dan", true)}));
        QCOMPARE(rest[3], schemaLink(created, kSchemaBench, true));
    }

    void aSchemaListThatFailedLeavesTheSchema()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        // The next schema list read answers 500, so the dialog has no schemas to offer.
        env.service->failNext(500, standin::Listener::Api, "/api/v2/schemas/");
        QPointer<ScopeDialog> dialog = openDialog(p, QStringLiteral("Alpha"));
        QVERIFY(dialog);
        QCOMPARE(dialog->schemaMenu()->menu()->count(), 1);  // "None" alone
        // With the list missing, no entry is current and the placeholder shows, even though Alpha
        // has a linked schema.
        QCOMPARE(dialog->schemaMenu()->menu()->currentIndex(), -1);
        QCOMPARE(dialog->schemaMenu()->menu()->placeholderText(), QStringLiteral("Select schema"));
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        // Without a schema list, submit leaves Alpha's link as it is: the update goes out alone,
        // with no removal.
        QCOMPARE(withoutRefresh(env.lines()),
                 QStringList{QStringLiteral("PATCH /api/v2/scope/?scope_uuid=") + kScopeAlpha});
    }

    void aScopeThatCouldNotBeReadIsUpdatedAlone()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        // The next single-scope read answers 500. The dialog still opens and finishes loading in
        // the failed state.
        env.service->failNext(500, standin::Listener::Api, "/api/v2/scope/");
        QPointer<ScopeDialog> dialog = openDialog(p, QStringLiteral("Beta"));
        QVERIFY(dialog);
        QCOMPARE(dialog->loadState(), ScopeDialog::LoadState::failed);
        auto* error = dialog->findChild<QLabel*>(QStringLiteral("scopeLoadError"));
        QVERIFY(error);
        // The label shows "Error: " followed by the status and the service's detail.
        QCOMPARE(error->text(),
                 QStringLiteral("Error: 500 Internal Server Error: Injected failure"));
        QVERIFY(submitAndWait(dialog));
        QTRY_VERIFY(!dialog);
        QCOMPARE(withoutRefresh(env.lines()),
                 QStringList{QStringLiteral("PATCH /api/v2/scope/?scope_uuid=") + kScopeBeta});
        // The update carries name, description and archived false, and no member or schema step
        // follows it.
        QCOMPARE(QString::fromStdString(env.requests().front().body),
                 QStringLiteral(R"({"name":"Beta","description":"scope b","archived":false})"));
    }

    void a401StopsTheRemainingSteps()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeManagementPage> watched(p);
        QPointer<ScopeDialog> dialog = openDialog(p, QStringLiteral("Alpha"));
        QVERIFY(dialog);
        UserSelectionSearchBar* picker = dialog->picker();
        // The edits add "eve", remove "bo" and set the schema to Bench, which leaves an
        // assignment, a removal and a schema step to send.
        QVERIFY(search(picker, QStringLiteral("eve")));
        QTest::mouseClick(suggestion(picker, "eve"), Qt::LeftButton);
        picker->closeSearchView();
        QTest::mouseClick(picker->selectedRows()[1]->closeButton(), Qt::LeftButton);  // bo
        pickSchema(dialog, QStringLiteral("Bench"));
        env.clearLog();
        // The assignment answers 401.
        env.service->failNext(401, standin::Listener::Api, "/assign_members/");
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // The 401 switches to the login route, closes the dialog and the page, and shows no
        // message.
        QTRY_COMPARE(env.router->currentRoute(), QStringLiteral("/login"));
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY(!watched);
        QCoreApplication::processEvents();
        QVERIFY(!SnackBar::current(env.router.get()));
        // Neither the removal nor the schema step was sent after the 401.
        QCOMPARE(env.count(QStringLiteral("DELETE")), 0);
        QCOMPARE(env.count(QStringLiteral("PUT /api/v2/scope/assign_schema/")), 0);
    }

    void suggestionsAndMarks()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeDialog> dialog = openDialog(p, QStringLiteral("Alpha"));
        QVERIFY(dialog);
        UserSelectionSearchBar* picker = dialog->picker();
        // Alpha starts with its two members selected.
        QCOMPARE(picker->selectedRows().size(), size_t(2));
        // "an": in "ann", "Brandt" and "dan"; "Anders" has only "An".
        QVERIFY(search(picker, QStringLiteral("an")));
        QStringList suggested;
        for (auto* row : picker->suggestionRows()) {
            suggested << QString::fromStdString(row->user().username());
        }
        QCOMPARE(suggested, (QStringList{"ann", "bo", "dan"}));
        QVERIFY(suggestion(picker, "ann")->isMarked());
        QVERIFY(suggestion(picker, "bo")->isMarked());
        QVERIFY(!suggestion(picker, "dan")->isMarked());
        // Only a marked suggestion shows its close button.
        QVERIFY(suggestion(picker, "bo")->closeButton()->isVisible());
        QVERIFY(!suggestion(picker, "dan")->closeButton()->isVisible());
        // Tapping a marked row unmarks it and takes the user off the list.
        QTest::mouseClick(suggestion(picker, "bo"), Qt::LeftButton);
        QVERIFY(!suggestion(picker, "bo")->isMarked());
        QCOMPARE(usernames(dialog->members()), QStringList{"ann"});
        // Its close button does the same.
        QTest::mouseClick(suggestion(picker, "ann")->closeButton(), Qt::LeftButton);
        // Both members are gone after the close button on "ann".
        QVERIFY(dialog->members().empty());
        // Every change of the text reads the users anew.
        env.clearLog();
        QTest::keyClicks(picker->searchViewField(), QStringLiteral("n"));
        // The one typed letter caused exactly one read of the users list.
        QTRY_COMPARE(env.count(QStringLiteral("GET /api/v2/users/?offset=0&limit=500")), 1);
        // Escape in the search field closes only the search view. The dialog stays open, and the
        // members removed above stay removed.
        QTest::keyClick(picker->searchViewField(), Qt::Key_Escape);
        QVERIFY(!picker->isSearchViewOpen());
        QVERIFY(dialog->isVisible());
        QVERIFY(picker->selectedRows().empty());
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }

    // Choosing a suggestion takes the focus from the search field; Escape still closes only the
    // suggestions, and everything typed and chosen stays.
    void escapeAfterChoosingASuggestionClosesOnlyTheSuggestions()
    {
        ScopeManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<ScopeDialog> dialog = openDialog(p);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Delta"));
        QTest::keyClicks(dialog->descriptionField(), QStringLiteral("scope d"));
        UserSelectionSearchBar* picker = dialog->picker();
        QVERIFY(search(picker, QStringLiteral("an")));
        QTest::mouseClick(suggestion(picker, "dan"), Qt::LeftButton);
        QCOMPARE(usernames(dialog->members()), QStringList{"dan"});
        // The clicked suggestion took the focus; the focused widget lies inside the picker but is
        // not the search field.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && focus != picker->searchViewField());
        QVERIFY(picker->isAncestorOf(focus));

        // Escape is sent to that focused widget.
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!picker->isSearchViewOpen());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Delta"));
        QCOMPARE(dialog->descriptionField()->text(), QStringLiteral("scope d"));
        QCOMPARE(usernames(dialog->members()), QStringList{"dan"});
        QCOMPARE(picker->selectedRows().size(), size_t(1));

        // With the suggestions closed, Escape is the dialog's again.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : static_cast<QWidget*>(dialog),
                        Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
        // Closing by Escape sent no create and no assignment.
        QCOMPARE(env.count(QStringLiteral("POST")), 0);
        QCOMPARE(env.count(QStringLiteral("PUT")), 0);
    }

    // Stops env once more after the last test.
    void cleanupTestCase() { env.stop(); }
};

// QTEST_MAIN supplies main and the application object. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ScopeDialogTest)
#include "scope_dialog_test.moc"
