// The lines of the file check program's report: a name carries whole through every line that
// holds one and makes no line or field of its own, and a line is read strictly.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plotting/core/data_explorer/check_report.h"

namespace plot = sorvan::plot;
using Kind = plot::CheckReport::Kind;

namespace {

// Names as a file may hold them: report lines of every kind after a line break, blanks, what an
// escaped byte looks like, stray backslashes, control bytes and bytes of UTF-8.
const std::vector<std::string> kNames{
    "a\ndataset x\ndataset y\ndataset z",
    "b\nstep open 99999999999999 0 0 0 v",
    "c\nfailure c: forged\ndone",
    "\ndone",
    "d \\x0a\\ \\x\r\nlisted 0\nentry e",
    "ends with a backslash\\",
    std::string("\x01\x1f\x7f\t", 4),
    "Spannung über Zeit",
    "",
};

std::optional<plot::CheckReport> roundTrip(const plot::CheckReport& report)
{
    const std::string line = plot::reportLine(report);
    EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos) << line;
    return plot::parseReportLine(line);
}

TEST(CheckReport, AnyNameIsCarriedWholeInItsOwnLine)
{
    for (const std::string& name : kNames) {
        plot::CheckReport entry;
        entry.kind = Kind::entry;
        entry.path = "/" + name;
        std::optional<plot::CheckReport> back = roundTrip(entry);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->kind, Kind::entry) << name;
        EXPECT_EQ(back->path, "/" + name);

        plot::CheckReport dataset = entry;
        dataset.kind = Kind::dataset;
        back = roundTrip(dataset);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->kind, Kind::dataset) << name;
        EXPECT_EQ(back->path, "/" + name);

        // The failure's place and its words, which quote the name, apart; the file's failure has
        // no place.
        for (const std::string& place : {"/" + name, std::string()}) {
            plot::CheckReport failure;
            failure.kind = Kind::failure;
            failure.path = place;
            failure.words = "The dataset " + name + " has no attribute units.";
            back = roundTrip(failure);
            ASSERT_TRUE(back) << name;
            EXPECT_EQ(back->kind, Kind::failure) << name;
            EXPECT_EQ(back->path, place);
            EXPECT_EQ(back->words, failure.words);
        }

        plot::CheckReport step;
        step.kind = Kind::step;
        step.step.action = sorvan::h5::StepSize::Action::Read;
        step.step.dataset = name;
        step.step.mappings = 3;
        step.step.sourceDatasets = 2;
        step.step.sourceFiles = 1;
        step.step.bytes = INT64_MAX;
        back = roundTrip(step);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->kind, Kind::step) << name;
        EXPECT_EQ(back->step.action, sorvan::h5::StepSize::Action::Read);
        EXPECT_EQ(back->step.dataset, name);
        EXPECT_EQ(back->step.mappings, 3);
        EXPECT_EQ(back->step.sourceDatasets, 2);
        EXPECT_EQ(back->step.sourceFiles, 1);
        EXPECT_EQ(back->step.bytes, INT64_MAX);
    }
    // Lines as the tests and a reader of the output see them.
    plot::CheckReport step;
    step.kind = Kind::step;
    step.step.dataset = "v";
    step.step.mappings = 2000;
    EXPECT_EQ(plot::reportLine(step), "step open 2000 0 0 0 v");
    plot::CheckReport dataset;
    dataset.kind = Kind::dataset;
    dataset.path = "/a b\nc\\";
    EXPECT_EQ(plot::reportLine(dataset), "dataset /a\\x20b\\x0ac\\x5c");
    plot::CheckReport listed;
    listed.kind = Kind::listed;
    listed.count = 12;
    EXPECT_EQ(plot::reportLine(listed), "listed 12");
}

TEST(CheckReport, ALineIsReadStrictly)
{
    const std::vector<std::string> refused{
        // Counts past 64 bits, negative, signed, with more after them, missing or too many.
        "step open 99999999999999999999 0 0 0 v",
        "step open -5 0 0 0 v",
        "step open +5 0 0 0 v",
        "step open 5x 0 0 0 v",
        "step open 0x10 0 0 0 v",
        "step open  5 0 0 0 v",
        "step open 1 2",
        "step open 1 0 0 0",
        "step shut 1 1 1 1 v",
        // A name with a raw blank is a field too many.
        "step open 1 0 0 0 a b",
        "listed",
        "listed -1",
        "listed 3 4",
        "listed 18446744073709551616",
        // Escapes that a writer does not make: stray, short, not hexadecimal, upper case, of a
        // byte that needs none.
        "dataset /a\\",
        "dataset /a\\x0",
        "dataset /a\\xzz",
        "dataset /a\\x0A",
        "dataset /a\\x41",
        "dataset /a\\n",
        // Raw control bytes, and fields too many or too few.
        "dataset /a\tb",
        "dataset /a\r",
        "dataset /a b",
        "dataset",
        "entry /a b",
        "failure /a",
        "failure /a b c",
        "done ",
        "done\r",
        " done",
        "opening now",
        "closing /a",
        "finished",
        "",
    };
    for (const std::string& line : refused) {
        EXPECT_FALSE(plot::parseReportLine(line)) << '"' << line << '"';
    }
    const std::optional<plot::CheckReport> listed = plot::parseReportLine("listed 0");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->kind, Kind::listed);
    EXPECT_EQ(listed->count, 0);
    const std::optional<plot::CheckReport> largest =
        plot::parseReportLine("step read 9223372036854775807 0 0 0 v");
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->step.mappings, INT64_MAX);
    for (const auto& [line, kind] :
         {std::pair{"opening", Kind::opening}, std::pair{"closing", Kind::closing},
          std::pair{"done", Kind::done}}) {
        const std::optional<plot::CheckReport> report = plot::parseReportLine(line);
        ASSERT_TRUE(report) << line;
        EXPECT_EQ(report->kind, kind) << line;
        plot::CheckReport written;
        written.kind = kind;
        EXPECT_EQ(plot::reportLine(written), line);
    }
}

}  // namespace
