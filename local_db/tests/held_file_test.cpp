// The database worker against a file that another connection holds for longer than the busy
// wait, as the companion tool's long transaction does: lasting work waits the hold out in its
// order while other work goes on and fails in words, says when it starts waiting, and the close
// runs what is left within its bound and names what it had to leave.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "local_db/database_executor.h"
#include "test_support.h"
#include "testing/database_hold.h"
#include "testing/errors.h"
#include "testing/wait_bounds.h"

using namespace sorvan;
using namespace sorvan::db;
using namespace sorvan::db::test;
using namespace std::chrono_literals;

namespace {

template <class T>
bool finishes(const QFuture<T>& future)
{
    QDeadlineTimer deadline(testkit::kSlowWorkWaitMs);
    while (!future.isFinished() && !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    return future.isFinished();
}

template <class T>
std::exception_ptr failureOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::string messageOf(const std::exception_ptr& e)
{
    return testkit::messageOf([&] { std::rethrow_exception(e); });
}

class HeldFileTest : public TempAppData
{
protected:
    void SetUp() override
    {
        TempAppData::SetUp();
        path = root + "/held.sql";
        executor = std::make_unique<DatabaseExecutor>([p = path] { return p; });
        await(executor->run([](SqliteConnection& c) { c.execute("CREATE TABLE t (x INTEGER)"); }));
    }
    void TearDown() override
    {
        executor.reset();
        TempAppData::TearDown();
    }

    std::vector<int64_t> values()
    {
        return await(executor->run([](SqliteConnection& c) {
            std::vector<int64_t> out;
            const ResultSet rows = c.query("SELECT x FROM t ORDER BY rowid");
            for (size_t i = 0; i < rows.size(); ++i) {
                out.push_back(std::get<int64_t>(rows.row(i).at(0)));
            }
            return out;
        }));
    }

    // Lasting work, and a plain job queued behind it: the job starts once the lasting work's
    // first try has been refused, so its end tells that the hold outlasted a busy wait.
    QFuture<void> insertOneRefusedOnce()
    {
        QFuture<void> insert = executor->submitLasting(
            "the insert of 1", [](SqliteConnection& c) { c.run("INSERT INTO t VALUES (1)"); });
        QFuture<void> behind = executor->submit([](SqliteConnection&) {});
        EXPECT_TRUE(finishes(behind));
        EXPECT_FALSE(insert.isFinished());
        return insert;
    }

    std::string path;
    std::unique_ptr<DatabaseExecutor> executor;
};

}  // namespace

TEST_F(HeldFileTest, LastingWorkOutwaitsTheHoldInItsOrderWhileOtherWorkFailsInWords)
{
    testkit::DatabaseHold hold(path);
    QFuture<void> first = executor->submitLasting(
        "first", [](SqliteConnection& c) { c.run("INSERT INTO t VALUES (1)"); });
    QFuture<void> second = executor->submitLasting(
        "second", [](SqliteConnection& c) { c.run("UPDATE t SET x = x * 10"); });
    QFuture<int64_t> plain =
        executor->submit([](SqliteConnection& c) { return c.run("INSERT INTO t VALUES (99)"); });
    ASSERT_TRUE(finishes(plain));
    const std::exception_ptr refused = failureOf(plain);
    ASSERT_TRUE(refused);
    EXPECT_EQ(messageOf(refused), "database is locked");
    EXPECT_TRUE(refusedAsHeld(refused));
    // Two busy waits have passed; the lasting work still waits.
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    ASSERT_TRUE(hold.holding());

    hold.end();
    ASSERT_TRUE(finishes(second));
    EXPECT_FALSE(failureOf(first));
    EXPECT_FALSE(failureOf(second));
    // The update came after the insert: 10, not 1.
    EXPECT_EQ(values(), std::vector<int64_t>{10});
}

TEST_F(HeldFileTest, TheCloseWaitsForAHoldThatEndsWithinItsBound)
{
    auto hold = std::make_unique<testkit::DatabaseHold>(path);
    QFuture<void> insert = insertOneRefusedOnce();
    std::atomic<bool> closing = false;
    std::thread release([&] {
        while (!closing) {
            std::this_thread::yield();
        }
        // Ended by the other program while the close waits.
        std::this_thread::sleep_for(1s);
        hold->end();
    });
    closing = true;
    const std::vector<DatabaseExecutor::Unwritten> unwritten = executor->close();
    release.join();
    EXPECT_TRUE(unwritten.empty());
    ASSERT_TRUE(insert.isFinished());
    EXPECT_FALSE(failureOf(insert));
    // The next job opens the file again.
    EXPECT_EQ(values(), std::vector<int64_t>{1});
}

TEST_F(HeldFileTest, WhatTheCloseLeavesIsNamedWithTheDatabasesWords)
{
    testkit::DatabaseHold hold(path);
    QFuture<void> insert = insertOneRefusedOnce();
    const std::vector<DatabaseExecutor::Unwritten> unwritten = executor->close(0ms);
    ASSERT_EQ(unwritten.size(), size_t(1));
    EXPECT_EQ(unwritten[0].what, "the insert of 1");
    EXPECT_EQ(unwritten[0].reason, "database is locked");
    ASSERT_TRUE(insert.isFinished());
    const std::exception_ptr failure = failureOf(insert);
    ASSERT_TRUE(failure);
    EXPECT_EQ(messageOf(failure),
              "The local database was closed before this was done (database is locked)");
    hold.end();
    EXPECT_EQ(values(), std::vector<int64_t>{});
}

TEST_F(HeldFileTest, LastingWorkThatWaitsForTheHoldSaysSoAndWorkWrittenAtOnceDoesNot)
{
    std::atomic<int> freeHeld = 0;
    QFuture<void> free = executor->submitLasting(
        "written at once", [](SqliteConnection& c) { c.run("INSERT INTO t VALUES (1)"); },
        [&] { ++freeHeld; });
    ASSERT_TRUE(finishes(free));
    EXPECT_EQ(freeHeld, 0);

    testkit::DatabaseHold hold(path);
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int64_t> refusedAfterMs = -1;
    std::atomic<int> refusedHeld = 0;
    std::atomic<int> behindHeld = 0;
    QFuture<void> refused = executor->submitLasting(
        "refused", [](SqliteConnection& c) { c.run("INSERT INTO t VALUES (2)"); },
        [&] {
            refusedAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
            ++refusedHeld;
        });
    // Not tried while the older work waits: it waits for the same hold.
    QFuture<void> behind = executor->submitLasting(
        "behind", [](SqliteConnection& c) { c.run("INSERT INTO t VALUES (3)"); },
        [&] { ++behindHeld; });
    QDeadlineTimer deadline(testkit::kSlowWorkWaitMs);
    while ((refusedHeld == 0 || behindHeld == 0) && !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    ASSERT_EQ(refusedHeld, 1);
    ASSERT_EQ(behindHeld, 1);
    EXPECT_GE(refusedAfterMs, 5000);  // once the busy wait has run out
    EXPECT_FALSE(refused.isFinished());
    EXPECT_FALSE(behind.isFinished());

    hold.end();
    ASSERT_TRUE(finishes(behind));
    EXPECT_FALSE(failureOf(refused));
    EXPECT_FALSE(failureOf(behind));
    EXPECT_EQ(refusedHeld, 1);
    EXPECT_EQ(behindHeld, 1);
    EXPECT_EQ(values(), (std::vector<int64_t>{1, 2, 3}));
}
