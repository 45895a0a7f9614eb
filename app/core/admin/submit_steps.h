#pragma once

// What the submit sequences of the administration dialogs share.

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace brannoc {
class BrannocClient;
}

namespace sorvan::app {

// How a submit ended. A 401 has logged the user out and replaced the page: the dialog stops
// and shows nothing.
struct SubmitOutcome
{
    enum Kind { done, failed, loggedOut, ignored };
    Kind kind = done;
    std::exception_ptr error;

    static SubmitOutcome of(std::exception_ptr error);
};

// The "detail" member of the service's error body as text (JSON text when it is not a text),
// "null" when the body is an object without it; the error's own text when there is no answer or
// the body is no object.
QString failureDetail(const std::exception_ptr& error);

// Runs a submit's steps unless another run of them is on its way (then: ignored), and tells how
// they ended; a failure is written to the console. `running` must outlive the steps.
QCoro::Task<SubmitOutcome> runSubmitSteps(bool& running, std::function<QCoro::Task<void>()> steps);

// One scope membership, and what a submit's baseline holds for it (a user name or a scope uuid).
struct MemberLink
{
    std::string scopeUuid;
    std::string username;
    std::string key;
};

// The assignments together, then (after `beforeRemovals`) the removals together. Each request
// that succeeds moves `baseline`: an assigned key is added, a removed one taken out, so a later
// submit sends only what is still missing. Stops after the first step that failed.
QCoro::Task<void> changeMemberships(brannoc::BrannocClient& client,
                                    std::vector<MemberLink> assigned,
                                    std::vector<MemberLink> removed,
                                    std::vector<std::string>* baseline,
                                    std::function<void()> beforeRemovals);

// Starts every job at once and waits until all have finished; then rethrows a failure: one that
// logged the user out if any, else that of the first job (in list order) that failed.
QCoro::Task<void> runAll(std::vector<std::function<QCoro::Task<void>()>> jobs);

// The entries of `of` that `less` does not hold, each once, in the order of `of`.
std::vector<std::string> orderedDifference(const std::vector<std::string>& of,
                                           const std::vector<std::string>& less);

// "[a, b]" and "{a, b}": a list and a set as the console traces print them.
QString listText(const std::vector<std::string>& items);
QString setText(const std::vector<std::string>& items);

}  // namespace sorvan::app
