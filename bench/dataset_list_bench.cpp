// Dataset list benchmark: 100,000 datasets in the local database and 3,000 on the in-process
// stand-in service, one scope.
//
//  - first page after a selection change: from the scope's change to the first 20 rows painted,
//    against its floor: the two calls it waits on (the service search and the local search, page
//    0), issued at once as the list issues them, until both have answered; and the rows checked
//    against the merge of what the two calls give;
//  - page append on scroll: a whole fetch (both calls, merge, rows, painting) at list lengths up
//    to 2,000 shown rows, less the same two calls at once at the same offsets; and the merge with
//    the rows' update alone;
//  - frame time while scrolling through 2,000 shown rows (one repaint of the viewport per step).
//
// Each measurement and its floor are timed alike: one after the other, in turns which goes first,
// each after the same idle time of the event loop (a call right after another is answered at
// another speed than one after a pause).
//
//   QT_QPA_PLATFORM=offscreen dataset_list_bench [--local 100000] [--remote 3000] [--rounds 20]

#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/core/api_client/api_client.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "bench/bench_support.h"
#include "bench/qt_bench_support.h"
#include "testing/app_test_env.h"
#include "testing/dataset_seed.h"
#include "testing/image_check.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

using namespace sorvan;
using namespace sorvan::app;
using testkit::runBlocking;
using testkit::SeedDataset;

namespace {

using sorvan::benchkit::median;
using sorvan::benchkit::msSince;
using sorvan::benchkit::spinFor;
using sorvan::benchkit::threadCpuMs;

// The event loop's idle time before every timed step.
constexpr int kIdleMs = 150;

const testkit::SeedScope kScope{testkit::seedUuid(0x5c0e0200, 1), "Bench"};
const testkit::SeedScope kEmpty{testkit::seedUuid(0x5c0e0200, 2), "Empty"};

std::vector<SeedDataset> datasets(int family, int count, int64_t stepSeconds, int64_t offsetSeconds)
{
    const DateTime newest = DateTime::utc(2024, 6, 1);
    std::vector<SeedDataset> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        SeedDataset d(
            testkit::seedUuid(family, i), "measurement " + std::to_string(i), kScope.uuid,
            newest.addMicroseconds(-(int64_t(i) * stepSeconds + offsetSeconds) * 1'000'000LL));
        d.attributes = {{"sample", "S" + std::to_string(i % 7)},
                        {"cooldown", "CD" + std::to_string(i / 500)},
                        {"probe", "P" + std::to_string(i % 3)}};
        out.push_back(std::move(d));
    }
    return out;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;  // of the user-interface thread
};

template <class F>
Cost measure(F&& work)
{
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    work();
    return {msSince(t), threadCpuMs() - cpu};
}

// The two calls a page fetch waits on, at one offset, issued at once as the list issues them (a
// task starts when it is made) and timed until both have answered: the floor of a fetch. What
// they gave is appended to `answers` when given.
Cost callsAt(int64_t offset, std::vector<DatasetDB>* answers = nullptr)
{
    const std::optional<DateTime> none;
    const std::optional<int64_t> limit = 20, from = offset;
    std::vector<DatasetDB> remote, local;
    const Cost cost = measure([&] {
        auto remoteCall = ApiClient::instance().getMeasurementsList(none, limit, from);
        auto localCall = LocalDbManager::instance().getDatasetsLocal(none, 20, offset);
        remote = runBlocking(std::move(remoteCall));
        local = runBlocking(std::move(localCall));
    });
    if (answers) {
        std::move(remote.begin(), remote.end(), std::back_inserter(*answers));
        std::move(local.begin(), local.end(), std::back_inserter(*answers));
    }
    return cost;
}

