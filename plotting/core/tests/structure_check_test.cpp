// The walk of a file's structure in the check program's child process: files that crash the
// HDF5 library end the child and are said in words, with the dataset it was at; a missing,
// failing or stuck check program is said too; no child outlives its check; a sound file passes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hdf5/tests/isolated_walk.h"
#include "plotting/core/data_explorer/check_report.h"
#include "plotting/core/data_explorer/structure_check.h"
#include "plotting/core/data_explorer/structure_walk.h"
#include "testing/child_processes.h"
#include "testing/stand_in_check.h"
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

using Failure = std::optional<plot::StructureCheck::Failure>;

std::string outcomeText(const Failure& failure)
{
    return failure ? failure->words.whole() : std::string("passed");
}

// A check's outcome as the program is told it; absent when it did not end in time.
std::optional<Failure> outcomeOf(const std::string& path,
                                 std::optional<plot::StructureCheck::Limits> limits = std::nullopt)
{
    std::promise<Failure> told;
    const plot::StructureCheck check(
        path, [&](Failure f) { told.set_value(f); }, limits);
    std::future<Failure> result = told.get_future();
    if (result.wait_for(std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs)) !=
        std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

// Words with their times ("0.3 s") put as "# s", and the times in milliseconds: how long a step
// took on a loaded machine is not known to the tenth.
struct Timed
{
    std::string words;
    std::vector<long> millis;
};

Timed withoutTimes(const std::string& text)
{
    static const std::regex time(R"((\d+(?:\.\d+)?) s\b)");
    Timed out;
    out.words = std::regex_replace(text, time, "# s");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), time);
         it != std::sregex_iterator(); ++it) {
        out.millis.push_back(std::lround(std::stod((*it)[1].str()) * 1000));
    }
    return out;
}

std::vector<pid_t> checkChildren()
{
    return sorvan::testkit::childrenRunning("sorvan_h5_check");
}

// Runs `work` (a check, or the end of one) on a thread of its own and waits for it with the
// bound of slow work. Work that does not end (a child given up but never killed, a step given
// more time than any honest one) fails the test in words within its own time, naming what is
// left running; those processes, children of this one, are then killed, so that the work and
// the test end too.
std::optional<std::string> endsInTime(const std::function<std::string()>& work,
                                      const std::string& what,
                                      const std::vector<std::string>& programs = {
                                          "sorvan_h5_check"})
{
    std::packaged_task<std::string()> task(work);
    std::future<std::string> result = task.get_future();
    std::thread thread(std::move(task));
    if (result.wait_for(std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs)) ==
        std::future_status::ready) {
        thread.join();
        return result.get();
    }
    std::string left;
    for (const std::string& program : programs) {
        for (const pid_t pid : sorvan::testkit::childrenRunning(program)) {
            left += (left.empty() ? "" : ", ") + program + " (pid " + std::to_string(pid) + ")";
            kill(pid, SIGKILL);
        }
    }
    ADD_FAILURE() << what << " did not end within " << sorvan::testkit::kSlowWorkWaitMs / 1000
                  << " s; left running: " << (left.empty() ? std::string("nothing seen") : left);
    thread.join();
    return std::nullopt;
}

