#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/cut_text.h"

namespace sorvan::h5 {

// The library as a whole, for the thread that reads files.
//
// Debian builds the library thread-safe: one lock serialises every call, and each thread has
// an error stack of its own. A failed call leaves its entries there (after printing them) until
// that thread's next call; a thread that ends with entries left leaks them, and the library
// cannot close at exit while another thread's stack holds any ("infinite loop closing
// library"). clearThreadErrors drops them; it does nothing before the library is loaded.
void clearThreadErrors() noexcept;

// A call that does not return keeps the library's lock, so any later call, closing the library
// at exit included, would wait for it for ever. While a call is marked stuck the library is left
// open at exit, and the process can end.
void markCallStuck() noexcept;
void markStuckCallEnded() noexcept;
// Closing the library closes every file still open, a file kept open for good too
// (H5File::keepOpenUntilExit), whose close is what crashed: once one is kept, the library is left
// open at exit.
void markFileKeptOpen() noexcept;
// A file let go while the check of it in another process still runs (the data explorer's) is
// closed only once that check has got through its own close of it: until then the library is
// left open at exit too, as its close would close that file.
void markFileCloseAwaitingCheck() noexcept;
void markFileCloseNoLongerAwaitingCheck() noexcept;

// Reads of datasets on the calling thread look at this flag between their pieces and stop with
// an H5Exception once it is set: the thread that reads files sets it when the program ends, so
// that a long read does not hold up the exit. Null (the default) for none.
void setThreadReadStop(const std::atomic<bool>* stop) noexcept;

// Reads of datasets on the calling thread store the steady clock's time (its count since its
// epoch) here after each piece, so a watcher can tell a long read that moves on from a call
// that never returns. Null (the default) for none.
void setThreadReadProgress(std::atomic<std::int64_t>* progressAt) noexcept;
// Stores the time there, for a read that has got on (the readers call it after each piece).
void noteReadProgress() noexcept;

// What a long library step about to start on the calling thread works through, as far as the
// reader knows it beforehand: a virtual dataset's open takes time by its mappings, a read by its
// sources and bytes. Whoever times the thread's steps (the HDF5 thread, the check of a file in a
// process of its own) gives such a step the time its size honestly takes, instead of one limit
// for all, and names the step in its words when it still gives it up.
struct StepSize
{
    enum class Action { Open, Read };
    Action action = Action::Open;
    std::string dataset;  // the dataset's name, as a message quotes it
    std::int64_t mappings = 0;
    std::int64_t sourceDatasets = 0;
    std::int64_t sourceFiles = 0;
    std::int64_t bytes = 0;
};
// Told of each announced step on the calling thread, before it starts; null (the default) for
// none. The listener must not throw.
using StepListener = void (*)(const StepSize& size, void* context);
void setThreadStepListener(StepListener listener, void* context) noexcept;
// Called by the reader right before such a step.
void announceStep(const StepSize& size) noexcept;

// How much longer than the limit of any step a step of this size may take: what it takes on a
// machine far busier than its cores (about five busy threads to a core), so that only a step
// that has stopped getting on outruns it. One rule for everyone who times steps.
std::chrono::milliseconds stepAllowance(const StepSize& size) noexcept;
// What the step does, for a message that tells where it was given up: "opening the virtual
// dataset v (100000 mappings)", "reading 7.6 MiB of the dataset v from 5000 source datasets in
// 5000 other files".
Sentence stepWords(const StepSize& size);
// "30 s", "0.1 s", "95.2 s": a step's time to a tenth of a second, for those messages.
std::string secondsText(std::chrono::milliseconds time);

// Runs at exit before the library is closed (later registrations first), for whatever still
// has calls to make or to stop; only once the binding is loaded, as nothing needs closing before.
void beforeLibraryCloses(void (*hook)());

}  // namespace sorvan::h5