// A measurement and its floor, one right after the other: the measurement first in even turns,
// the floor first in odd ones, so that neither always follows the other.
template <class Measure, class Floor>
void inTurns(int turn, const Measure& measurement, const Floor& floor)
{
    if (turn % 2 == 0) {
        measurement();
        floor();
    } else {
        floor();
        measurement();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int localCount = 100000, remoteCount = 3000, rounds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--local")) {
            localCount = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--remote")) {
            remoteCount = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--rounds")) {
            rounds = std::atoi(argv[i + 1]);
        }
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvan-no-bus");
    QApplication app(argc, argv);
    testkit::useFixedRendering();

    // Service every 60 s, local every 90 s (shifted), so both sides fill every page.
    const auto remote = datasets(0xbe000000, remoteCount, 60, 0);
    testkit::AppTestEnv env;
    env.init(QStringLiteral("list-bench"), [&](const QString& dir) {
        testkit::writeDatasetSeed(dir, {kScope, kEmpty}, remote);
    });
    env.startService();
    if (!testkit::loginSeedUser()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    QElapsedTimer fill;
    fill.start();
    const auto local = datasets(0xbf000000, localCount, 90, 17);
    runBlocking(LocalDbManager::instance().executor().run([&](db::SqliteConnection& c) {
        testkit::insertLocalDatasets(c, {kScope, kEmpty}, local);
    }));
    std::printf("filled: %d local datasets in %.1f s, %d on the service\n", localCount,
                msSince(fill) / 1000, remoteCount);

    ThemeNotifier theme(true);
    applyTheme(theme);
    QuerySelectionNotifier& selection = QuerySelectionNotifier::instance();
    selection.setScopeSilently(testkit::seedScopeRead(kEmpty));
    DsListNotifier list;
    MeasurementList view(list);
    view.loader().setPollInterval(0);
    view.resize(340, 860);
    view.show();
    auto idle = [&] { return view.loader().loadedOnce() && !view.loader().isFetching(); };
    while (!idle()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Warm both sides (statement cache, connection).
    (void)callsAt(0);
    // What a pause does to the calls: the service's search alone and the floor's two calls,
    // each right after others and after the idle time every timed step here gets.
    {
        selection.setScopeSilently(testkit::seedScopeRead(kScope));
        const auto serviceCall = [] {
            const std::optional<DateTime> none;
            const std::optional<int64_t> limit = 20, from = 0;
            QElapsedTimer t;
            t.start();
            runBlocking(ApiClient::instance().getMeasurementsList(none, limit, from));
            return msSince(t);
        };
        std::vector<double> serviceBackToBack, serviceAfterIdle, backToBack, afterIdle;
        for (int r = 0; r < rounds; ++r) {
            (void)serviceCall();
            serviceBackToBack.push_back(serviceCall());
            spinFor(kIdleMs);
            serviceAfterIdle.push_back(serviceCall());
            (void)callsAt(0);
            backToBack.push_back(callsAt(0).wallMs);
            spinFor(kIdleMs);
            afterIdle.push_back(callsAt(0).wallMs);
        }
        selection.setScopeSilently(testkit::seedScopeRead(kEmpty));
        std::printf("the service's search of page 0: %.1f ms right after other calls, %.1f ms "
                    "after %d ms idle; with the local search at once: %.1f ms and %.1f ms "
                    "(medians of %d)\n",
                    median(serviceBackToBack), median(serviceAfterIdle), kIdleMs,
                    median(backToBack), median(afterIdle), rounds);
    }

    // First page after a selection change, and its floor, in turns which goes first.
    std::vector<double> firstPage, calls, firstPageRatio;
    bool sameRows = true;
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::string> shown, expected;
        const auto listPage = [&] {
            spinFor(kIdleMs);
            QElapsedTimer t;
            t.start();
            selection.updateScope(testkit::seedScopeRead(kScope));
            while (!(idle() && view.loader().page() == 1)) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            view.listView()->viewport()->repaint();
            firstPage.push_back(msSince(t));
            for (int row = 0; row < view.model().datasetRows(); ++row) {
                shown.push_back(view.model().datasetAt(row)->uuid());
            }
            selection.updateScope(testkit::seedScopeRead(kEmpty));
            while (!idle() || !list.isEmpty()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        };
        const auto floor = [&] {
            spinFor(kIdleMs);
            selection.setScopeSilently(testkit::seedScopeRead(kScope));
            std::vector<DatasetDB> both;
            calls.push_back(callsAt(0, &both).wallMs);
            selection.setScopeSilently(testkit::seedScopeRead(kEmpty));
            // The same result: the newest 20 of both pages merged.
            auto merged = DsListNotifier::mergeDatasetList(std::move(both));
            DsListNotifier::sortDateDesc(merged);
            for (size_t i = 0; i < merged.size() && i < 20; ++i) {
                expected.push_back(merged[i].uuid());
            }
        };
        inTurns(r, listPage, floor);
        sameRows = sameRows && shown == expected;
        firstPageRatio.push_back(firstPage.back() / calls.back());
        if (std::getenv("LIST_BENCH_ROUNDS")) {
            std::printf("  round %d (%s first): first page %.1f ms, floor %.1f ms\n", r,
                        r % 2 == 0 ? "page" : "floor", firstPage.back(), calls.back());
        }
    }
    std::printf(
        "first page after a selection change: %.1f ms (median of %d); floor, the two calls it "
        "issues at once until both answered: %.1f ms; ratio first page over floor %.2f (median "
        "of the rounds' ratios, quartiles %.2f to %.2f; target at most 1.5); rows the same as the "
        "two calls merged: %s\n",
        median(firstPage), rounds, median(calls), median(firstPageRatio),
        percentile(firstPageRatio, 0.25), percentile(firstPageRatio, 0.75), sameRows ? "yes" : "NO");

    // Pages appended up to 2,000 shown rows.
    selection.updateScope(testkit::seedScopeRead(kScope));
    while (!(idle() && view.loader().page() == 1)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::vector<double> ownWork, ownCpu, appendTotal, appendFloor, appendRatio;
    for (int page = 0; view.model().datasetRows() < 2000; ++page) {
        const int64_t offset = int64_t(view.loader().page()) * 20;
        Cost whole, calls;
        const auto fetch = [&] {
            spinFor(kIdleMs);
            whole = measure([&] {
                runBlocking(view.loader().fetch());
                view.listView()->viewport()->repaint();
            });
        };
        const auto floor = [&] {
            spinFor(kIdleMs);
            calls = callsAt(offset);
        };
        inTurns(page, fetch, floor);
        appendTotal.push_back(whole.wallMs);
        appendFloor.push_back(calls.wallMs);
        appendRatio.push_back(whole.wallMs / calls.wallMs);
        ownWork.push_back(whole.wallMs - calls.wallMs);
        ownCpu.push_back(whole.cpuMs - calls.cpuMs);
    }
    std::printf(
        "page append (%zu pages up to %d shown rows, %zu held): whole %.1f ms median, floor (the "
        "same two calls at once) %.1f ms, ratio whole over floor %.2f (median of the pages' "
        "ratios); own work (whole less "
        "floor) %.1f ms wall, %.1f ms CPU of the UI thread median, %.1f ms CPU p95, %.1f ms CPU "
        "at the last page\n",
        appendTotal.size(), view.model().datasetRows(), list.datasets().size(), median(appendTotal),
        median(appendFloor), median(appendRatio), median(ownWork),
        median(ownCpu), percentile(ownCpu, 0.95), ownCpu.back());

    // The merge and the rows' update alone, with a page of 40 at 2,000 shown rows.
    {
        const std::optional<DateTime> none;
        const std::optional<int64_t> limit = 20, from = view.loader().page() * 20;
        auto page = runBlocking(ApiClient::instance().getMeasurementsList(none, limit, from));
        auto localPage = runBlocking(LocalDbManager::instance().getDatasetsLocal(none, 20, *from));
        std::move(localPage.begin(), localPage.end(), std::back_inserter(page));
        QElapsedTimer t;
        t.start();
        list.addDatasets(std::move(page));
        view.listView()->viewport()->repaint();
        std::printf("merge of a 40-dataset page into %zu held, rows updated and painted: %.1f ms\n",
                    list.datasets().size(), msSince(t));
    }

    // Scrolling through the shown rows.
    QScrollBar* bar = view.listView()->verticalScrollBar();
    bar->setValue(0);
    view.listView()->viewport()->repaint();
    std::vector<double> frames;
    for (int v = 0; v < bar->maximum(); v += 40) {
        QElapsedTimer t;
        t.start();
        bar->setValue(v);
        view.listView()->viewport()->repaint();
        frames.push_back(msSince(t));
    }
    const auto over16 =
        std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16; });
    std::printf(
        "scrolling %d shown rows (%d px, %zu frames of 40 px): frame %.2f ms median, %.2f "
        "ms p95, %.2f ms p99, %.2f ms max, %zd frames over 16 ms\n",
        view.model().datasetRows(), bar->maximum(), frames.size(), median(frames),
        percentile(frames, 0.95), percentile(frames, 0.99),
        *std::max_element(frames.begin(), frames.end()), over16);
    env.stopService();
    return 0;
}