// A stand-in check program: a shell script that runs `body`.
std::string standIn(const std::string& name, const std::string& body)
{
    return sorvan::testkit::writeStandInCheck(testDir() / name, body);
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

// An attribute whose dataspace or datatype size runs past its object header: the library reads
// the value from past the end of the header's buffer, which faults where the heap keeps no room
// above its top, as on the program's HDF5 thread. The child's heap keeps none either, so it ends
// by the signal there too, in both file formats, instead of passing the file on to the program.
TEST_F(StructureCheck, AReadPastAnObjectHeaderEndsTheChildAsItWouldTheProgram)
{
    const struct
    {
        const char* fixture;
        std::string dataset;
    } cases[] = {
        {"attribute_space", "/x"},
        {"attribute_space_ok", "/ok"},
        {"attribute_space_latest", "/data"},
        {"attribute_space_scale", "/x"},
        // Its datatype past the header: faults as freed blocks go back to the top at once.
        {"attribute_type", "/holder"},
    };
    for (const auto& c : cases) {
        const std::string path = (testDir() / (std::string(c.fixture) + ".h5")).string();
        sorvan::h5w::writeCrashFixture(c.fixture, path);
        EXPECT_EQ(outcomeText(plot::StructureCheck::runNow(path)),
                  "the HDF5 library failed while reading the structure of this file (signal "
                  "SIGSEGV while reading the dataset " +
                      c.dataset + "), so the file is damaged and was not read further.")
            << c.fixture;
    }
}

// A text whose global heap object runs past its collection's end is read, and the walk gets
// through, but the library frees the collection's objects twice as it closes the file: the
// child closes the file as the program does when it lets go of it, so the crash ends the child,
// in words that say where, and the program is told that the library crashed, so as not to close
// its own state of the file into the same crash.
TEST_F(StructureCheck, AFileWhoseCloseCrashesTheLibraryEndsTheChild)
{
    // A double free aborts, a free of what is no block faults.
    static const std::regex signal("signal SIG(ABRT|SEGV) ");
    for (const char* fixture : {"units_past_heap", "long_name_past_heap", "text_list_past_heap"}) {
        const std::string path = (testDir() / (std::string(fixture) + ".h5")).string();
        sorvan::h5w::writeCrashFixture(fixture, path);
        const std::optional<Failure> outcome = outcomeOf(path);
        ASSERT_TRUE(outcome) << fixture << ": the check did not end";
        const Failure& failure = *outcome;
        ASSERT_TRUE(failure) << fixture << ": the check passed";
        EXPECT_EQ(std::regex_replace(failure->words.whole(), signal, "signal # "),
                  "the HDF5 library failed while reading the structure of this file (signal # "
                  "while closing the file), so the file is damaged and was not read further.")
            << fixture;
        EXPECT_TRUE(failure->crashed) << fixture;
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

// A step that takes longer than the limit is given up, its child killed and reaped; the words
// say how long it ran and where, and blame no file, as slowness shows no damage.
TEST_F(StructureCheck, AStuckCheckIsGivenUpAfterItsStepLimit)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    setenv("SORVAN_H5_CHECK_TEST", "hang", 1);
    plot::StructureCheck::Limits limits;
    limits.stepLimit = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> outcome =
        endsInTime([&] { return outcomeText(plot::StructureCheck::runNow(demo, limits)); },
                   "the check given up after its step limit");
    ASSERT_TRUE(outcome);
    const Timed said = withoutTimes(*outcome);
    EXPECT_EQ(said.words,
              "the check of the structure of this file was given up after # s: the HDF5 library "
              "had spent # s in one step while opening the file and listing its root group "
              "without getting on, so the file was not read further.");
    ASSERT_EQ(said.millis.size(), 2u);
    EXPECT_GE(said.millis[0], 300);  // ran for
    EXPECT_GE(said.millis[1], 300);  // stalled for
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_TRUE(checkChildren().empty());
}

// A step the child announces (a virtual dataset's open by its mappings) has the step limit and
// the allowance of its size, 0.4 ms for each mapping, until the child's next report, as on the
// HDF5 thread: an honest large step outlasts a small limit, one stuck past its allowance is
// given up naming it, and a step after it has the plain limit again.
TEST_F(StructureCheck, AnAnnouncedStepHasTheTimeItsSizeTakes)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    const struct
    {
        const char* mode;
        long limitMs;
        std::string words;
        long stalledAtLeastMs;  // what the step had: the limit and its allowance
        long stalledBelowMs;
    } cases[] = {
        // A limit of 1 s leaves the child's start before its first line (tens of milliseconds)
        // room on a loaded machine. 100,000 mappings: 1 s + 40 s; the step takes 3 s.
        {"announce:100000,sleep:3000,done", 1000, "passed", 0, 0},
        // 5,000 mappings: 1 s + 2 s.
        {"announce:5000,hang", 1000,
         "the check of the structure of this file was given up after # s: the HDF5 library had "
         "been opening the virtual dataset v (5000 mappings) for # s without getting on, so the "
         "file was not read further.",
         3000, 30000},
        // The large step ended with the next report; the one after it is stuck.
        {"announce:100000,dataset:/after,hang", 1000,
         "the check of the structure of this file was given up after # s: the HDF5 library had "
         "spent # s in one step while reading the dataset /after without getting on, so the file "
         "was not read further.",
         1000, 30000},
    };
    for (const auto& c : cases) {
        setenv("SORVAN_H5_CHECK_TEST", c.mode, 1);
        plot::StructureCheck::Limits limits;
        limits.stepLimit = std::chrono::milliseconds(c.limitMs);
        plot::StructureCheck::setDefaultLimits(limits);
        // Through the check as the explorer makes it, with the default limits.
        std::promise<std::string> outcome;
        const plot::StructureCheck check(demo,
                                         [&](Failure f) { outcome.set_value(outcomeText(f)); });
        std::future<std::string> result = outcome.get_future();
        ASSERT_EQ(result.wait_for(std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs)),
                  std::future_status::ready)
            << c.mode << ": the check did not end";
        const Timed said = withoutTimes(result.get());
        EXPECT_EQ(said.words, c.words) << c.mode;
        if (c.stalledAtLeastMs > 0) {
            ASSERT_EQ(said.millis.size(), 2u) << c.mode;
            EXPECT_GE(said.millis[0], c.stalledAtLeastMs) << c.mode;
            EXPECT_GE(said.millis[1], c.stalledAtLeastMs) << c.mode;
            EXPECT_LT(said.millis[1], c.stalledBelowMs) << c.mode;
        }
    }
    EXPECT_TRUE(checkChildren().empty());
}

