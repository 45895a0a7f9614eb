// Writes still queued when the program ends are written before it ends. The program runs in a
// child process: two versions of a data file are downloaded while another program holds the
// local database (BEGIN EXCLUSIVE on a connection of its own), and once both files are in place,
// their marks waiting, the application goes, as when the window is closed. The holder lets go
// two seconds later, and both rows are marked; or it holds on past the close's bound, and each
// mark is named in the log file.

#include "app/core/api_client/api_client.h"
#include "app/core/async_utils.h"
#include "app/core/models/dataset_db.h"
#include "app/core/tests/exit_child.h"
#include "local_db/utility/folders.h"
#include "testing/database_hold.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using namespace sorvan;
using namespace sorvan::app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace seed = sorvan::app::testing;

namespace {

// The child's folders, named after the test process so that both find them.
fs::path rootFor(pid_t parent)
{
    return fs::temp_directory_path() / ("sorvan-queued-writes-exit-" + std::to_string(parent));
}

fs::path localAppDataBelow(const fs::path& root)
{
    return root / "localappdata" / "sorvan";
}

std::string databaseBelow(const fs::path& root)
{
    return (localAppDataBelow(root) / "sql-app" / "brannoc_db.sql").string();
}

int placedDataFiles(const fs::path& root)
{
    int found = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(localAppDataBelow(root) / "data-app", error), end;
         !error && it != end; it.increment(error)) {
        found += it->path().filename() == "data.h5" ? 1 : 0;
    }
    return found;
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string logText(const fs::path& root)
{
    std::string text;
    std::error_code error;
    for (fs::directory_iterator it(localAppDataBelow(root) / "logs", error), end;
         !error && it != end; it.increment(error)) {
        text += fileText(it->path());
    }
    return text;
}

std::string statusText(testkit::DatabaseHold& db)
{
    return db.fileStatus(seed::kSeedDataFile, 1).value_or("none") + " " +
           db.fileStatus(seed::kSeedDataFile, 2).value_or("none");
}

// The child: downloads both versions while the database is held, and once both files are in
// place ends the program; the holder lets go two seconds later when `releaseSoon`, else never.
[[noreturn]] void downloadBothThenEndWhileHeld(bool releaseSoon)
{
    alarm(120);  // a hang ends the child and fails the test
    const fs::path root = rootFor(getppid());
    {
        static int argc = 1;
        static char name[] = "app_queued_writes_exit_test";
        static char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        const DatasetDB dataset = seed::syncSeedInChild(root).dataset;
        ApiClient& api = ApiClient::instance();
        // Left to the end of the process, as the service is.
        auto* hold = new testkit::DatabaseHold(db::getSqlDir() + "brannoc_db.sql");
        int started = 0;
        for (const FileDBPtr& f : dataset.files()) {
            if (f->uuid() == seed::kSeedDataFile) {
                startDetached(f->download(api));
                ++started;
            }
        }
        if (started != 2) {
            _exit(3);
        }
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            // A file is renamed into place in the same step that queues its mark.
            if (placedDataFiles(root) < 2) {
                return;
            }
            poll.stop();
            std::ofstream(root / "status-at-end") << statusText(*hold);
            if (releaseSoon) {
                std::thread([hold] {
                    std::this_thread::sleep_for(2s);
                    hold->end();
                }).detach();
            }
            QCoreApplication::quit();
        });
        poll.start(10);
        app.exec();
    }  // the application goes
    _exit(7);
}

class QueuedWritesExitDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(rootFor(getpid()), ignored);
    }
    static std::string statusNow()
    {
        testkit::DatabaseHold read(databaseBelow(rootFor(getpid())));
        return statusText(read);
    }
    static std::string markName(int version)
    {
        return "Not written to the local database before the end: marking version " +
               std::to_string(version) + " of file " + seed::kSeedDataFile + " available";
    }
};

}  // namespace

TEST_F(QueuedWritesExitDeathTest, MarksWaitingAtTheEndAreWrittenOnceTheHoldEnds)
{
    EXPECT_EXIT(downloadBothThenEndWhileHeld(true), ::testing::ExitedWithCode(7), "");
    const fs::path root = rootFor(getpid());
    ASSERT_EQ(fileText(root / "status-at-end"), "unavailable unavailable");
    EXPECT_EQ(statusNow(), "available available");
    EXPECT_EQ(logText(root).find("Not written"), std::string::npos) << logText(root);
}

TEST_F(QueuedWritesExitDeathTest, MarksTheHoldOutlastsAreNamedInTheLog)
{
    EXPECT_EXIT(downloadBothThenEndWhileHeld(false), ::testing::ExitedWithCode(7), "");
    const fs::path root = rootFor(getpid());
    ASSERT_EQ(fileText(root / "status-at-end"), "unavailable unavailable");
    EXPECT_EQ(statusNow(), "unavailable unavailable");
    const std::string log = logText(root);
    for (int version : {1, 2}) {
        // The entry that names it, with the database's words.
        const size_t at = log.find(markName(version));
        ASSERT_NE(at, std::string::npos) << log;
        const size_t start = log.rfind("\n\n\n", at);
        const std::string entry =
            log.substr(start == std::string::npos ? 0 : start, log.find("\n\n\n", at) - start);
        EXPECT_NE(entry.find("database is locked"), std::string::npos) << entry;
    }
}
