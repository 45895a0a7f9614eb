// A download cut by the end of the program leaves no part file: closed, the program removes it
// as it ends; killed, the next start removes it. The program runs in a child process that
// downloads from the stand-in service, whose transfer pauses halfway.

#include "app/core/api_client/api_client.h"
#include "app/core/async_utils.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/part_file.h"
#include "app/core/tests/exit_child.h"
#include "testing/app_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace sorvan;
using namespace sorvan::app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace seed = sorvan::app::testing;

namespace {

// The child's folders, named after the test process so that both find them.
fs::path rootFor(pid_t parent)
{
    return fs::temp_directory_path() / ("sorvan-download-exit-" + std::to_string(parent));
}

fs::path dataFolderBelow(const fs::path& root)
{
    return root / "localappdata" / "sorvan" / "data-app";
}

std::vector<std::string> partFilesBelow(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (isPartFileName(it->path().filename().string())) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// The child: starts a download, and once its part file holds bytes ends the program, closed
// (its event loop ends and the application goes, as when the window is closed) or killed.
[[noreturn]] void downloadThenEnd(bool killed)
{
    alarm(120);  // a hang ends the child and fails the test
    const fs::path root = rootFor(getppid());
    {
        static int argc = 1;
        static char name[] = "app_download_exit_test";
        static char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        // The service is left to the end of the process: stopping it would wait for the paused
        // transfer.
        const seed::ExitChild child = seed::syncSeedInChild(root);
        ApiClient& api = ApiClient::instance();
        FileDBPtr file;
        for (const FileDBPtr& f : child.dataset.files()) {
            if (f->uuid() == seed::kSeedDataFile && f->versionId() == 1) {
                file = f;
            }
        }
        if (!file) {
            _exit(3);
        }
        child.env->service->stallNextTransfer(100s, standin::kUntilReset);
        startDetached(file->download(api));

        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            for (const std::string& part : partFilesBelow(dataFolderBelow(root))) {
                std::error_code error;
                if (fs::file_size(part, error) > 0 && !error) {
                    std::ofstream(root / "seen") << part;
                    if (killed) {
                        std::raise(SIGKILL);
                    }
                    poll.stop();
                    QCoreApplication::quit();
                }
            }
        });
        poll.start(10);
        app.exec();
    }
    _exit(7);
}

std::string seenPart(const fs::path& root)
{
    std::ifstream in(root / "seen");
    std::string path;
    std::getline(in, path);
    return path;
}

}  // namespace

TEST(DownloadExitDeathTest, ClosingDuringADownloadLeavesNoPartFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(downloadThenEnd(false), ::testing::ExitedWithCode(7), "");
    const fs::path root = rootFor(getpid());
    const std::string part = seenPart(root);
    ASSERT_FALSE(part.empty()) << "the child saw no part file being written";
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(partFilesBelow(dataFolderBelow(root)), std::vector<std::string>());
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

TEST(DownloadExitDeathTest, WhatAKilledProgramLeftGoesAtTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(downloadThenEnd(true), ::testing::KilledBySignal(SIGKILL), "");
    const fs::path root = rootFor(getpid());
    const std::string part = seenPart(root);
    ASSERT_FALSE(part.empty()) << "the child saw no part file being written";
    // A killed program cannot clean up.
    ASSERT_TRUE(fs::exists(part));
    EXPECT_EQ(removeLeftoverPartFilesBelow(dataFolderBelow(root).string() + "/"), 1);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(partFilesBelow(dataFolderBelow(root)), std::vector<std::string>());
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