// The reader's announcement of a virtual dataset's open reaches the program as the child's line
// right after the dataset's, before the open, with the count of its mappings.
TEST_F(StructureCheck, TheChildTellsTheOpenOfAVirtualDatasetByItsMappings)
{
    const std::string path = (testDir() / "mappings.h5").string();
    sorvan::h5w::writeManyMappings(path, 2000);
    const std::string command = plot::StructureCheck::program() + " -- " + path;
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr) << command;
    std::vector<std::string> lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, child) != nullptr) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    EXPECT_EQ(pclose(child), 0);
    std::vector<std::string> fromV;
    for (auto it = std::find(lines.begin(), lines.end(), "dataset /v"); it != lines.end(); ++it) {
        fromV.push_back(*it);
    }
    ASSERT_GE(fromV.size(), 2u) << "the child did not walk /v";
    EXPECT_EQ(fromV[1], "step open 2000 0 0 0 v");
    EXPECT_EQ(lines.back(), "done");
    EXPECT_EQ(outcomeText(plot::StructureCheck::runNow(path)), "passed");
}

// The child counts on no more memory than the program has: an open the program would refuse is
// refused in the child in words, before the library decodes a mapping, not decoded there with the
// child's own larger room.
TEST_F(StructureCheck, TheChildRefusesWhatTheProgramCouldNotOpen)
{
    const std::string path = (testDir() / "mappings.h5").string();
    sorvan::h5w::writeManyMappings(path, 2000);
    // 2,000 mappings take the library about 40 MB to open; the program here has 1 MiB.
    const std::string command =
        plot::StructureCheck::program() + " --room 1048576 -- " + path + " 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr) << command;
    std::string out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, child) != nullptr) {
        out += buf;
    }
    EXPECT_EQ(pclose(child), 0);
    EXPECT_NE(out.find("dataset /v\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("step open"), std::string::npos) << "the child opened /v:\n" << out;
    const std::size_t failure = out.find("failure /v ");
    ASSERT_NE(failure, std::string::npos) << out;
    const std::optional<plot::CheckReport> said =
        plot::parseReportLine(out.substr(failure, out.find('\n', failure) - failure));
    ASSERT_TRUE(said) << out;
    EXPECT_NE(said->words.find("2000 mappings"), std::string::npos) << said->words;
    EXPECT_TRUE(out.ends_with("done\n")) << out;
    plot::StructureCheck::Limits limits;
    limits.room = 1048576;
    EXPECT_EQ(outcomeText(plot::StructureCheck::runNow(path, limits)), "passed");
}

// What the child's end shows: a crash inside it shows the file damaged, a signal from outside
// (the memory killer, a user) shows nothing of the file; a step line with sizes past what the
// clock holds, or one that does not read, leaves the step its time and the check goes on.
TEST_F(StructureCheck, TheChildsEndIsSaidForWhatItShows)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    plot::StructureCheck::Limits limits;
    limits.stepLimit = std::chrono::milliseconds(1000);
    const struct
    {
        const char* name;
        const char* body;
        std::string words;  // the program's path put as "@"
        // Whether the program is told that the library crashed (and must not close the file).
        bool crashed;
    } cases[] = {
        {"segv", "echo opening; echo dataset /x; kill -SEGV $$",
         "the HDF5 library failed while reading the structure of this file (signal SIGSEGV "
         "while reading the dataset /x), so the file is damaged and was not read further.",
         true},
        {"abrt_closing", "echo opening; echo dataset /x; echo closing; kill -ABRT $$",
         "the HDF5 library failed while reading the structure of this file (signal SIGABRT "
         "while closing the file), so the file is damaged and was not read further.",
         true},
        {"term", "echo opening; echo dataset /x; kill -TERM $$",
         "the file check program @ was ended from outside by the signal SIGTERM while reading "
         "the dataset /x, so the file was not read further.",
         false},
        {"kill", "echo opening; kill -KILL $$",
         "the file check program @ was ended from outside by the signal SIGKILL while opening "
         "the file and listing its root group, so the file was not read further.",
         false},
        {"exit_closing", "echo opening; echo closing; exit 1",
         "the file check program @ ended with the exit code 1 before it finished while closing "
         "the file, so the file was not read further.",
         false},
        {"huge_step",
         "echo opening; echo step open 9223372036854775807 9223372036854775807 "
         "9223372036854775807 9223372036854775807 v; sleep 1.5; echo done",
         "passed", false},
        {"bad_steps",
         "echo opening; echo step open 1 2; echo step open -5 0 0 0 v; echo step shut 1 1 1 1 v; "
         "echo dataset /x; echo done",
         "passed", false},
    };
    for (const auto& c : cases) {
        const std::string program = standIn(c.name, c.body);
        plot::StructureCheck::setProgram(program);
        const std::optional<Failure> outcome = outcomeOf(demo, limits);
        ASSERT_TRUE(outcome) << c.name << ": the check did not end";
        std::string words = outcomeText(*outcome);
        for (std::size_t at; (at = words.find(program)) != std::string::npos;) {
            words.replace(at, program.size(), "@");
        }
        EXPECT_EQ(words, c.words) << c.name;
        EXPECT_EQ(*outcome && (*outcome)->crashed, c.crashed) << c.name;
    }
}

