// The dataset list against a service that answers every search with far more datasets than asked
// for (100,000 for limit=20, about 150 MB of JSON), from the in-process stand-in:
//
//  - the first page after a selection change, a poll and the next page, each with its wall time,
//    the longest stall of the user-interface thread (the longest gap between the ticks of a 2 ms
//    timer: what one frame of the window waits at most) and the peak memory above the phase's
//    start;
//  - the same meter over 3 s of nothing, for the machine's own share of the stalls;
//  - a poll answered without end, read up to the size limit (256 MiB) and failed as too large;
//  - the first page answered without end in each form a server may send it: gzip (a few kB
//    standing for GBs) chunked and without length, gzip with plain pieces among its own, plain
//    chunked and without length; each must fail (as too large, the mixed one as unreadable) with
//    the window answering throughout and the memory under the limit and one piece. Medians of
//    --rounds runs each (3), beside the load average;
//  - the rows shown and held, checked against the answer: every answered dataset once, newest
//    first, the first page's rows the answer's newest 20;
//  - the first page answered slowly but steadily: 4.8 MB at 70 kB/s and 18.8 kB (a page of the
//    real service) at 250 bytes/s, each under its true length: the time until the list shows
//    it, taken whole (target: the transfer's own time plus 10 %); medians of --rounds runs each;
//  - the first page answered slowly, as the seed would answer it: a byte a second under its true
//    length (the speed floor, 1 kB in 30 s after the headers, ends it) or its headers and then
//    nothing (the 30 s between bytes ends it): the time until the list says so, and, with a
//    search typed and a poll started right after the stuck page went out, the time until that
//    search is answered and until the poll has ended, each from the stuck page's start (target:
//    within 75 s); medians of --rounds runs each;
//  - the first page answered "502 Bad Gateway" with an HTML page without end, compressed as the
//    client asks: the time until the list says so, its words and the peak memory (target: the
//    status named, peak within 64 MiB); medians of --rounds runs each;
//  - a tile's download sent one byte every 50 s (under the 60 s stall limit): the time until the
//    tile says so and its words (target: within 75 s, the speed floor's 60 s window); one run.
//
//   QT_QPA_PLATFORM=offscreen oversized_answer_bench [--rows 100000] [--rounds 3]
//       [--slow-only | --error-page-only | --download-only]

#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/core/api_client/api_client.h"
#include "app/core/api_client/http_clients.h"
#include "app/core/async_utils.h"
#include "app/core/browser_combo/dataset_tile_controller.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "bench/bench_support.h"
#include "bench/qt_bench_support.h"
#include "common/amount_text.h"
#include "service_client/model/serializers.h"
#include "testing/app_test_env.h"
#include "testing/dataset_seed.h"
#include "testing/image_check.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>

using namespace sorvan;
using namespace sorvan::app;
using testkit::runBlocking;

namespace {

using sorvan::benchkit::median;
using sorvan::benchkit::msSince;
using sorvan::benchkit::resetPeak;
using sorvan::benchkit::StallMeter;
using sorvan::benchkit::statusMiB;

const testkit::SeedScope kScope{testkit::seedUuid(0x5c0e0300, 1), "Flood"};
const testkit::SeedScope kEmpty{testkit::seedUuid(0x5c0e0300, 2), "Empty"};

struct Phase
{
    double wallMs = 0;
    double longestStallMs = 0;
    double peakAboveStartMiB = 0;
};

template <class Done>
Phase run(StallMeter& meter, const std::function<void()>& begin, Done done)
{
    resetPeak(true);
    const double start = statusMiB("VmRSS");
    QElapsedTimer t;
    t.start();
    meter.phase();  // a new start
    begin();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Phase p;
    p.longestStallMs = meter.phase();
    p.wallMs = msSince(t);
    p.peakAboveStartMiB = statusMiB("VmHWM") - start;
    return p;
}

// The phases of the rounds of one case, for their medians.
struct Phases
{
    std::vector<double> walls, stalls, peaks;

