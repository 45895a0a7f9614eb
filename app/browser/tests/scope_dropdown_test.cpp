// The scope drop-down against the stand-in service: the first-scope rule, a restored scope kept
// by uuid, a restored scope that is gone, the standard user's own scopes, and the error text.

#include "app/browser/scope_dropdown.h"
#include "app/browser/tests/search_seed.h"
#include "app/core/api_client/api_client.h"
#include "common/bounded_text.h"
#include "testing/run_task.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QtTest>

using namespace sorvan;
using namespace sorvan::app;

// Checks the scope drop-down against the test service, logging a user in before each case and
// resetting the shared selection, the service's injected failures and its request log. Each case
// builds a drop-down on the one process-wide QuerySelectionNotifier and waits until its state
// leaves loading. It then reads the menu entries, the current text, how many changed signals the
// selection sent and how many requests reached each path. A restored scope is placed with the
// silent setters before the spy exists, so only the drop-down's own choices are counted.
class ScopeDropdownTest : public QObject
{
    Q_OBJECT
private:
    // Built once per run and dropped at teardown, which also stops its service.
    std::unique_ptr<testing::SearchEnvironment> _env;
    // Every drop-down here writes to this one selection, so init clears it to keep one case's
    // choice out of the next.
    QuerySelectionNotifier& sel() { return QuerySelectionNotifier::instance(); }

    // Menu labels in row order, for example {"Cryo lab", "Microwave bench"} in the first case.
    static QStringList entries(const ScopeDropdown& d)
    {
        QStringList names;
        for (int i = 0; i < d.menu()->count(); ++i) {
            names << d.menu()->itemText(i);
        }
        return names;
    }

private slots:
    void initTestCase()
    {
        _env = std::make_unique<testing::SearchEnvironment>(QStringLiteral("scopes"));
    }
    void cleanupTestCase() { _env.reset(); }
    // Each case starts as "ann", with no failure pending and an empty request log, so a count like
    // requests("/scopes") == 1 covers only that case.
    void init()
    {
        QVERIFY(_env->login("ann"));
        testing::resetSelection();
        _env->service().resetSwitches();
        _env->service().clearRequestLog();
    }

    void firstScopeIsChosenOnce()
    {
        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        ScopeDropdown dropdown(sel());
        QCOMPARE(dropdown.state(), ScopeDropdown::State::loading);
        QCOMPARE(dropdown.messageText(), QString());
        QTRY_COMPARE(dropdown.state(), ScopeDropdown::State::menu);
        QCOMPARE(entries(dropdown), (QStringList{"Cryo lab", "Microwave bench"}));
        QCOMPARE(dropdown.menu()->currentText(), QStringLiteral("Cryo lab"));
        // One signal: the first scope was chosen because nothing was selected.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(sel().scope()->uuid(), std::string(testing::kScopeCryo));
        // The offered record carries neither members nor schema.
        QVERIFY(!dropdown.scopeList()[1].schema());
        QCOMPARE(_env->requests("/scopes"), 1);
        // A second answer finds a scope selected and leaves it.
        dropdown.reload();
        QTRY_COMPARE(dropdown.pendingRequests(), 0);
        QCOMPARE(_env->requests("/scopes"), 2);
        // Still one after the second answer, since a scope was already selected.
        QCOMPARE(spy.count(), 1);
    }