// A step line has no more time than the largest step the child could honestly take in its
// room, whatever size it says: 10^14 mappings (40 years by the allowance) in 64 MiB are given up
// after seconds, naming the step.
TEST_F(StructureCheck, AStepHasNoMoreTimeThanTheLargestHonestOne)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    plot::StructureCheck::setProgram(standIn(
        "huge_stuck", "echo opening; echo step open 99999999999999 0 0 0 v; exec sleep 600"));
    plot::StructureCheck::Limits limits;
    limits.stepLimit = std::chrono::milliseconds(1000);
    limits.addressLimit = std::int64_t{64} << 20;
    limits.room = std::int64_t{64} << 20;
    const std::optional<std::string> outcome =
        endsInTime([&] { return outcomeText(plot::StructureCheck::runNow(demo, limits)); },
                   "the check of a step that claims 10^14 mappings", {"sleep"});
    ASSERT_TRUE(outcome);
    const Timed said = withoutTimes(*outcome);
    EXPECT_EQ(said.words,
              "the check of the structure of this file was given up after # s: the HDF5 library "
              "had been opening the virtual dataset v (99999999999999 mappings) for # s without "
              "getting on, so the file was not read further.");
    ASSERT_EQ(said.millis.size(), 2u);
    EXPECT_GE(said.millis[1], 1000);  // the step limit at least
    EXPECT_TRUE(sorvan::testkit::childrenRunning("sleep").empty());
}

