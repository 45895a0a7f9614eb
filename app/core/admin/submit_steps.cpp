/*
 * Runs the admin dialogs' submit steps and turns their result into a SubmitOutcome of done,
 * ignored, failed or loggedOut. runSubmitSteps uses the caller's running flag to refuse a
 * concurrent submit and catches whatever the steps throw. changeMemberships and runAll start
 * batches of scope membership calls concurrently and report one failure once all have finished.
 * The member helpers update the caller's baseline only after their request succeeds, and the text
 * helpers format lists for the console trace.
 */
#include "app/core/admin/submit_steps.h"

#include "app/core/admin/admin_trace.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/error_text.h"
#include "service_client/brannoc_client.h"
#include "service_client/http/http_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace sorvan::app {

namespace {

// Stores the job's exception in its slot instead of letting it end the task, so runAll can await
// every task to completion.
QCoro::Task<void> runCatching(std::function<QCoro::Task<void>()> job, std::exception_ptr* slot)
{
    try {
        co_await job();
    } catch (...) {
        *slot = std::current_exception();
    }
}

QCoro::Task<void> assignMember(brannoc::BrannocClient& client, MemberLink link,
                               std::vector<std::string>* baseline)
{
    co_await client.getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut(link.scopeUuid,
                                                                              link.username);
    // The name is added only when absent, so a repeated assignment never duplicates a baseline
    // entry.
    if (std::find(baseline->begin(), baseline->end(), link.key) == baseline->end()) {
        baseline->push_back(link.key);
    }
}

QCoro::Task<void> removeMember(brannoc::BrannocClient& client, MemberLink link,
                               std::vector<std::string>* baseline)
{
    co_await client.getScopeApi().removeUserFromScopeApiV2ScopeRemoveMembersDelete(link.scopeUuid,
                                                                                   link.username);
    // Removes every copy of the key from the baseline.
    baseline->erase(std::remove(baseline->begin(), baseline->end(), link.key), baseline->end());
}

// Items are joined with a comma and a space; empty lists give [] and {}.
QString joined(const std::vector<std::string>& items, const char* open, const char* close)
{
    QString text = QString::fromLatin1(open);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += QStringLiteral(", ");
        }
        text += QString::fromStdString(items[i]);
    }
    return text + QString::fromLatin1(close);
}

}  // namespace

SubmitOutcome SubmitOutcome::of(std::exception_ptr error)
{
    if (!error) {
        return {done, nullptr};
    }
    try {
        std::rethrow_exception(error);
    } catch (const brannoc::HttpError& e) {
        // Only an HTTP error whose response has status 401 counts as logged out; a missing
        // response, another status or another exception type is a plain failure.
        if (e.response() && e.response()->statusCode == 401) {
            return {loggedOut, error};
        }
    } catch (...) {
    }
    return {failed, error};
}

QString failureDetail(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const brannoc::HttpError& e) {
        const auto& response = e.response();
        if (response && response->data && response->data->is_object()) {
            // A JSON object body yields its detail member, or the text null when it has none.
            return response->dataMember("detail").value_or(QStringLiteral("null"));
        }
        // No body of the service's: the short words, the request line only in the trace.
        return shortErrorText(error, adminTrace);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<SubmitOutcome> runSubmitSteps(bool& running, std::function<QCoro::Task<void>()> steps)
{
    // In both submissions, running is the owner's _running field, kept valid by the owner pointer
    // that their steps hold.
    if (running) {
        co_return SubmitOutcome{SubmitOutcome::ignored, nullptr};
    }
    running = true;
    std::exception_ptr error;
    try {
        co_await steps();
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared after the steps whether or not they threw, since every exception is caught above.
    running = false;
    SubmitOutcome outcome = SubmitOutcome::of(error);
    // Only plain failures are traced; log-outs and ignored submits are not.
    if (outcome.kind == SubmitOutcome::failed) {
        consoleTrace(describeException(error));
    }
    co_return outcome;
}

QCoro::Task<void> changeMemberships(brannoc::BrannocClient& client,
                                    std::vector<MemberLink> assigned,
                                    std::vector<MemberLink> removed,
                                    std::vector<std::string>* baseline,
                                    std::function<void()> beforeRemovals)
{
    std::vector<std::function<QCoro::Task<void>()>> assignments;
    for (const auto& link : assigned) {
        assignments.push_back(
            [&client, link, baseline] { return assignMember(client, link, baseline); });
    }
    // A failed assignment rethrows here once all assignments have ended, so beforeRemovals and the
    // removals are skipped.
    co_await runAll(std::move(assignments));
    if (beforeRemovals) {
        beforeRemovals();
    }
    std::vector<std::function<QCoro::Task<void>()>> removals;
    for (const auto& link : removed) {
        removals.push_back(
            [&client, link, baseline] { return removeMember(client, link, baseline); });
    }
    co_await runAll(std::move(removals));
}

QCoro::Task<void> runAll(std::vector<std::function<QCoro::Task<void>()>> jobs)
{
    std::vector<std::exception_ptr> failures(jobs.size());
    std::vector<QCoro::Task<void>> running;
    running.reserve(jobs.size());
    // Tasks start at once; each keeps its own failure, so one failing does not stop the others.
    for (size_t i = 0; i < jobs.size(); ++i) {
        running.push_back(runCatching(std::move(jobs[i]), &failures[i]));
    }
    for (auto& task : running) {
        // Awaited in job order, but the tasks are already running, so this waits until the slowest
        // one ends rather than running them in turn.
        co_await std::move(task);
    }
    std::exception_ptr first;
    for (const auto& failure : failures) {
        if (!failure) {
            continue;
        }
        // A log-out outweighs every other failure: after it nothing may touch the page.
        if (SubmitOutcome::of(failure).kind == SubmitOutcome::loggedOut) {
            std::rethrow_exception(failure);
        }
        // Otherwise the first failure in job order wins: with jobs failing 500 then 401 the 401 is
        // rethrown, and with 500 then 404 the 500 is.
        if (!first) {
            first = failure;
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

std::vector<std::string> orderedDifference(const std::vector<std::string>& of,
                                           const std::vector<std::string>& less)
{
    std::vector<std::string> out;
    for (const std::string& item : of) {
        // Uses linear lookups in both lists, keeps the order of `of` and drops repeats: `of` [a,
        // b, a, c] less [c] gives [a, b].
        const bool excluded = std::find(less.begin(), less.end(), item) != less.end();
        const bool seen = std::find(out.begin(), out.end(), item) != out.end();
        if (!excluded && !seen) {
            out.push_back(item);
        }
    }
    return out;
}

QString listText(const std::vector<std::string>& items)
{
    return joined(items, "[", "]");
}

QString setText(const std::vector<std::string>& items)
{
    return joined(items, "{", "}");
}

}  // namespace sorvan::app
