#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/cut_text.h"

namespace sorvan::plot {

// Runs the walk of a file's structure (walkStructure) in a child process, the file check program
// "sorvan_h5_check" beside the running executable, before the program's own walk: a damaged file
// that crashes the HDF5 library ends the child, and the program says so in words instead of
// ending with it.
//
// The child reports each dataset as it passes it; it is given up when one step between two
// reports takes longer than the step limit, and it may not take more address space than the
// limit (it sets the limit on itself, dumps no core and dies with the thread that started it).
// Its heap is at least as strict as the HDF5 thread's about reads past a buffer: it is started
// without the heap's cache of freed blocks, and sets the rest on itself (plotting/h5_check).
// A long library step whose size the reader announces (h5::announceStep) is reported before it
// starts and has the step limit and the allowance of its size (h5::stepAllowance) until the
// next report, as on the HDF5 thread, but never more than the largest step the child could
// honestly take in its address space. The child's reports are lines of check_report.h, whose
// names are escaped: a dataset's name cannot make a report of its own.
//
// `done` is called once, on a thread of the check's own, with no failure when the child walked
// the whole file and closed it (failures in words are left to the program's walk) and otherwise
// with the reason the file must not be opened: the child crashed (the file is damaged), was
// ended from outside, ran past its step limit (how long it ran and what it was doing, blaming
// no file), ended before it finished, or could not be started. Deleting the check kills the
// child, waits for its end and does not call `done` any more, unless the child had crashed by
// itself by then (a crash is always told); no child outlives its check. A check whose end still
// matters to someone who no longer waits for its progress (the program opened the file behind
// the child, and may close it only once the child has) is cut short instead and left to finish.
class StructureCheck
{
public:
    // A step is given the HDF5 thread's limit for one call: the check never gives up sooner
    // than the program would on the same step (the longest honest step seen, the source check of
    // a virtual dataset of 10,000 files, takes about 2.3 s on an idle machine).
    struct Limits
    {
        std::chrono::milliseconds stepLimit{30000};
        std::int64_t addressLimit = std::int64_t{4} << 30;
        // The memory the child's walk may count on for what it opens, as the program would;
        // absent: what this process has available when the check starts.
        std::optional<std::int64_t> room;
    };
    // Why the file must not be opened, and whether the HDF5 library crashed on it (the child
    // ended by a signal of its own: the file is damaged). Either way the child did not get
    // through its close of the file, so the program's own state of it, as far as it got, is
    // not to be closed either.
    struct Failure
    {
        Sentence words;
        bool crashed = false;
    };
    using Done = std::function<void(std::optional<Failure> failure)>;
    // How far the child has got: `entries`, the root datasets its listing has looked at (the
    // file is open once it is 0 or more), and `passed`, 0 once it has listed the root group and
    // n once it has passed the first n plottable datasets in the explorer's order (-1 before);
    // rising, before `done`, on the same thread. The program may do what the child has passed.
    using Progress = std::function<void(std::int64_t entries, std::int64_t passed)>;

    // Starts the check; without limits, with the default ones.
    StructureCheck(std::string path, Done done, std::optional<Limits> limits = std::nullopt,
                   Progress progress = {});
    ~StructureCheck();

    StructureCheck(const StructureCheck&) = delete;
    StructureCheck& operator=(const StructureCheck&) = delete;

    // The check program of later checks; empty (the default) for the one beside the running
    // executable. The tests put in a missing or failing one.
    static void setProgram(const std::string& program);
    static std::string program();
    // The limits of later checks made without limits of their own.
    static void setDefaultLimits(const Limits& limits);
    static Limits defaultLimits();

    // Tells the child that the rest of its walk is not needed: it goes from its next step (the
    // next root dataset looked at, or dataset walked) to the close of the file, under the same
    // limits, and the check ends as it would, `done` called. A step inside the library is not
    // cut, and a stand-in program may not listen: the limits still bound it.
    void cutShort();
    // Cuts the check short and keeps it until it has ended, `done` called, or until the program
    // ends, which kills its child (the application's end, or the library's close at exit).
    static void finishUnowned(std::unique_ptr<StructureCheck> check);

    // Runs a check on the calling thread and returns its outcome.
    static std::optional<Sentence> runNow(const std::string& path,
                                          std::optional<Limits> limits = std::nullopt);

private:
    struct State;
    static void stopUnowned();
    std::shared_ptr<State> _state;
};

}  // namespace sorvan::plot
