// The date pickers against the stand-in service and a real database file, run under TZ=UTC and
// under zones east of it, TZ=Europe/Berlin and TZ=Pacific/Chatham (13:45 ahead in January): the
// local database holds a dataset collected at 23:30 UTC on 13 January, which is 13 January in
// UTC and 14 January in the others.

#include "app/browser/dates_picker/compact_date_picker.h"
#include "app/browser/dates_picker/date_picker_measurement.h"
#include "app/browser/dates_picker/month_calendar.h"
#include "app/browser/tests/search_seed.h"
#include "app/core/models/dataset_db.h"
#include "app/shell/icons.h"
#include "local_db/utility/folders.h"
#include "testing/database_hold.h"
#include "testing/wait_bounds.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace sorvan;
using namespace sorvan::app;
using sorvan::testkit::runBlocking;

namespace {

// True only when TZ is exactly one of the two eastern zone names; UTC, any other zone and an unset
// TZ all count as not east.
bool eastOfUtc()
{
    return qgetenv("TZ") == "Europe/Berlin" || qgetenv("TZ") == "Pacific/Chatham";
}

// The day of the late local dataset in this run's zone.
QDate lateLocalDay()
{
    // The late local dataset was collected at 23:30 UTC on 13 January. One hour ahead in Berlin
    // gives 00:30 on the 14th, and 13:45 ahead in Chatham gives 13:15 on the 14th. So only the UTC
    // run keeps the 13th.
    return eastOfUtc() ? QDate(2024, 1, 14) : QDate(2024, 1, 13);
}

// Keeps the order of the picker's days, so comparing against expectedCryoDays checks the order as
// well as the day texts, which are formatted like "Mon, 15-01-2024".
QStringList texts(const std::vector<DateTime>& days)
{
    QStringList out;
    for (const DateTime& d : days) {
        out << CompactDatePicker::dayText(d);
    }
    return out;
}

}  // namespace

// One search environment serves every test function. init clears the shared selection, the
// service's switches and its request log, so each test starts without a date and counts only its
// own requests.
class DatePickersTest : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase and released in cleanupTestCase, so every test function runs against
    // the same service and database.
    std::unique_ptr<testing::SearchEnvironment> _env;
    // Every picker and calendar built in these tests is handed this one notifier, so a choice made
    // in one control is the selection the others and the list reads see.
    QuerySelectionNotifier& sel() { return QuerySelectionNotifier::instance(); }
    static brannoc::ScopeRead cryo()
    {
        return testing::scopeRecord(testing::kScopeCryo, "Cryo lab", "cold");
    }
    static brannoc::ScopeRead bench()
    {
        return testing::scopeRecord(testing::kScopeBench, "Microwave bench", "warm");
    }
    // Sorted oldest to newest. Index 4 is the newest day and index 3 is the late local day, which
    // stays between 12 and 15 January whether it falls on the 13th or the 14th.
    QStringList expectedCryoDays() const
    {
        // Service days 1995-06-01, 10, 12 and 15 January; local days 12 January and the late one.
        return {QStringLiteral("Thu, 01-06-1995"), QStringLiteral("Wed, 10-01-2024"),
                QStringLiteral("Fri, 12-01-2024"),
                eastOfUtc() ? QStringLiteral("Sun, 14-01-2024") : QStringLiteral("Sat, 13-01-2024"),
                QStringLiteral("Mon, 15-01-2024")};
    }