    void add(const Phase& p)
    {
        walls.push_back(p.wallMs);
        stalls.push_back(p.longestStallMs);
        peaks.push_back(p.peakAboveStartMiB);
    }
};

void print(const char* name, const Phase& p)
{
    std::printf("%-34s %9.0f ms wall, longest stall %7.1f ms, peak %7.0f MiB above its start\n",
                name, p.wallMs, p.longestStallMs, p.peakAboveStartMiB);
}

// The service's JSON of one seeded dataset, repeated with new uuids, names and dates (one
// minute apart, newest first).
std::string floodAnswer(int rows, std::vector<std::string>& uuids)
{
    QuerySelectionNotifier::instance().setScopeSilently(testkit::seedScopeRead(kScope));
    const std::optional<DateTime> none;
    const std::optional<int64_t> one = 1;
    auto sample = runBlocking(
        ApiClient::instance().getMeasurementsList(none, one, std::optional<int64_t>()));
    if (sample.size() != 1 || !sample[0].remoteDataset()) {
        std::fprintf(stderr, "no sample dataset\n");
        std::exit(1);
    }
    const nlohmann::ordered_json templ =
        brannoc::standardSerializers().serialize(*sample[0].remoteDataset()).native();
    std::string out = "[";
    const DateTime newest = DateTime::utc(2024, 6, 1);
    for (int i = 0; i < rows; ++i) {
        nlohmann::ordered_json d = templ;
        uuids.push_back(testkit::seedUuid(0xf1000000, i));
        d["uuid"] = uuids.back();
        d["name"] = "flood " + std::to_string(i);
        d["collected"] = newest.addMicroseconds(-int64_t(i) * 60'000'000).toIsoUtcString();
        if (i) {
            out += ',';
        }
        out += d.dump();
    }
    out += ']';
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    int rows = 100000;
    int rounds = 3;
    bool slowOnly = false;  // only the answers that come slowly
    bool errorPageOnly = false;
    bool downloadOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--slow-only")) {
            slowOnly = true;
        } else if (!std::strcmp(argv[i], "--error-page-only")) {
            errorPageOnly = true;
        } else if (!std::strcmp(argv[i], "--download-only")) {
            downloadOnly = true;
        } else if (i + 1 < argc && !std::strcmp(argv[i], "--rows")) {
            rows = std::atoi(argv[++i]);
        } else if (i + 1 < argc && !std::strcmp(argv[i], "--rounds")) {
            rounds = std::max(1, std::atoi(argv[++i]));
        }
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvan-no-bus");
    QApplication app(argc, argv);
    testkit::useFixedRendering();

