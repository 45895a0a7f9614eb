/*
 * Tests StreamMgr, which runs a job function per request and hands results and errors to one
 * listener through its stream, always from the Qt event loop. Synchronous runners call the
 * function at once and take its return value. Asynchronous runners pass it a job id and the runner
 * itself, and the function must later add to the stream and end the job with callHasFinished or
 * jobFailed. Requests made while busy collapse to the newest one, which runs when the current job
 * ends. The tests also cover errors, closing, the runner's lifetime and the plot job runner's use
 * of the worker pool.
 */
#include "plotting/core/utility/stream_mgr.h"

#include "array/base/generators.h"
#include "plotting/core/graph_widget/plot_job_runner.h"
#include "testing/pool_hold.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace plot = sorvan::plot;

namespace {

// Collects what a stream delivers: results, error texts, and how many times completion was
// signalled.
struct Recorder
{
    std::vector<int> results;
    QStringList errors;
    int done = 0;

    template <class Stream>
    void attach(Stream& stream)
    {
        // listen takes three callbacks in this order: one per result, one per error text, and one
        // when the stream ends.
        stream.listen([this](const int& r) { results.push_back(r); },
                      [this](const QString& e) { errors << e; }, [this] { ++done; });
    }
};

using SyncRunner = plot::StreamMgr<int, int>;
using AsyncRunner = plot::StreamMgr<int, int, int>;

}  // namespace

class StreamMgrTest : public QObject
{
    Q_OBJECT

private slots:
    void synchronousResultsInOrder()
    {
        std::vector<int> calls;
        // A synchronous runner; the function's return value becomes the job's result.
        auto runner = SyncRunner::create([&](const int& x) {
            calls.push_back(x);
            return x * 10;
        });
        Recorder rec;
        rec.attach(runner->stream());
        runner->launchNewJob(1);
        runner->launchNewJob(2);
        runner->launchNewJob(3);
        // Each launch ran at once and in order, because no job was still running.
        QCOMPARE(calls, (std::vector<int>{1, 2, 3}));
        QVERIFY(!runner->busy());
        // Delivered from the event loop, after the producing work.
        QVERIFY(rec.results.empty());
        // Only now are the queued results handed to the listener.
        QCoreApplication::processEvents();
        QCOMPARE(rec.results, (std::vector<int>{10, 20, 30}));
    }

    void asynchronousNewestWins()
    {
        struct Call
        {
            int a, b;
            std::int64_t id;
            std::shared_ptr<AsyncRunner> runner;
        };
        std::vector<Call> calls;
        // The function gets the request's arguments, the job's id and a shared pointer to the
        // runner, and it must report the end of the job itself.
        auto runner = AsyncRunner::createAsync(
            [&](const int& a, const int& b, std::int64_t id, std::shared_ptr<AsyncRunner> r) {
                calls.push_back({a, b, id, std::move(r)});
            });
        QVERIFY(runner->runningAsyncFunction());
        Recorder rec;
        rec.attach(runner->stream());

        runner->launchNewJob(1, 1);
        runner->launchNewJob(2, 2);
        runner->launchNewJob(3, 3);
        runner->launchNewJob(4, 4);
        // While job 1 is open, launches 2 to 4 are only remembered, not run.
        QCOMPARE(calls.size(), std::size_t(1));
        // The ids count the launches, so the fourth request carries id 4.
        QCOMPARE(calls[0].id, std::int64_t(1));
        QVERIFY(calls[0].runner == runner);
        QVERIFY(runner->busy());

        // The test plays the part of the asynchronous work: it adds 1 + 1 and then ends the job.
        runner->stream().add(calls[0].a + calls[0].b);
        runner->callHasFinished(calls[0].id);
        // Only the newest request runs, once.
        QCOMPARE(calls.size(), std::size_t(2));
        QCOMPARE(calls[1].a, 4);
        QCOMPARE(calls[1].id, std::int64_t(4));
        QVERIFY(runner->busy());
        // A stale id changes nothing.
        runner->callHasFinished(calls[0].id);
        QCOMPARE(calls.size(), std::size_t(2));
        runner->stream().add(calls[1].a + calls[1].b);
        runner->callHasFinished(calls[1].id);
        QVERIFY(!runner->busy());
        QCOMPARE(calls.size(), std::size_t(2));

        QCoreApplication::processEvents();
        // The two delivered results are 1 + 1 = 2 and 4 + 4 = 8.
        QCOMPARE(rec.results, (std::vector<int>{2, 8}));
        // Drops the runner pointers held in calls, so they no longer keep the runner alive.
        calls.clear();
    }

