// The walk of a file's structure in the check program's child process: files that crash the
// HDF5 library end the child and are said in words, with the dataset it was at; a missing,
// failing or stuck check program is said too; no child outlives its check; a sound file passes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hdf5/tests/isolated_walk.h"
#include "plotting/core/data_explorer/structure_check.h"
#include "plotting/core/data_explorer/structure_walk.h"
#include "testing/child_processes.h"
#include "testing/wait_bounds.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;

namespace {

// Removed with the process.
struct TestDir
{
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("structure_check_test_" + std::to_string(getpid()));
    TestDir() { std::filesystem::create_directories(path); }
    ~TestDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::filesystem::path testDir()
{
    static const TestDir dir;
    return dir.path;
}

std::string outcomeText(const std::optional<sorvan::Sentence>& failure)
{
    return failure ? failure->whole() : std::string("passed");
}

std::vector<pid_t> checkChildren()
{
    return sorvan::testkit::childrenRunning("sorvan_h5_check");
}

// A stand-in check program: a shell script that runs `body`.
std::string standIn(const std::string& name, const std::string& body)
{
    const std::string path = (testDir() / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

class StructureCheck : public ::testing::Test
{
protected:
    void TearDown() override
    {
        plot::StructureCheck::setProgram({});
        plot::StructureCheck::setDefaultLimits({});
        unsetenv("SORVAN_H5_CHECK_TEST");
    }
};

// One file per family of crashes seen in damaged files, each written sound and then damaged
// where the crash was: the library's own walk of it crashes (shown in a forked walk), and the
// check says so, with the dataset it was at.
TEST_F(StructureCheck, FilesThatCrashTheLibraryAreSaidInWords)
{
    const struct
    {
        const char* fixture;
        std::string words;
    } cases[] = {
        {"text_heap",
         "the HDF5 library failed while reading the structure of this file (signal SIGSEGV "
         "while reading the dataset /data), so the file is damaged and was not read further."},
        // The program's reader of the virtual layout refuses this list before the library is
        // let open it, so the child's walk ends and the tile says why.
        {"virtual_heap", "passed"},
        {"grown_table",
         "the HDF5 library failed while reading the structure of this file (signal SIGSEGV "
         "while reading the dataset /data), so the file is damaged and was not read further."},
    };
    for (const auto& c : cases) {
        const std::string path = (testDir() / (std::string(c.fixture) + ".h5")).string();
        sorvan::h5w::writeCrashFixture(c.fixture, path);
        EXPECT_EQ(sorvan::h5::test::walkIsolated(path, 20),
                  sorvan::h5::test::WalkOutcome::LibraryCrash)
            << c.fixture;
        EXPECT_EQ(outcomeText(plot::StructureCheck::runNow(path)), c.words) << c.fixture;
    }
}

// Sound files, and files whose faults the reader says in words (the program's own walk says
// them), pass; so does a path that is no file.
TEST_F(StructureCheck, FilesTheReaderCanSayPass)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    const std::string table = (testDir() / "table.h5").string();
    sorvan::h5w::writeDamagedAttributeTable(table);
    const std::string sound = (testDir() / "nested.h5").string();
    sorvan::h5w::writeCrashFixture("sound_nested", sound);
    for (const std::string& path : {demo, table, sound, (testDir() / "none.h5").string()}) {
        EXPECT_EQ(outcomeText(plot::StructureCheck::runNow(path)), "passed") << path;
    }
    // The walk visits the tiles in their order, and counts what it could not read.
    std::vector<std::string> seen;
    plot::StructureWalkSteps steps;
    steps.dataset = [&](const std::string& p) { seen.push_back(p); };
    const plot::StructureWalkResult walked = plot::walkStructure(demo, steps);
    EXPECT_TRUE(walked.opened);
    EXPECT_EQ(walked.failures, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"/current_map", "/sweep", "/temperature", "/RAW_adc",
                                              "/RAW_counter", "/RAW_ticks"}));
    const plot::StructureWalkResult damaged = plot::walkStructure(table);
    EXPECT_EQ(damaged.datasets, 2);
    EXPECT_EQ(damaged.failures, 1);
}

TEST_F(StructureCheck, AMissingOrFailingCheckProgramIsSaidInWords)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    const std::string missing = (testDir() / "no_such_check").string();
    plot::StructureCheck::setProgram(missing);
    EXPECT_EQ(
        outcomeText(plot::StructureCheck::runNow(demo)),
        "the file check program " + missing + " could not be started: No such file or directory.");
    const std::string three = standIn("exits_3", "exit 3");
    plot::StructureCheck::setProgram(three);
    EXPECT_EQ(outcomeText(plot::StructureCheck::runNow(demo)),
              "the file check program " + three +
                  " ended with the exit code 3 before it finished while opening the file and "
                  "listing its root group, so the file was not read further.");
    // Ending well but without saying so is no pass either.
    const std::string quiet = standIn("exits_0", "echo opening; echo dataset /x; exit 0");
    plot::StructureCheck::setProgram(quiet);
    EXPECT_EQ(outcomeText(plot::StructureCheck::runNow(demo)),
              "the file check program " + quiet +
                  " ended with the exit code 0 before it finished while reading the dataset "
                  "/x, so the file was not read further.");
}