    testkit::SeedDataset sample(testkit::seedUuid(0xf0000000, 1), "sample", kScope.uuid,
                                DateTime::utc(2024, 6, 1));
    sample.attributes = {{"sample", "S1"}, {"cooldown", "CD7"}, {"probe", "P2"},
                         {"operator", "mkeller"}, {"setup", "dilution fridge 3"}};
    sample.description = "A sweep of the drive frequency against the gate voltage at base temperature";
    sample.altUid = "FLOOD-1";
    sample.dataBytes = 1000;
    testkit::AppTestEnv env;
    env.init(QStringLiteral("oversized-bench"), [&](const QString& dir) {
        testkit::writeDatasetSeed(dir, {kScope, kEmpty}, {sample});
    });
    env.startService();
    if (!testkit::loginSeedUser()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    const bool flood = !slowOnly && !errorPageOnly && !downloadOnly;
    const bool slowAnswers = !errorPageOnly && !downloadOnly;
    const bool errorPage = !slowOnly && !downloadOnly;
    const bool trickledDownload = !slowOnly && !errorPageOnly;
    std::vector<std::string> uuids;
    if (flood) {
        std::string body = floodAnswer(rows, uuids);
        std::printf("answer: %d datasets, %.1f MB of JSON, to every search whatever its limit\n",
                    rows, double(body.size()) / 1e6);
        env.service->answerNext(std::move(body), "/datasets/search", -1);
    }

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
    std::printf("before: %.0f MiB resident\n", statusMiB("VmRSS"));

    StallMeter meter;
    // The first page after `arm` set a switch, from an empty scope, until the list says it
    // failed: the phase goes into `into`, the list's words are returned.
    auto failFirstPage = [&](Phases& into, const std::function<void()>& arm) {
        selection.updateScope(testkit::seedScopeRead(kEmpty));
        while (!idle()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        arm();
        into.add(run(
            meter, [&] { selection.updateScope(testkit::seedScopeRead(kScope)); },
            [&] { return idle() && !view.loader().serviceFailure().isEmpty(); }));
        return view.loader().serviceFailure();
    };
    bool same = true;
    bool tooLarge = true;
    bool formsHold = true;
    if (flood) {
        // What the machine alone does to the meter: the same loop for 3 s with nothing to do.
        QElapsedTimer quiet;
        quiet.start();
        const Phase idlePhase = run(
            meter, [] {},
            [&] {
                QTimer::singleShot(50, [] {});
                return quiet.elapsed() > 3000;
            });
        print("idle (the floor of the meter)", idlePhase);
        const Phase first = run(
            meter, [&] { selection.updateScope(testkit::seedScopeRead(kScope)); },
            [&] { return idle() && view.loader().page() >= 1; });
        view.listView()->viewport()->repaint();
        print("first page", first);

        bool pollDone = false;
        const Phase poll = run(
            meter,
            [&] {
                QCoro::connect(view.loader().fetchLatestDatasets(), &app, [&] { pollDone = true; });
            },
            [&] { return pollDone; });
        print("poll (the same answer again)", poll);

        // The rows of a page may not fill the view, which then asks for the next page itself.
        while (!idle()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const int pageBefore = view.loader().page();
        const Phase next = run(
            meter, [&] { startDetached(view.loader().fetch()); },
            [&] { return idle() && view.loader().page() > pageBefore; });
        view.listView()->viewport()->repaint();
        print("next page (the same answer again)", next);
        std::printf("after: %.0f MiB resident\n", statusMiB("VmRSS"));

        // The same result as the answer: each dataset once, newest first; 40 rows shown.
        const auto& held = list.datasets();
        std::set<std::string> seen;
        bool ordered = true;
        for (size_t i = 0; i < held.size(); ++i) {
            seen.insert(held[i].uuid());
            ordered = ordered && (i == 0 || !held[i].collected().isAfter(held[i - 1].collected()));
        }
        same = held.size() == uuids.size() && seen.size() == held.size() && ordered &&
               held[0].uuid() == uuids[0] && held[39].uuid() == uuids[39] &&
               view.model().datasetRows() == view.loader().page() * 20;
        std::printf(
            "held %zu datasets, %d rows shown after %d pages; the answer's datasets once "
            "each, newest first, page x 20 rows shown: %s\n",
            held.size(), view.model().datasetRows(), view.loader().page(), same ? "yes" : "NO");

        // An answer without end: a poll reads it up to the client's size limit and fails as too
        // large.
        env.service->resetSwitches();
        env.service->sendEndlessly(standin::Listener::Api, "/datasets/search");
        bool endlessDone = false;
        const Phase endless = run(
            meter,
            [&] {
                QCoro::connect(view.loader().fetchLatestDatasets(), &app,
                               [&] { endlessDone = true; });
            },
            [&] { return endlessDone; });
        print("poll of an answer without end", endless);
        const QString failure = view.loader().serviceFailure();
        tooLarge = failure.contains(QStringLiteral("too large"));
        std::printf("  failed as too large, the rows kept: %s (%s)\n",
                    tooLarge && list.datasets().size() == held.size() ? "yes" : "NO",
                    failure.toUtf8().constData());

        // The first page answered without end, in each form.
        struct Form
        {
            const char* name;
            standin::EndlessForm form;
            const char* expected;  // in the failure's text
        };
        const Form forms[] = {
            {"gzip, chunked", standin::EndlessForm::GzipChunked, "too large"},
            {"gzip, no length", standin::EndlessForm::GzipUnsized, "too large"},
            {"gzip and plain mixed, chunked", standin::EndlessForm::Mixed, "could not be read"},
            {"plain, chunked", standin::EndlessForm::PlainChunked, "too large"},
            {"plain, no length", standin::EndlessForm::PlainUnsized, "too large"},
        };
        const double stallTarget = idlePhase.longestStallMs + 100;
        const double peakTarget = 256 + 64;
        std::printf(
            "first page answered without end, medians of %d rounds (targets: stall at most "
            "%.0f ms, the idle floor + 100; peak at most %.0f MiB, the limit + 64); load "
            "average %s\n",
            rounds, stallTarget, peakTarget, benchkit::loadAverage().c_str());
        for (const Form& f : forms) {
            Phases phases;
            QString failure;
            bool failedAsExpected = true;
            for (int r = 0; r < rounds; ++r) {
                failure = failFirstPage(phases, [&] {
                    env.service->sendEndlessly(standin::Listener::Api, "/datasets/search", 1,
                                               f.form);
                });
                failedAsExpected = failedAsExpected && failure.contains(QLatin1String(f.expected));
            }
            const bool holds = failedAsExpected && median(phases.stalls) <= stallTarget &&
                               median(phases.peaks) <= peakTarget;
            formsHold = formsHold && holds;
            std::printf(
                "  %-30s %7.0f ms to failure, longest stall %6.1f ms, peak %5.0f MiB above "
                "its start: %s (%s)\n",
                f.name, median(phases.walls), median(phases.stalls), median(phases.peaks),
                holds ? "holds" : "NO", failure.toUtf8().constData());
        }
    }  // the flood

    // The first page answered slowly, as the seed answers it (the flood's canned answer dropped).
    env.service->resetSwitches();
    struct Slow
    {
        const char* name;
        bool trickle;
        const char* said;  // in the failure's text
    };
    const Slow slows[] = {{"a byte a second, true length", true, "came too slowly"},
                          {"headers, then nothing", false, "stopped coming"}};
    const std::string pages = "/datasets/search?offset=";
    auto pageRequests = [&] {
        int n = 0;
        for (const auto& r : env.service->requestLog()) {
            for (const auto& [key, value] : r.query) {
                n += key == "offset";
            }
        }
        return n;
    };
    auto leaveScope = [&] {
        selection.updateScope(testkit::seedScopeRead(kEmpty));
        while (!idle()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    bool steadiesHold = true;
    bool slowsHold = true;
    if (slowAnswers) {
        // Slowly but steadily: a page of about the given size, sent at the given rate.
        struct Steady
        {
            const char* name;
            size_t bytes;
            size_t bytesPerSecond;
        };
        const Steady steadies[] = {{"4.8 MB at 70 kB/s", 4'800'000, 70'000},
                                   {"18.8 kB at 250 bytes/s", 18'800, 250}};
        const std::string floor =
            byteCountText(kServiceFloorBytes) + " in " + durationText(kServiceFloorWindow);
        std::printf(
            "first page answered slowly but steadily, medians of %d rounds (the speed floor "
            "%s; target: shown whole within the transfer's time + 10 %%); load average %s\n",
            rounds, floor.c_str(), benchkit::loadAverage().c_str());
        for (const Steady& f : steadies) {
            // The flood's datasets, as many as make the size (the last one may pass it).
            std::vector<std::string> pageUuids;
            int pageRows = 1;
            std::string body = floodAnswer(pageRows, pageUuids);
            const size_t perRow = std::max<size_t>(1, body.size());
            pageRows = std::max<int>(1, int((f.bytes + perRow / 2) / perRow));
            pageUuids.clear();
            body = floodAnswer(pageRows, pageUuids);
            const double transferMs = 1000.0 * double(body.size()) / double(f.bytesPerSecond);
            std::vector<double> shown, stalls;
            bool whole = true;
            QString failure;
            for (int r = 0; r < rounds; ++r) {
                leaveScope();
                env.service->answerNext(body, pages);
                env.service->trickleNext(f.bytesPerSecond, pages);
                const Phase p = run(
                    meter, [&] { selection.updateScope(testkit::seedScopeRead(kScope)); },
                    [&] { return idle() && view.loader().page() >= 1; });
                shown.push_back(p.wallMs);
                stalls.push_back(p.longestStallMs);
                failure = view.loader().serviceFailure();
                whole = whole && failure.isEmpty() && list.datasets().size() == pageUuids.size() &&
                        list.find(pageUuids.front()) && list.find(pageUuids.back());
            }
            const bool holds = whole && median(shown) <= transferMs * 1.1;
            steadiesHold = steadiesHold && holds;
            std::printf(
                "  %-30s %d datasets, %.1f kB: shown whole in %6.0f ms (the transfer alone "
                "%6.0f ms); longest stall %5.1f ms: %s%s%s\n",
                f.name, pageRows, double(body.size()) / 1e3, median(shown), transferMs,
                median(stalls), holds ? "holds" : "NO", failure.isEmpty() ? "" : " ",
                failure.toUtf8().constData());
        }
        std::printf(
            "first page answered slowly, medians of %d rounds (the speed floor %s, 30 s between "
            "bytes; "
            "target: a second search answered and a poll ended within 75 s of the stuck page's "
            "start); load average %s\n",
            rounds, floor.c_str(), benchkit::loadAverage().c_str());
        for (const Slow& f : slows) {
            auto stick = [&] {
                if (f.trickle) {
                    env.service->trickleNext(1, pages);
                } else {
                    env.service->sendHeadersOnlyNext(pages);
                }
            };
            std::vector<double> said, answered, polled, stalls;
            QString failure;
            bool allSaid = true;
            for (int r = 0; r < rounds; ++r) {
                // Until the list says so.
                leaveScope();
                stick();
                const Phase p = run(
                    meter, [&] { selection.updateScope(testkit::seedScopeRead(kScope)); },
                    [&] { return idle() && !view.loader().serviceFailure().isEmpty(); });
                said.push_back(p.wallMs);
                stalls.push_back(p.longestStallMs);
                failure = view.loader().serviceFailure();
                allSaid = allSaid && failure.contains(QLatin1String(f.said));

                // A search typed and a poll started while the page is stuck.
                leaveScope();
                stick();
                const int before = pageRequests();
                QElapsedTimer t;
                t.start();
                selection.updateScope(testkit::seedScopeRead(kScope));
                while (pageRequests() == before) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                }
                bool pollDone = false;
                double pollMs = 0;
                QCoro::connect(view.loader().fetchLatestDatasets(), &app, [&] {
                    pollDone = true;
                    pollMs = msSince(t);
                });
                selection.updateSearchQuery(QStringLiteral("sample"));
                const Phase q = run(
                    meter, [] {}, [&] { return pollDone && idle() && !list.isEmpty(); });
                answered.push_back(msSince(t));
                polled.push_back(pollMs);
                stalls.push_back(q.longestStallMs);
                selection.updateSearchQuery(std::nullopt);
            }
            const bool holds = allSaid && median(answered) <= 75000 && median(polled) <= 75000;
            slowsHold = slowsHold && holds;
            std::printf(
                "  %-30s said so in %6.0f ms; the search typed answered in %6.0f ms, the poll "
                "ended in "
                "%6.0f ms; longest stall %5.1f ms: %s (%s)\n",
                f.name, median(said), median(answered), median(polled), median(stalls),
                holds ? "holds" : "NO", failure.toUtf8().constData());
        }
    }  // the slow answers

    bool errorPageHolds = true;
    if (errorPage) {
        env.service->resetSwitches();
        std::printf(
            "first page answered 502 with an HTML page without end, medians of %d rounds (target: "
            "the status named, peak at most 64 MiB above its start); load average %s\n",
            rounds, benchkit::loadAverage().c_str());
        // Compressed as the client asks (gzip), as a proxy's page would be.
        Phases phases;
        QString failure;
        bool named = true;
        for (int r = 0; r < rounds; ++r) {
            failure = failFirstPage(phases, [&] {
                env.service->sendEndlessly(standin::Listener::Api, "/datasets/search", 1,
                                           standin::EndlessForm::AsAsked, 0, 502);
            });
            named = named && failure.contains(QLatin1String("502 Bad Gateway"));
        }
        errorPageHolds = named && median(phases.peaks) <= 64;
        std::printf(
            "  said so in %6.0f ms, longest stall %6.1f ms, peak %5.0f MiB above its start: %s "
            "(%s)\n",
            median(phases.walls), median(phases.stalls), median(phases.peaks),
            errorPageHolds ? "holds" : "NO", failure.toUtf8().constData());
    }

    bool downloadHolds = true;
    if (trickledDownload) {
        env.service->resetSwitches();
        leaveScope();
        selection.updateScope(testkit::seedScopeRead(kScope));
        while (!idle() || !list.find(sample.uuid)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const auto& floorOptions = downloadHttpClient()->options();
        std::printf(
            "a tile's download sent one byte every 50 s (stall limit %s, speed floor %s in %s; "
            "target: the tile says so within 75 s); load average %s\n",
            durationText(floorOptions.receiveTimeout).c_str(),
            byteCountText(floorOptions.speedFloor.bytes).c_str(),
            durationText(floorOptions.speedFloor.window).c_str(), benchkit::loadAverage().c_str());
        env.service->trickleNextTransfer(std::chrono::seconds(50), standin::kUntilReset);
        const Phase p = run(
            meter, [&] { view.tiles().download(sample.uuid); },
            [&] {
                QTimer::singleShot(100, [] {});
                return !view.tiles().isRunning(sample.uuid);
            });
        env.service->resetSwitches();
        const TileState& tile = view.tiles().state(sample.uuid);
        downloadHolds = !tile.failure.isEmpty() && p.wallMs <= 75000;
        std::printf("  the tile said so in %6.0f ms, longest stall %5.1f ms: %s (%s)\n", p.wallMs,
                    p.longestStallMs, downloadHolds ? "holds" : "NO",
                    tile.failure.toUtf8().constData());
    }
    env.stopService();
    return same && tooLarge && formsHold && steadiesHold && slowsHold && errorPageHolds &&
                   downloadHolds
               ? 0
               : 1;
}