// Datasets whose names hold report lines (more datasets passed, the walk's end, a failure, a
// step of 10^14 mappings) count as the one dataset each is: the child's progress says no more
// than it passed, so that the program reads none it has not, and the words name the dataset the
// child crashed at.
TEST_F(StructureCheck, ANameThatHoldsReportLinesCountsAsOneDataset)
{
    const std::int64_t names = static_cast<std::int64_t>(sorvan::h5w::reportLineNames().size());
    const struct
    {
        bool damaged;
        std::int64_t passed;  // the last progress before the end
        std::string words;
    } cases[] = {
        {false, names, "passed"},
        // "data" comes after the names but the virtual one's.
        {true, names - 1,
         "the HDF5 library failed while reading the structure of this file (signal SIGSEGV "
         "while reading the dataset /data), so the file is damaged and was not read further."},
    };
    for (const auto& c : cases) {
        const std::string path =
            (testDir() / (c.damaged ? "names_damaged.h5" : "names.h5")).string();
        sorvan::h5w::writeReportLineNames(path, c.damaged);
        std::mutex mutex;
        std::int64_t entries = -1;
        std::int64_t passed = -1;
        std::promise<std::string> outcome;
        const plot::StructureCheck check(
            path, [&](Failure f) { outcome.set_value(outcomeText(f)); }, std::nullopt,
            [&](std::int64_t e, std::int64_t p) {
                const std::lock_guard lock(mutex);
                entries = e;
                passed = p;
            });
        std::future<std::string> result = outcome.get_future();
        ASSERT_EQ(result.wait_for(std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs)),
                  std::future_status::ready)
            << path << ": the check did not end";
        EXPECT_EQ(result.get(), c.words) << path;
        const std::lock_guard lock(mutex);
        EXPECT_EQ(entries, INT64_MAX) << path << ": the child did not list the file";
        EXPECT_EQ(passed, c.passed) << path;
    }
}

// What the kernel holds as a limit of process `pid` ("Max address space"): soft and hard.
std::string limitOf(pid_t pid, const std::string& name)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with(name + " ")) {
            std::istringstream values(line.substr(name.size()));
            std::string soft;
            std::string hard;
            values >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "none";
}

// The child takes no more address space than its check allows: it sets the limit on itself.
TEST_F(StructureCheck, TheChildLimitsItsAddressSpaceAsTold)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    const std::int64_t space = std::int64_t{3} << 30;
    const std::string wanted = std::to_string(space) + " " + std::to_string(space);
    // The premise: this process has another limit, which the child would keep otherwise.
    ASSERT_NE(limitOf(getpid(), "Max address space"), wanted);
    setenv("SORVAN_H5_CHECK_TEST", "hang", 1);
    plot::StructureCheck::Limits limits;
    limits.addressLimit = space;
    // The child stays while it is looked at.
    limits.stepLimit = std::chrono::minutes(10);
    const plot::StructureCheck check(
        demo, [](Failure) {}, limits);
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs);
    while (checkChildren().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(checkChildren().size(), 1u) << "the check program's child did not start";
    const pid_t child = checkChildren().front();
    std::string held = limitOf(child, "Max address space");
    while (held != wanted && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = limitOf(child, "Max address space");
    }
    EXPECT_EQ(held, wanted);
}

