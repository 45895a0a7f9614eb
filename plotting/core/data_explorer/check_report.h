#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hdf5/h5_library.h"

namespace sorvan::plot {

// One line of what the file check program (sorvan_h5_check) says on its output as it walks a
// file, written there and read by StructureCheck: the two programs are built together.
//
// A line is blank-separated fields; names and words are fields written escaped, so that a
// dataset may be named anything (line breaks, blanks, report lines of its own) and still no
// name makes a line, or a field, of another kind. A backslash, a blank and every control byte
// are written as "\x" and two hexadecimal digits; the other bytes as they are.
//   opening                                    before the file is opened
//   entry <path>                               before the listing looks at a root dataset
//   listed <count>                             the root group listed, <count> plottable datasets
//   dataset <path>                             before a dataset is walked
//   failure <path> <words>                     a failure in words (empty path: of the file)
//   step open|read <mappings> <source datasets> <source files> <bytes> <dataset name>
//                                              a step of announced size, until the next line
//   closing                                    before the file and what is open of it close
//   done                                       the walk is through, the file closed
struct CheckReport
{
    enum class Kind { opening, entry, listed, dataset, failure, step, closing, done };
    Kind kind = Kind::opening;
    std::string path;        // entry, dataset, failure
    std::string words;       // failure
    std::int64_t count = 0;  // listed
    h5::StepSize step;       // step
};

// The line of a report, without its line break.
std::string reportLine(const CheckReport& report);
// The report a line says; absent for a line that does not read exactly so (an unknown word, a
// field too many or too few, a stray backslash or blank, a count that is negative, too large or
// not a plain decimal number).
std::optional<CheckReport> parseReportLine(std::string_view line);

// A field as a line carries it, and back; absent for one that is not written so.
std::string escapedField(std::string_view text);
std::optional<std::string> unescapedField(std::string_view field);

}  // namespace sorvan::plot