    void resultsWaitForTheListener()
    {
        auto runner = SyncRunner::create([](const int& x) { return x + 1; });
        // The result is produced before any listener is attached.
        runner->launchNewJob(41);
        QCoreApplication::processEvents();
        Recorder rec;
        rec.attach(runner->stream());
        // A newly attached listener gets the held result only on the next pass of the event loop.
        QVERIFY(rec.results.empty());
        QCoreApplication::processEvents();
        QCOMPARE(rec.results, (std::vector<int>{42}));
        // A stream takes only one listener; a second listen throws std::logic_error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, rec.attach(runner->stream()));
    }

    void failingJobDoesNotBlockTheRunner()
    {
        auto runner = SyncRunner::create([](const int& x) -> int {
            if (x == -1) {
                // This exception's own message becomes the error text.
                throw std::runtime_error("No Axis to Plot, this should not happen.");
            }
            if (x == -2) {
                throw std::bad_alloc();
            }
            if (x == -3) {
                std::vector<double> tooLong;
                // Reserving more than max_size throws std::length_error, which is reported with
                // the same memory text as bad_alloc.
                tooLong.reserve(tooLong.max_size() + 1);
            }
            return x;
        });
        Recorder rec;
        rec.attach(runner->stream());
        runner->launchNewJob(-1);
        // A job that throws still ends, so the runner is free for the next request.
        QVERIFY(!runner->busy());
        runner->launchNewJob(5);
        // A lack of memory is said in plain words, not as the exception's name.
        runner->launchNewJob(-2);
        runner->launchNewJob(-3);
        QCoreApplication::processEvents();
        const QString memory = "There is not enough memory to show these data.";
        QCOMPARE(rec.errors,
                 (QStringList{"No Axis to Plot, this should not happen.", memory, memory}));
        QCOMPARE(rec.results, (std::vector<int>{5}));

        // An asynchronous job that raises at once, and one that fails later.
        auto async = AsyncRunner::createAsync(
            [](const int& a, const int&, std::int64_t id, std::shared_ptr<AsyncRunner> r) {
                if (a == 0) {
                    // A thrown value that is not a standard exception is reported as "Unknown
                    // error".
                    throw 17;
                }
                if (a == 1) {
                    // jobFailed ends the job with this error text, so the runner is no longer
                    // busy.
                    r->jobFailed(id, "later");
                    return;
                }
                r->stream().add(a);
                r->callHasFinished(id);
            });
        Recorder arec;
        arec.attach(async->stream());
        async->launchNewJob(0, 0);
        QVERIFY(!async->busy());
        async->launchNewJob(1, 0);
        QVERIFY(!async->busy());
        async->launchNewJob(2, 0);
        QVERIFY(!async->busy());
        QCoreApplication::processEvents();
        QCOMPARE(arec.errors, (QStringList{"Unknown error", "later"}));
        QCOMPARE(arec.results, (std::vector<int>{2}));
    }