// Deleting a check while its child runs kills the child and waits for its end, and its outcome
// is not told any more.
TEST_F(StructureCheck, NoChildOutlivesItsCheck)
{
    const std::string demo = (testDir() / "demo.h5").string();
    sorvan::h5w::writeDemo(demo);
    setenv("SORVAN_H5_CHECK_TEST", "hang", 1);
    std::atomic<bool> told{false};
    // A step limit far past the wait's bound: only the deletion may end the child in time.
    plot::StructureCheck::Limits limits;
    limits.stepLimit = std::chrono::minutes(10);
    auto check = std::make_unique<plot::StructureCheck>(
        demo, [&](Failure) { told = true; }, limits);
    // The premise: the child is there.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs);
    while (checkChildren().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(checkChildren().size(), 1u) << "the check program's child did not start";
    EXPECT_TRUE(endsInTime(
        [&] {
            check.reset();
            return std::string();
        },
        "deleting the check"));
    EXPECT_TRUE(checkChildren().empty());
    EXPECT_FALSE(told);

    // A check left to finish tells its outcome once, on its own thread.
    unsetenv("SORVAN_H5_CHECK_TEST");
    std::promise<std::string> outcome;
    plot::StructureCheck done(demo, [&](Failure f) { outcome.set_value(outcomeText(f)); });
    std::future<std::string> result = outcome.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs)),
              std::future_status::ready)
        << "the check of a sound file did not end";
    EXPECT_EQ(result.get(), "passed");
}

// A check cut short, as the reader's is when its explorer goes after it opened the file behind
// the child: the child goes from its next step to the close of the file, and the check ends as
// usual, well, having walked only the beginning of the file. Cut before the child has started
// and once it has passed its first dataset.
TEST_F(StructureCheck, ACheckCutShortGoesToTheClose)
{
    const std::string path = (testDir() / "tiles_2000.h5").string();
    constexpr std::int64_t kTiles = 2000;
    sorvan::h5w::writeManyTiles(path, kTiles, 4, 0);
    for (const bool started : {false, true}) {
        std::promise<Failure> told;
        std::mutex mutex;
        std::int64_t passed = -1;
        plot::StructureCheck check(
            path, [&](Failure f) { told.set_value(f); }, std::nullopt,
            [&](std::int64_t, std::int64_t p) {
                const std::lock_guard lock(mutex);
                passed = p;
            });
        const auto passedNow = [&] {
            const std::lock_guard lock(mutex);
            return passed;
        };
        if (started) {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs);
            while (passedNow() < 1 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_GE(passedNow(), 1) << "the child did not walk the datasets";
        }
        check.cutShort();
        std::future<Failure> result = told.get_future();
        ASSERT_EQ(result.wait_for(std::chrono::milliseconds(sorvan::testkit::kSlowWorkWaitMs)),
                  std::future_status::ready)
            << "the check cut short did not end";
        EXPECT_EQ(outcomeText(result.get()), "passed");
        // Once it closes the file, every dataset it walked counts as passed.
        std::printf("cut short %s: %lld of %lld datasets walked\n",
                    started ? "in the walk" : "at the start", static_cast<long long>(passedNow()),
                    static_cast<long long>(kTiles));
        EXPECT_LT(passedNow(), kTiles) << (started ? "cut in the walk" : "cut at the start");
    }
    EXPECT_TRUE(checkChildren().empty());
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
        auto* check = new plot::StructureCheck(demo, [](Failure) {});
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
