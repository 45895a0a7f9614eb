// The browser page's layout against the stand-in service: the list panel's first width from the
// window, a stored width kept within 220..1000 and the window, the resizer's limits and stored
// width, and the calendar toggle.
#include "app/browser/browser_combo/browser_app.h"
#include "app/browser/browser_combo/file_selection_widget.h"
#include "app/browser/browser_combo/json_side_panel.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/browser/browser_combo/multi_tab.h"
#include "app/browser/browser_combo/panel_resizer.h"
#include "app/browser/browser_combo/plots_panel.h"
#include "app/browser/dates_picker/compact_date_picker.h"
#include "app/browser/dates_picker/date_picker_measurement.h"
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/browser/tests/browser_seed.h"
#include "app/browser/tests/page_driver.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "app/shell/icons.h"
#include "app/shell/window_top_bar.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;

// Each test shows a fresh page in its own window. The service and the login last for the whole
// run, and cleanup restarts both if a test left the service stopped.
class BrowserAppTest : public QObject
{
    Q_OBJECT

    testkit::AppTestEnv _env;
    ThemeNotifier _theme{true};
    std::unique_ptr<QWidget> _window;
    BrowserApp* _page = nullptr;

    // Assigning _window destroys the previous window; the page is shown 800 high and waited on
    // until exposed, so widths are settled before a test reads them.
    void showPage(int windowWidth)
    {
        _window = std::make_unique<QWidget>();
        _page = placeBrowserPage(*_window, _theme);
        _window->resize(windowWidth, 800);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }
    int panelWidth() const { return _page->browserPanel()->width(); }
    static PlotsPanel* panelOf(const OpenedDatasetPtr& entry)
    {
        return qobject_cast<PlotsPanel*>(entry->tabContent());
    }

private slots:
    void initTestCase()
    {
        _env.init(QStringLiteral("browserapp"), writeBrowserSeed);
        _env.startService();
        // A navigator that ignores every route it is given.
        ApiClient::instance().setNavigator([](const QString&) {});
        QVERIFY(loginBrowserUser());
    }
    void cleanupTestCase() { _env.stopService(); }
    void init()
    {
        // Each test starts without a stored panel width, so the first width comes from the window
        // unless the test stores one.
        sharedPreferences().remove(QStringLiteral("dsListPanelWidth"));
        sharedPreferences().sync();
    }
    void cleanup()
    {
        _window.reset();
        _page = nullptr;
        // A test that stopped the service and failed before restarting it would leave the later
        // tests without one, so restart it and log in again.
        if (!_env.service || !_env.service->isRunning()) {
            _env.startService();
            QVERIFY(loginBrowserUser());
        }
    }

    void layoutUnderTheCaptionBar()
    {
        showPage(1400);
        QCOMPARE(_page->topBar()->title(), std::optional<QString>(QStringLiteral("Data Velquin")));
        QCOMPARE(_page->calendarIcon()->toolTip(), QStringLiteral("Date Picker"));
        QCOMPARE(_page->resizer()->width(), 11);
        QCOMPARE(_page->resizer()->cursor().shape(), Qt::SizeHorCursor);
        // Panel, resizer and tab area side by side, the panel 5 pixels in from the left.
        QCOMPARE(_page->browserPanel()->x(), 5);
        // The resizer sits right after the panel, which is 5 pixels in from the left.
        QCOMPARE(_page->resizer()->x(), 5 + panelWidth());
        QCOMPARE(_page->tabs()->x(), 5 + panelWidth() + 11);
        // The tab area gets what is left: 1400 minus 16 (the 5-pixel inset plus the 11-pixel
        // resizer) minus the panel.
        QCOMPARE(_page->tabs()->width(), 1400 - 16 - panelWidth());
        QVERIFY(_page->tabs()->showsLiveView());
        QVERIFY(_page->measurementList()->isVisible());
    }