private slots:
    void initTestCase()
    {
        // The expected day texts cover only these zones, so any other TZ fails at once instead of
        // giving misleading mismatches later.
        QVERIFY(qgetenv("TZ") == "UTC" || eastOfUtc());
        _env = std::make_unique<testing::SearchEnvironment>(QStringLiteral("dates"));
        // The session must exist before any control asks the service for its days.
        QVERIFY(_env->login("ann"));
    }
    void cleanupTestCase() { _env.reset(); }
    void init()
    {
        testing::resetSelection();
        // Clears delays and injected failures set by an earlier test, such as delayNext and
        // failNext, so they cannot leak into the next one.
        _env->service().resetSwitches();
        // Makes each requests() count below start from zero for the current test.
        _env->service().clearRequestLog();
    }

    void arrowsWalkTheDaysOfBothSources()
    {
        sel().updateScope(cryo());
        CompactDatePicker picker(sel());
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("No date selection"));
        // Waits for the picker's load to finish; it does not return while any request is
        // outstanding.
        QTRY_COMPARE(picker.pendingRequests(), 0);
        QCOMPARE(texts(picker.days().days()), expectedCryoDays());
        // The picker's load makes one service request, and the local days do not add a request to
        // this count.
        QCOMPARE(_env->requests("/datasets/distinct_dates"), 1);
        QVERIFY(picker.previousButton()->isEnabled());
        QVERIFY(picker.nextButton()->isEnabled());
        QCOMPARE(picker.resetButton()->toolTip(), QStringLiteral("Reset"));
        QCOMPARE(picker.previousButton()->toolTip(), QStringLiteral("Previous Date"));
        QCOMPARE(picker.nextButton()->toolTip(), QStringLiteral("Next Date"));

        // From no position the next arrow goes to the newest day, and is then disabled.
        QTest::mouseClick(picker.nextButton(), Qt::LeftButton);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("Mon, 15-01-2024"));
        QCOMPARE(sel().date(), std::optional<DateTime>(DateTime::local(2024, 1, 15)));
        QVERIFY(!picker.nextButton()->isEnabled());
        // Four previous clicks from the newest day walk indices 3, 2, 1, 0. That ends on the 1995
        // day, where the previous arrow turns off.
        for (int i = 3; i >= 0; --i) {
            QTest::mouseClick(picker.previousButton(), Qt::LeftButton);
            QCOMPARE(picker.dayLabel()->text(), expectedCryoDays()[i]);
        }
        QVERIFY(!picker.previousButton()->isEnabled());
        QVERIFY(picker.nextButton()->isEnabled());
        QCOMPARE(sel().date(), std::optional<DateTime>(DateTime::local(1995, 6, 1)));
        // Choosing a day does not reload.
        QCOMPARE(_env->requests("/datasets/distinct_dates"), 1);

        // Reset clears the day, which reloads the days.
        QTest::mouseClick(picker.resetButton(), Qt::LeftButton);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("No date selection"));
        QVERIFY(!sel().date());
        QTRY_COMPARE(picker.pendingRequests(), 0);
        // The reset is the second load, so the count moves from 1 to 2.
        QCOMPARE(_env->requests("/datasets/distinct_dates"), 2);
        // From no position the previous arrow also goes to the newest day.
        QTest::mouseClick(picker.previousButton(), Qt::LeftButton);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("Mon, 15-01-2024"));

        // A scope change clears the day and loads that scope's days.
        sel().updateScope(bench());
        // Bench has a single day, 1 February 2024, and the change of scope leaves no day chosen.
        QTRY_COMPARE(picker.pendingRequests(), 0);
        QCOMPARE(texts(picker.days().days()), QStringList{"Thu, 01-02-2024"});
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("No date selection"));
    }

    void theChosenDayIsTheDayTheListFilters()
    {
        sel().updateScope(cryo());
        CompactDatePicker picker(sel());
        QTRY_COMPARE(picker.pendingRequests(), 0);
        // Next from no position lands on 15 January; one previous step then reaches the late local
        // day in either zone.
        QTest::mouseClick(picker.nextButton(), Qt::LeftButton);      // 15 January
        QTest::mouseClick(picker.previousButton(), Qt::LeftButton);  // the late local day
        const QDate day = lateLocalDay();
        QCOMPARE(sel().date(),
                 std::optional<DateTime>(DateTime::local(day.year(), day.month(), day.day())));
        // The local read must return only the late dataset while its day is chosen, which ties the
        // picker's day to what the list filters.
        const auto local =
            runBlocking(LocalDbManager::instance().getDatasetsLocal(std::nullopt, 1000, 0));
        QCOMPARE(local.size(), size_t(1));
        QCOMPARE(local[0].uuid(), std::string(testing::kLateLocalDataset));
        // On 10 January the service's dataset of that day, and only it.
        QTest::mouseClick(picker.previousButton(), Qt::LeftButton);
        QTest::mouseClick(picker.previousButton(), Qt::LeftButton);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("Wed, 10-01-2024"));
        // The service's list reads also get no date argument, yet only 10 January's "run 1" comes
        // back.
        const auto remote = runBlocking(
            ApiClient::instance().getMeasurementsList(std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(remote.size(), size_t(1));
        QCOMPARE(remote[0].name(), std::string("run 1"));
    }

    // With no scope the picker asks for nothing. Both arrows stay off, while reset remains usable.
    void withoutScopeNothingIsAsked()
    {
        CompactDatePicker picker(sel());
        QCOMPARE(picker.pendingRequests(), 0);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("No date selection"));
        QVERIFY(!picker.previousButton()->isEnabled());
        QVERIFY(!picker.nextButton()->isEnabled());
        QVERIFY(picker.resetButton()->isEnabled());
        DatePickerMeasurement calendar(sel());
        QCOMPARE(calendar.state(), DatePickerMeasurement::State::noDates);
        QCOMPARE(calendar.messageText(), QStringLiteral("No dates to load"));
        QCOMPARE(_env->requests("/datasets/distinct_dates"), 0);
    }

    void aStoredDayWithoutDataLeadsToItsNeighbours()
    {
        // Both are set silently before the picker exists, so the picker finds 11 January already
        // chosen when it is built.
        sel().setScopeSilently(cryo());
        sel().setDateSilently(DateTime::local(2024, 1, 11));
        CompactDatePicker picker(sel());
        QTRY_COMPARE(picker.pendingRequests(), 0);
        // 11 January has no data, so the day has no position among the loaded days even though it
        // is the chosen day.
        QVERIFY(!picker.days().position());
        // The day still filters the list, so it shows.
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("Thu, 11-01-2024"));
        QVERIFY(picker.previousButton()->isEnabled());
        QTest::mouseClick(picker.nextButton(), Qt::LeftButton);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("Fri, 12-01-2024"));
        // Puts 11 January back, so the previous arrow is measured from the day without data rather
        // than from 12 January.
        sel().updateDate(DateTime::local(2024, 1, 11));
        QTest::mouseClick(picker.previousButton(), Qt::LeftButton);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("Wed, 10-01-2024"));
    }

    void theNewestLoadWins()
    {
        sel().updateScope(cryo());
        // Delays only the next day request by 700 ms, which is the Cryo lab load made by the
        // picker built next.
        _env->service().delayNext(std::chrono::milliseconds(700), standin::Listener::Api,
                                  "/datasets/distinct_dates");
        CompactDatePicker picker(sel());  // Cryo lab's days, answered late
        DatePickerMeasurement calendar(sel());
        sel().updateScope(bench());  // both reload
        QTRY_COMPARE_WITH_TIMEOUT(picker.pendingRequests() + calendar.pendingRequests(), 0, 15000);
        // Cryo and Bench are each loaded once by each control, giving four requests. Bench's days
        // must win even though the delayed Cryo answer may arrive after them.
        QCOMPARE(_env->requests("/datasets/distinct_dates"), 4);
        QCOMPARE(texts(picker.days().days()), QStringList{"Thu, 01-02-2024"});
        QCOMPARE(texts(calendar.days()), QStringList{"Thu, 01-02-2024"});
    }

    void failuresShowAShortError()
    {
        sel().updateScope(cryo());
        // Fails the next two day requests with 500, one for each control's first load.
        _env->service().failNext(500, standin::Listener::Api, "/datasets/distinct_dates", 2);
        CompactDatePicker picker(sel());
        DatePickerMeasurement calendar(sel());
        QTRY_COMPARE(picker.pendingRequests() + calendar.pendingRequests(), 0);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("Error loading dates"));
        QCOMPARE(picker.dayLabel()->toolTip(),
                 QStringLiteral("Error: 500 Internal Server Error: Injected failure"));
        QVERIFY(!picker.previousButton()->isEnabled());
        QVERIFY(!picker.nextButton()->isEnabled());
        QCOMPARE(calendar.state(), DatePickerMeasurement::State::failed);
        QCOMPARE(calendar.messageText(),
                 QStringLiteral("Error: 500 Internal Server Error: Injected failure"));
        // The next load answers.
        picker.fetchDates();
        QTRY_COMPARE(picker.pendingRequests(), 0);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("No date selection"));
        QVERIFY(picker.nextButton()->isEnabled());
    }

    // Held by another program past the busy wait, as a login may meet the companion tool's long
    // transaction: both controls say so, and load again once the database answers, while the
    // service, which answered all along, gives them no reason to.
    void aLoadTheHeldDatabaseRefusedIsMadeAgainOnceItAnswers()
    {
        if (qgetenv("TZ") != "UTC") {
            // Skipped so the 10-second hold is waited out once rather than once per zone.
            QSKIP("The zone plays no part; the hold of 10 s is waited out in the UTC run only.");
        }
        sel().updateScope(cryo());
        // Locks the local database file from another connection while both controls are built.
        testkit::DatabaseHold hold(db::getSqlDir() + "brannoc_db.sql");
        CompactDatePicker picker(sel());
        DatePickerMeasurement calendar(sel());
        // The local read waits out the busy wait before it fails, which can take longer than the
        // default try timeout.
        QTRY_COMPARE_WITH_TIMEOUT(picker.pendingRequests() + calendar.pendingRequests(), 0,
                                  testkit::kSlowWorkWaitMs);
        QCOMPARE(picker.dayLabel()->text(), QStringLiteral("Error loading dates"));
        QCOMPARE(picker.dayLabel()->toolTip(), QStringLiteral("Error: database is locked"));
        QVERIFY(!picker.nextButton()->isEnabled());
        QCOMPARE(calendar.state(), DatePickerMeasurement::State::failed);
        QCOMPARE(calendar.messageText(), QStringLiteral("Error: database is locked"));
        // The service was asked twice despite the database failure; the day requests themselves
        // succeeded.
        QCOMPARE(_env->requests("/datasets/distinct_dates"), 2);

        // Ending the hold must trigger a second local read and service request from each control,
        // which makes the count reach 4.
        hold.end();
        // A read each, and a request to the service.
        QTRY_COMPARE_WITH_TIMEOUT(calendar.state(), DatePickerMeasurement::State::calendar, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(picker.dayLabel()->text(), QStringLiteral("No date selection"),
                                  20000);
        QCOMPARE(texts(picker.days().days()), expectedCryoDays());
        QCOMPARE(texts(calendar.days()), expectedCryoDays());
        QVERIFY(picker.nextButton()->isEnabled());
        QCOMPARE(_env->requests("/datasets/distinct_dates"), 4);
    }

    void calendarOffersOnlyDaysWithData()
    {
        sel().updateScope(cryo());
        DatePickerMeasurement picker(sel());
        // Building the calendar with a scope starts loading at once.
        QCOMPARE(picker.state(), DatePickerMeasurement::State::loading);
        QTRY_COMPARE(picker.state(), DatePickerMeasurement::State::calendar);
        MonthCalendar* calendar = picker.calendar();
        // Gives the calendar a shown geometry, so cellRect returns points a mouse click can hit.
        picker.resize(250, 200);
        picker.show();
        // From the earliest day with data, before 2000, to the latest.
        QCOMPARE(calendar->firstDate(), QDate(1995, 6, 1));
        QCOMPARE(calendar->lastDate(), QDate(2024, 1, 15));
        QCOMPARE(calendar->shownMonth(), QDate(2024, 1, 1));
        QCOMPARE(calendar->title(), QStringLiteral("Jan 2024"));
        QVERIFY(!calendar->nextMonthButton()->isEnabled());
        QVERIFY(calendar->isSelectable(lateLocalDay()));
        // Picks whichever of 13 and 14 January is not the late local day in this zone; that day
        // has no data.
        QVERIFY(!calendar->isSelectable(lateLocalDay() == QDate(2024, 1, 14) ? QDate(2024, 1, 13)
                                                                             : QDate(2024, 1, 14)));
        QVERIFY(!calendar->isSelectable(QDate(2024, 1, 16)));

        // A click on a day without data is refused.
        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        QTest::mouseClick(calendar, Qt::LeftButton, {},
                          calendar->cellRect(QDate(2024, 1, 11)).center());
        // Clicking a day without data emits no change and leaves no day selected.
        QCOMPARE(spy.count(), 0);
        QVERIFY(!calendar->selectedDate().isValid());
        QTest::mouseClick(calendar, Qt::LeftButton, {},
                          calendar->cellRect(QDate(2024, 1, 12)).center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(sel().date(), std::optional<DateTime>(DateTime::local(2024, 1, 12)));
        QCOMPARE(calendar->selectedDate(), QDate(2024, 1, 12));
        // Keys move over days with data only.
        calendar->setFocus();
        // Moves from 12 January to the next day with data. In the eastern zones this skips 13
        // January and lands on the 14th.
        QTest::keyClick(calendar, Qt::Key_Right);
        QTest::keyClick(calendar, Qt::Key_Return);
        QCOMPARE(sel().date(),
                 std::optional<DateTime>(DateTime::local(
                     lateLocalDay().year(), lateLocalDay().month(), lateLocalDay().day())));

        // Year by year back to June 1995, where the steps back end.
        for (int i = 0; i < 40 && calendar->previousYearButton()->isEnabled(); ++i) {
            QTest::mouseClick(calendar->previousYearButton(), Qt::LeftButton);
        }
        QCOMPARE(calendar->shownMonth(), QDate(1995, 6, 1));
        QVERIFY(!calendar->previousMonthButton()->isEnabled());
        QTest::mouseClick(calendar, Qt::LeftButton, {},
                          calendar->cellRect(QDate(1995, 6, 1)).center());
        QCOMPARE(sel().date(), std::optional<DateTime>(DateTime::local(1995, 6, 1)));
        // Choosing days, including the one in 1995, never reloaded, so there is still a single
        // request.
        QCOMPARE(_env->requests("/datasets/distinct_dates"), 1);

        // Losing the day (an attribute choice) reloads, for the narrowed selection.
        sel().addAttribute("sample", "S3");
        QTRY_COMPARE(picker.state(), DatePickerMeasurement::State::calendar);
        QTRY_COMPARE(picker.pendingRequests(), 0);
        QCOMPARE(texts(picker.days()), QStringList{"Thu, 01-06-1995"});
    }

    void aScopeWithoutDatedDatasetsHasNothingToOffer()
    {
        // This scope has no dated datasets, so both controls end with nothing to offer and both
        // arrows are off.
        sel().updateScope(testing::scopeRecord(testing::kScopeGone, "Gone", "none"));
        DatePickerMeasurement calendar(sel());
        CompactDatePicker picker(sel());
        QTRY_COMPARE(calendar.pendingRequests() + picker.pendingRequests(), 0);
        QCOMPARE(calendar.state(), DatePickerMeasurement::State::noDates);
        QCOMPARE(calendar.messageText(), QStringLiteral("No dates to load"));
        QVERIFY(!picker.previousButton()->isEnabled());
        QVERIFY(!picker.nextButton()->isEnabled());
    }
};

// Supplies the test program's main. The moc include that follows is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(DatePickersTest)
#include "date_pickers_test.moc"
