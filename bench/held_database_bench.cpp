// The local database held by another program (BEGIN EXCLUSIVE on a connection of its own, on a
// thread of its own, as the companion tool's long transaction holds it) while the database
// worker has lasting work queued (a version's mark as available):
//
// - how long after the hold's end the work is written, for holds within and past the busy wait
//   (the work queued as the hold begins);
// - how long the close takes with nothing queued, with work whose hold ends 2 s into the close,
//   and with a hold that outlasts the close, the work queued a little before the close (the
//   phase decides whether a last try starts just before the close's bound).
//
//   held_database_bench [--repeat 1] [--dir /tmp/x]
#include <QCoreApplication>
#include <QFuture>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "local_db/database_executor.h"
#include "testing/database_hold.h"

using namespace sorvan;
using namespace sorvan::db;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct File
{
    std::string path;
    std::unique_ptr<DatabaseExecutor> executor;

    explicit File(const std::filesystem::path& dir)
    {
        path = (dir / "held.sql").string();
        std::filesystem::remove(path);
        executor = std::make_unique<DatabaseExecutor>([p = path] { return p; });
        executor
            ->submit([](SqliteConnection& c) {
                c.execute(
                    "CREATE TABLE files (status TEXT); INSERT INTO files VALUES "
                    "('unavailable')");
            })
            .waitForFinished();
    }

    // The mark, stamped with the time its statement returned, and with the time it said it
    // waits for the hold when `told` is given.
    QFuture<void> mark(std::shared_ptr<Clock::time_point> written,
                       std::shared_ptr<Clock::time_point> told = nullptr)
    {
        std::function<void()> onHeld;
        if (told) {
            onHeld = [told] { *told = Clock::now(); };
        }
        return executor->submitLasting(
            "the mark",
            [written](SqliteConnection& c) {
                c.run("UPDATE files SET status = 'available'");
                *written = Clock::now();
            },
            std::move(onHeld));
    }
};

// A hold on its own thread that ends after `holdFor` from its start, or when told to.
class Holder
{
public:
    Holder(const std::string& path, std::chrono::milliseconds holdFor)
    {
        std::atomic<bool> holding = false;
        _thread = std::thread([this, path, holdFor, &holding] {
            testkit::DatabaseHold hold(path);
            holding = true;
            std::unique_lock lock(_mutex);
            _wake.wait_for(lock, holdFor, [this] { return _stop; });
            hold.end();
            _ended = Clock::now();
        });
        while (!holding) {
            std::this_thread::yield();
        }
    }
    ~Holder() { stop(); }
    Clock::time_point stop()
    {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) {
            _thread.join();
        }
        return _ended;
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
    Clock::time_point _ended;
    std::thread _thread;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int repeat = 1;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "sorvan_held_bench";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--repeat") {
            repeat = std::max(1, std::atoi(argv[i + 1]));
        } else if (key == "--dir") {
            dir = argv[i + 1];
        }
    }
    std::filesystem::create_directories(dir);
    std::printf("load average %s; busy wait %d ms, close bound %lld ms\n",
                benchkit::loadAverage().c_str(), DatabaseExecutor::kBusyTimeoutMs,
                static_cast<long long>(DatabaseExecutor::kCloseBound.count()));

    std::printf("\nmark on a free database, with and without being told of a wait (us per mark)\n");
    for (bool withTell : {false, true, false, true}) {
        File file(dir);
        std::vector<double> each;
        for (int r = 0; r < 500 * repeat; ++r) {
            auto written = std::make_shared<Clock::time_point>();
            auto told = withTell ? std::make_shared<Clock::time_point>() : nullptr;
            const Clock::time_point start = Clock::now();
            file.mark(written, told).waitForFinished();
            each.push_back(msBetween(start, Clock::now()) * 1000);
        }
        std::printf("  %s: median %.1f, max %.1f\n", withTell ? "told   " : "not told",
                    benchkit::median(each), *std::max_element(each.begin(), each.end()));
    }

    std::printf(
        "\nmark after the hold's end, by hold (ms; %d run(s) each), and when it said it "
        "waits (ms after it was queued)\n",
        repeat);
    for (int holdMs : {2000, 5050, 8000, 12000, 21000}) {
        std::vector<double> after;
        std::vector<double> toldAt;
        for (int r = 0; r < repeat; ++r) {
            File file(dir);
            auto written = std::make_shared<Clock::time_point>();
            auto told = std::make_shared<Clock::time_point>();
            Holder holder(file.path, std::chrono::milliseconds(holdMs));
            const Clock::time_point queued = Clock::now();
            QFuture<void> mark = file.mark(written, told);
            mark.waitForFinished();
            // The hold has ended by itself: the mark cannot be written before.
            after.push_back(msBetween(holder.stop(), *written));
            if (*told != Clock::time_point()) {
                toldAt.push_back(msBetween(queued, *told));
            }
        }
        std::printf(
            "  hold %6d: median %7.1f, max %7.1f; told %s\n", holdMs, benchkit::median(after),
            *std::max_element(after.begin(), after.end()),
            toldAt.empty()
                ? "never"
                : ("after " + std::to_string(std::lround(benchkit::median(toldAt)))).c_str());
    }

    std::printf("\nclose (ms)\n");
    {
        std::vector<double> idle;
        for (int r = 0; r < 20 * repeat; ++r) {
            File file(dir);
            const Clock::time_point start = Clock::now();
            file.executor->close();
            idle.push_back(msBetween(start, Clock::now()));
        }
        std::printf("  nothing queued: median %.3f, max %.3f\n", benchkit::median(idle),
                    *std::max_element(idle.begin(), idle.end()));
    }
    for (int r = 0; r < repeat; ++r) {
        File file(dir);
        auto written = std::make_shared<Clock::time_point>();
        auto holder = std::make_unique<Holder>(file.path, 24h);
        QFuture<void> mark = file.mark(written);
        std::thread release([&] {
            std::this_thread::sleep_for(2s);
            holder->stop();
        });
        const Clock::time_point start = Clock::now();
        const auto unwritten = file.executor->close();
        const double took = msBetween(start, Clock::now());
        release.join();
        std::printf("  the hold ends 2 s into the close: %.1f, %s\n", took,
                    unwritten.empty() ? "written" : "NOT written");
    }
    for (int leadMs : {0, 350, 2500}) {
        for (int r = 0; r < repeat; ++r) {
            File file(dir);
            auto written = std::make_shared<Clock::time_point>();
            Holder holder(file.path, 24h);
            QFuture<void> mark = file.mark(written);
            std::this_thread::sleep_for(std::chrono::milliseconds(leadMs));
            const Clock::time_point start = Clock::now();
            const auto unwritten = file.executor->close();
            const double took = msBetween(start, Clock::now());
            holder.stop();
            std::printf(
                "  the hold outlasts the close, the mark queued %d ms before it: %.1f, "
                "%zu left%s%s\n",
                leadMs, took, unwritten.size(), unwritten.empty() ? "" : ": ",
                unwritten.empty() ? "" : unwritten.front().reason.c_str());
        }
    }
    return 0;
}