    void restoredScopeIsKeptByUuid()
    {
        // Stored before the service changed the description.
        const brannoc::ScopeRead stored =
            testing::scopeRecord(testing::kScopeBench, "Microwave bench", "old description");
        // Silent, so the spy made below starts at zero and a kept scope shows up as no signal at
        // all.
        sel().setScopeSilently(stored);
        sel().setDateSilently(DateTime::local(2024, 2, 1));
        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        ScopeDropdown dropdown(sel());
        QTRY_COMPARE(dropdown.state(), ScopeDropdown::State::menu);
        QCOMPARE(dropdown.menu()->currentText(), QStringLiteral("Microwave bench"));
        QCOMPARE(spy.count(), 0);
        // The stored record stays as it was, old description included, because the match is by
        // uuid only.
        QCOMPARE(*sel().scope(), stored);
        QVERIFY(sel().date());

        // Choosing an entry, even the one shown, goes into the selection and clears the day.
        dropdown.menu()->activated(1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(sel().scope()->description(), std::string("warm"));
        QVERIFY(!sel().date());
        dropdown.menu()->activated(0);
        QCOMPARE(sel().scope()->uuid(), std::string(testing::kScopeCryo));
        // A scope chosen elsewhere shows.
        sel().updateScope(dropdown.scopeList()[1]);
        QCOMPARE(dropdown.menu()->currentText(), QStringLiteral("Microwave bench"));
    }

    void restoredScopeThatIsGoneFallsBackToTheFirst()
    {
        // A uuid the service does not list; the drop-down falls back to the first entry and sends
        // exactly one signal.
        sel().setScopeSilently(testing::scopeRecord(testing::kScopeGone, "Gone", "gone"));
        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        ScopeDropdown dropdown(sel());
        QTRY_COMPARE(dropdown.state(), ScopeDropdown::State::menu);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(sel().scope()->uuid(), std::string(testing::kScopeCryo));
        QCOMPARE(dropdown.menu()->currentText(), QStringLiteral("Cryo lab"));
    }

    void failingScopeListShowsError()
    {
        // A single injected 500 on /scopes, so the reload below succeeds.
        _env->service().failNext(500, standin::Listener::Api, "/scopes");
        ScopeDropdown dropdown(sel());
        QTRY_COMPARE(dropdown.state(), ScopeDropdown::State::failed);
        QCOMPARE(dropdown.messageText(),
                 QStringLiteral("Error: 500 Internal Server Error: Injected failure"));
        // A failed load leaves the selection empty rather than guessing a scope.
        QVERIFY(!sel().scope());
        // Nothing is retried until asked.
        QCOMPARE(_env->requests("/scopes"), 1);
        dropdown.reload();
        QTRY_COMPARE(dropdown.state(), ScopeDropdown::State::menu);
        QCOMPARE(sel().scope()->uuid(), std::string(testing::kScopeCryo));
    }

    void standardUserGetsOwnScopes()
    {
        QVERIFY(_env->login("sam"));
        // The stored form has no schema; the user's own record of the scope has one.
        sel().setScopeSilently(
            testing::scopeRecord(testing::kScopeBench, "Microwave bench", "warm"));
        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        // Cleared after the login, so the counts below cover only the drop-down's own requests.
        _env->service().clearRequestLog();
        ScopeDropdown dropdown(sel());
        QTRY_COMPARE(dropdown.state(), ScopeDropdown::State::menu);
        QCOMPARE(entries(dropdown), QStringList{"Microwave bench"});
        QVERIFY(dropdown.scopeList()[0].schema());
        QCOMPARE(dropdown.menu()->currentText(), QStringLiteral("Microwave bench"));
        QCOMPARE(spy.count(), 0);
        // A standard user's scopes come from /user/me, which is why /scopes is never asked.
        QCOMPARE(_env->requests("/user/me"), 1);
        QCOMPARE(_env->requests("/scopes"), 0);
    }

    void standardUserWithoutScopes()
    {
        QVERIFY(_env->login("nora"));
        ScopeDropdown dropdown(sel());
        // A user with no scopes gets the empty state and its message, and no selection.
        QTRY_COMPARE(dropdown.state(), ScopeDropdown::State::empty);
        QCOMPARE(dropdown.messageText(), QStringLiteral("No scopes available."));
        QVERIFY(!sel().scope());
    }

    // A scope name of a megabyte shows cut to its first 256 characters.
    void aLongScopeNameShowsCut()
    {
        auto rename = [](const std::string& name) {
            sorvan::testkit::runBlocking(
                ApiClient::instance().getScopeApi().updateScopeApiV2ScopePatch(
                    brannoc::ScopeUpdate::create(
                        [&](brannoc::ScopeUpdate::Builder& b) { b.name(name); }),
                    testing::kScopeCryo));
        };
        // Renamed on the service before the drop-down loads, so the megabyte name is in its list.
        rename(std::string(1000000, 'c'));
        ScopeDropdown dropdown(sel());
        QTRY_COMPARE(dropdown.state(), ScopeDropdown::State::menu);
        const QStringList names = entries(dropdown);
        // Restored before any check, so a failing check cannot leave the long name for later
        // cases.
        rename("Cryo lab");
        QVERIFY(names.contains(QStringLiteral("Microwave bench")));
        // kShownTextLength - 1 letters plus an ellipsis, which makes kShownTextLength characters
        // in all.
        const QString cut = QString(sorvan::kShownTextLength - 1, QLatin1Char('c')) + QChar(0x2026);
        // On failure the message prints the length of the first entry.
        QVERIFY2(names.contains(cut), qPrintable(QString::number(names.front().size())));
    }
};

QTEST_MAIN(ScopeDropdownTest)
#include "scope_dropdown_test.moc"