    void firstWidthFollowsTheWindow_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("expected");
        // The first width grows with the window, 260 at 1000 and 330 at 2000, and does not drop
        // below 220, as the 700 row shows.
        QTest::newRow("1000") << 1000 << 260;
        QTest::newRow("700") << 700 << 220;
        QTest::newRow("2000") << 2000 << 330;
    }
    void firstWidthFollowsTheWindow()
    {
        QFETCH(int, window);
        QFETCH(int, expected);
        showPage(window);
        QCOMPARE(panelWidth(), expected);
    }

    void storedWidthIsKeptWithinItsLimitsAndTheWindow_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("expected");
        QTest::newRow("as stored") << 900.0 << 1400 << 900;
        QTest::newRow("beyond 1000") << 5000.0 << 2000 << 1000;
        QTest::newRow("below 220") << 40.0 << 1400 << 220;
        // A stored 900 in a 1000 window gives 784 = 1000 - 16 - 200, which leaves the tab area 200
        // pixels.
        QTest::newRow("wider than the window leaves") << 900.0 << 1000 << 784;
    }
    void storedWidthIsKeptWithinItsLimitsAndTheWindow()
    {
        QFETCH(double, stored);
        QFETCH(int, window);
        QFETCH(int, expected);
        sharedPreferences().setValue(QStringLiteral("dsListPanelWidth"), stored);
        showPage(window);
        QCOMPARE(panelWidth(), expected);
        // Every row leaves the tab area at least 200 pixels.
        QVERIFY(_page->tabs()->width() >= 200);
    }

    void aNarrowerWindowSqueezesThePanelUntilItWidensAgain()
    {
        sharedPreferences().setValue(QStringLiteral("dsListPanelWidth"), 900.0);
        showPage(1400);
        QCOMPARE(panelWidth(), 900);
        _window->resize(1000, 800);
        // Retried because the layout settles only after the resize event has been handled.
        QTRY_COMPARE(panelWidth(), 784);
        // The squeeze does not overwrite the stored width, so widening the window again brings
        // back 900.
        _window->resize(1400, 800);
        QTRY_COMPARE(panelWidth(), 900);
    }

    void theResizerStopsAt220AndAt1000AndStoresTheWidth()
    {
        // 1600 gives 330 as well, the same as 2000 in the data above.
        showPage(1600);
        QCOMPARE(panelWidth(), 330);
        // Dragging -500 from 330 would go below 220, so the panel stops at 220; +2000 stops at
        // 1000; then -300 from 1000 gives 700.
        dragHorizontally(_page->resizer(), -500);
        QCOMPARE(panelWidth(), 220);
        dragHorizontally(_page->resizer(), 2000);
        QCOMPARE(panelWidth(), 1000);
        dragHorizontally(_page->resizer(), -300);
        QCOMPARE(panelWidth(), 700);
        // The width is read back through the settings, with retries, because it may be written
        // some time after the drag.
        QTRY_COMPARE(SettingsManager::getDsListPanelWidth(), std::optional<double>(700.0));
    }

    // Version, plots, an open axis menu, the JSON panel and its search all stay as left.
    void switchingTabsKeepsEachPanelAsItWasLeft()
    {
        showPage(1600);
        const OpenedDatasetPtr first = _page->openDataset(syncedDataset(2));
        PlotsPanel* a = panelOf(first);
        QTRY_VERIFY_WITH_TIMEOUT(showsPlots(a), 10000);
        // Version 2 plotted, the JSON panel open and searched.
        emit a->fileSelection()->chip(0)->versionBox()->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(a->plottedFile()->versionId(), 2, 10000);
        // Kept so the test can check later that switching back shows these very objects rather
        // than rebuilt ones.
        QWidget* plotsOfA = a->plots();
        // The axis menu of its first graph opened.
        auto* explorer = qobject_cast<plot::DataExplorer*>(plotsOfA);
        QVERIFY(explorer);
        // A tile is made once it is in view.
        QTRY_VERIFY_WITH_TIMEOUT(
            explorer->isReady() && !explorer->tiles().empty() && explorer->tiles().front(), 10000);
        plot::GraphWidget* graph = explorer->tiles().front()->graphWidget();
        QTRY_VERIFY_WITH_TIMEOUT(graph->graph(), 10000);
        graph->graph()->toggleMenu();
        QVERIFY(graph->graph()->showMenu());
        // A click on the side panel's handle opens the JSON panel.
        QTest::mouseClick(a->sidePanel()->handle(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!a->jsonExplorer()->store().displayNodes().empty(), 10000);
        QTest::keyClicks(a->jsonExplorer()->searchField(), QStringLiteral("dry"));
        // "dry" matches one node, so the counter reads 1 of 1.
        QTRY_COMPARE(a->jsonExplorer()->resultCounter()->text(), QStringLiteral("1 of 1"));

        const OpenedDatasetPtr second = _page->openDataset(syncedDataset(1));
        PlotsPanel* b = panelOf(second);
        QCOMPARE(_page->tabs()->body()->currentWidget(), b);
        QVERIFY(!a->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(showsPlots(b), 10000);
        // The new panel shares nothing with the first one: its JSON panel is closed and its search
        // is empty.
        QVERIFY(!b->jsonPanelOpen());
        QCOMPARE(b->jsonExplorer()->searchField()->text(), QString());

        // Back by a click on the first tab: the very same panel, as it was left.
        QTest::mouseClick(_page->tabs()->tab(0), Qt::LeftButton, {}, QPoint(20, 15));
        QCOMPARE(_page->openedDatasets().currentViewDataset(), first);
        QCOMPARE(_page->tabs()->body()->currentWidget(), a);
        QVERIFY(a->isVisible());
        QCOMPARE(a->plots(), plotsOfA);
        QCOMPARE(explorer->tiles().front()->graphWidget(), graph);
        QVERIFY(graph->graph()->showMenu());
        QCOMPARE(a->plottedFile()->versionId(), 2);
        QCOMPARE(a->fileSelection()->chip(0)->versionBox()->currentIndex(), 1);
        QVERIFY(a->jsonPanelOpen());
        // The side panel has reached its open geometry and is not still moving.
        QCOMPARE(a->sidePanel()->geometry(), a->sidePanelTarget());
        QCOMPARE(a->jsonExplorer()->searchField()->text(), QStringLiteral("dry"));
        QCOMPARE(a->jsonExplorer()->resultCounter()->text(), QStringLiteral("1 of 1"));
        QVERIFY(!b->isVisible());
        QVERIFY(!b->jsonPanelOpen());

        // Opening an open dataset again only switches to its tab.
        QCOMPARE(_page->openDataset(syncedDataset(1)), second);
        // The call returns the existing entry, no third tab appears, and tab two becomes current
        // again.
        QCOMPARE(_page->tabs()->tabCount(), 2);
        QCOMPARE(_page->tabs()->body()->currentWidget(), b);
    }

    // The list's Retry, in the middle of an empty list or in its footer.
    static void clickListRetry(MeasurementList* list)
    {
        // An empty list shows a Retry button. Otherwise the Retry is painted in the list's footer,
        // which is reached by laying out the list and scrolling to the bottom, then clicked at the
        // centre of its rectangle.
        if (auto* retry = list->findChild<QPushButton*>(); retry && retry->isVisible()) {
            QTest::mouseClick(retry, Qt::LeftButton);
            return;
        }
        list->listView()->doItemsLayout();
        list->listView()->scrollToBottom();
        const QRect footer = list->footerRect();
        // The footer must exist and offer Retry; otherwise the click would hit nothing.
        QVERIFY(footer.isValid() && list->footerView().offersRetry());
        QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {},
                          MeasurementListTile::footerRetryRect(footer).center());
    }
    bool listReachedTheService(MeasurementList* list, bool reached)
    {
        const MeasurementListLoader& loader = list->loader();
        // With reached true this means idle with no failure text; with false, idle with a failure
        // text.
        return !loader.isFetching() && loader.serviceFailure().isEmpty() == reached;
    }

    // With the service stopped the pickers cannot load their days and say so; once it is back
    // and the list reaches it again, by its Retry or a poll, they load them anew.
    void thePickersLoadTheirDaysAgainWhenTheListRecovers()
    {
        QuerySelectionNotifier& selection = QuerySelectionNotifier::instance();
        const brannoc::ScopeRead cryo = brannoc::ScopeRead::create([](auto& b) {
            // The scope's uuid is the seed's scope, so the pickers ask for that scope's days.
            b.name("Cryo lab").uuid(kBrowserScope).description("").archived(false);
            b.created(DateTime::utc(2024, 1, 1)).modified(DateTime::utc(2024, 1, 1));
        });
        // Stopped before the page exists, so the first loads fail.
        _env.stopService();
        selection.setScopeSilently(cryo);
        selection.setDateSilently(std::nullopt);
        showPage(1400);
        MeasurementList* list = _page->measurementList();
        list->loader().setPollInterval(0);  // the test polls
        CompactDatePicker* picker = _page->compactDatePicker();
        QTRY_VERIFY_WITH_TIMEOUT(listReachedTheService(list, false), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoading(), 10000);
        QCOMPARE(picker->dayLabel()->text(), QStringLiteral("Error loading dates"));
        // No days are loaded, so there is nothing to step to.
        QVERIFY(!picker->nextButton()->isEnabled());

        _env.startService();
        QVERIFY(loginBrowserUser());
        clickListRetry(list);
        QTRY_VERIFY_WITH_TIMEOUT(listReachedTheService(list, true), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(picker->dayLabel()->text(), QStringLiteral("No date selection"),
                                  10000);
        QVERIFY(!picker->isLoading());
        QCOMPARE(picker->days().days().size(), size_t(2));  // 4 and 5 March
        QVERIFY(picker->nextButton()->isEnabled());
        QCOMPARE(selection.scope()->uuid(), std::string(kBrowserScope));

        // The calendar, brought back by a poll.
        _env.stopService();
        // The service is down when the calendar opens, so its first load fails.
        QTest::mouseClick(_page->calendarIcon(), Qt::LeftButton);
        DatePickerMeasurement* calendar = _page->calendar();
        QVERIFY(calendar);
        QTRY_COMPARE_WITH_TIMEOUT(calendar->state(), DatePickerMeasurement::State::failed, 10000);
        // runBlocking waits for the list's fetch, which records a failure while the service is
        // down.
        testkit::runBlocking(list->loader().fetchLatestDatasets());
        QVERIFY(listReachedTheService(list, false));
        _env.startService();
        QVERIFY(loginBrowserUser());
        // After the restart the fetch succeeds, and the calendar loads its days again, as the
        // compact picker did after Retry.
        testkit::runBlocking(list->loader().fetchLatestDatasets());
        QVERIFY(listReachedTheService(list, true));
        QTRY_COMPARE_WITH_TIMEOUT(calendar->state(), DatePickerMeasurement::State::calendar,
                                  10000);
        QCOMPARE(calendar->days().size(), size_t(2));
    }

    void theCalendarToggleSwapsThePickersOnly()
    {
        QuerySelectionNotifier& selection = QuerySelectionNotifier::instance();
        showPage(1400);
        QVERIFY(_page->compactDatePicker());
        QVERIFY(!_page->calendar());
        // Waits until a scope is chosen before recording the selection.
        QTRY_VERIFY_WITH_TIMEOUT(selection.scope().has_value(), 10000);
        const auto scope = selection.scope();
        const auto date = selection.date();
        QTest::mouseClick(_page->calendarIcon(), Qt::LeftButton);
        QVERIFY(_page->showCalendar());
        QVERIFY(_page->calendar());
        QVERIFY(!_page->compactDatePicker());
        QVERIFY(_page->calendar()->width() <= 250);
        QTest::mouseClick(_page->calendarIcon(), Qt::LeftButton);
        QVERIFY(!_page->showCalendar());
        QVERIFY(_page->compactDatePicker());
        QVERIFY(!_page->calendar());
        // Toggling twice leaves the scope unchanged, and leaves a date set or unset as it was.
        QCOMPARE(selection.scope()->uuid(), scope->uuid());
        QCOMPARE(selection.date().has_value(), date.has_value());
    }
};

QTEST_MAIN(BrowserAppTest)
#include "browser_app_test.moc"