// A step that takes longer than the limit is given up, its child killed and reaped.
TEST_F(StructureCheck, AStuckCheckIsGivenUpAfterItsStepLimit)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    setenv("SORVAN_H5_CHECK_TEST", "hang", 1);
    plot::StructureCheck::Limits limits;
    limits.stepLimit = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcomeText(plot::StructureCheck::runNow(demo, limits)),
              "the check of the structure of this file did not finish within 0.3 s while "
              "opening the file and listing its root group, so the file may be damaged and was "
              "not read further.");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(checkChildren().empty());
}

// Deleting a check while its child runs kills the child and waits for its end, and its outcome
// is not told any more.
TEST_F(StructureCheck, NoChildOutlivesItsCheck)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    setenv("SORVAN_H5_CHECK_TEST", "hang", 1);
    std::atomic<bool> told{false};
    auto check = std::make_unique<plot::StructureCheck>(
        demo, [&](std::optional<sorvan::Sentence>) { told = true; });
    // The premise: the child is there.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs);
    while (checkChildren().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(checkChildren().size(), 1u) << "the check program's child did not start";
    check.reset();
    EXPECT_TRUE(checkChildren().empty());
    EXPECT_FALSE(told);

    // A check left to finish tells its outcome once, on its own thread.
    unsetenv("SORVAN_H5_CHECK_TEST");
    std::promise<std::string> outcome;
    plot::StructureCheck done(
        demo, [&](std::optional<sorvan::Sentence> f) { outcome.set_value(outcomeText(f)); });
    std::future<std::string> result = outcome.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs)),
              std::future_status::ready)
        << "the check of a sound file did not end";
    EXPECT_EQ(result.get(), "passed");
}

// Whether process `pid` has ended (gone, or a zombie no one has reaped yet).
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// A program that ends without deleting its check (it is killed, or calls _exit) takes the child
// with it.
TEST_F(StructureCheck, TheChildEndsWithTheProgram)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    const std::string pidFile = (testDir() / "child_pid").string();
    setenv("SORVAN_H5_CHECK_TEST", "hang", 1);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        auto* check = new plot::StructureCheck(demo, [](std::optional<sorvan::Sentence>) {});
        (void)check;
        for (int i = 0; i < 6000 && checkChildren().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::vector<pid_t> children = checkChildren();
        std::ofstream(pidFile) << (children.empty() ? 0 : children.front()) << "\n";
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    pid_t child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0) << "the check program's child did not start";
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs);
    while (!ended(child) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended(child)) << "the check program's child outlived the program";
}

}  // namespace