    void requestFromInsideAJob()
    {
        std::vector<int> calls;
        std::shared_ptr<SyncRunner> runner;
        runner = SyncRunner::create([&](const int& x) {
            calls.push_back(x);
            if (x < 3) {
                // These calls come while the job is running, so they are only remembered as
                // pending requests.
                runner->launchNewJob(x + 10);  // remembered, runs after this job
                runner->launchNewJob(x + 1);   // ... but only the newest
            }
            return x;
        });
        runner->launchNewJob(0);
        // Each job under 3 asks for x + 10 and then x + 1, and only the newer x + 1 runs: 0, 1, 2,
        // 3.
        QCOMPARE(calls, (std::vector<int>{0, 1, 2, 3}));
        QVERIFY(!runner->busy());
        runner.reset();
    }

    void closeEndsTheStream()
    {
        auto runner = SyncRunner::create([](const int& x) { return x; });
        Recorder rec;
        rec.attach(runner->stream());
        runner->launchNewJob(1);
        // After close, further launches produce nothing, and the listener's completion callback
        // runs once.
        runner->close();
        runner->launchNewJob(2);
        QCoreApplication::processEvents();
        QCOMPARE(rec.results, (std::vector<int>{1}));
        QCOMPARE(rec.done, 1);
        QVERIFY(runner->stream().isClosed());
    }

    void runnerGoneBeforeDelivery()
    {
        Recorder rec;
        {
            auto runner = SyncRunner::create([](const int& x) { return x; });
            rec.attach(runner->stream());
            // The runner is destroyed at the end of this block, while its result is still queued.
            runner->launchNewJob(1);
        }
        QCoreApplication::processEvents();
        // A result queued for a destroyed runner is never delivered.
        QVERIFY(rec.results.empty());

        // A listener that drops the runner while results are still queued.
        std::shared_ptr<SyncRunner> held = SyncRunner::create([](const int& x) { return x; });
        std::vector<int> got;
        held->stream().listen([&](const int& r) {
            got.push_back(r);
            // The listener destroys the runner during the first delivery, so the second queued
            // result is dropped.
            held.reset();
        });
        held->launchNewJob(1);
        held->launchNewJob(2);
        QCoreApplication::processEvents();
        QCOMPARE(got, (std::vector<int>{1}));
    }

    // The reduction runs on the plot workers: while they are all held, nothing is reduced;
    // then both requests are, in order, the failed one as its text.
    void plotRunnerReducesOffTheWindowsThread()
    {
        sorvan::nd::ndarray t = sorvan::nd::zeros({4});
        sorvan::nd::ndarray v = sorvan::nd::zeros({4});
        const plot::GraphData graph({t, v}, {"t", "v"}, {"s", "V"});
        // The plot job runner reduces GraphData to PlotData for an axis descriptor list.
        auto runner = plot::makePlotJobRunner();
        std::vector<plot::PlotData> results;
        QStringList errors;
        runner->stream().listen([&](const plot::PlotData& p) { results.push_back(p); },
                                [&](const QString& e) { errors << e; });
        // Occupies every plot worker, so no reduction can start until the hold is released.
        sorvan::testkit::PoolHold hold(plot::plotWorkers());
        QVERIFY(hold.holdsAll());
        // A list with only a slice and no axis fails with the "No Axis to Plot" text.
        runner->launchNewJob({sorvan::nd::Slice(0, 1)}, graph);
        runner->launchNewJob({plot::XAxis{}}, graph);
        // Runs the posted events to show that no result or error comes from the window's thread
        // while the workers are held.
        QVERIFY(sorvan::testkit::drainPostedEvents());
        QVERIFY(runner->busy());
        QVERIFY(results.empty() && errors.isEmpty());

        hold.release();
        // Allows up to 60 s for the worker to finish once it is released.
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), std::size_t(1), 60000);
        QCOMPARE(errors, QStringList{"No Axis to Plot, this should not happen."});
        QCOMPARE(results[0].names, (std::vector<QString>{"t", "v"}));
        QCOMPARE(results[0].yRange.max, 1.0);  // all zeros, widened
        QTRY_VERIFY(!runner->busy());
    }
};

// Runs the tests with a QCoreApplication, whose event loop the processEvents calls above depend
// on.
QTEST_GUILESS_MAIN(StreamMgrTest)
#include "stream_mgr_test.moc"
