#include "app/core/admin/user_submission.h"

#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "service_client/brannoc_client.h"

#include <algorithm>

namespace sorvan::app {

namespace {

std::string activeText(bool active)
{
    return active ? "true" : "false";
}

}  // namespace

std::shared_ptr<UserSubmission> UserSubmission::forNewUser()
{
    auto submission = std::shared_ptr<UserSubmission>(new UserSubmission());
    // A new user is in no scope yet.
    submission->_scopesKnown = true;
    return submission;
}

std::shared_ptr<UserSubmission> UserSubmission::forUser(std::string username)
{
    auto submission = std::shared_ptr<UserSubmission>(new UserSubmission());
    submission->_username = std::move(username);
    return submission;
}

void UserSubmission::setCurrentScopes(std::vector<std::string> scopeUuids)
{
    _scopes = std::move(scopeUuids);
    _scopesKnown = true;
}

brannoc::UserCreate UserSubmission::buildUserCreate(const UserForm& form)
{
    return brannoc::UserCreate::create([&](brannoc::UserCreate::Builder& b) {
        b.username(form.username);
        b.firstname(form.firstname);
        b.lastname(form.lastname);
        b.email(form.email);
        b.userType(form.userType);
        b.disableOn(form.disableOn);
        b.password(form.password);
    });
}

brannoc::UserUpdate UserSubmission::buildUserUpdate(const UserForm& form)
{
    return brannoc::UserUpdate::create([&](brannoc::UserUpdate::Builder& b) {
        b.firstname(form.firstname);
        b.lastname(form.lastname);
        b.email(form.email);
        if (!form.password.empty()) {
            b.password(form.password);
        }
        b.disableOn(form.disableOn);
        b.userType(form.userType);
        b.active(activeText(form.active));
    });
}

QCoro::Task<SubmitOutcome> UserSubmission::submit(brannoc::BrannocClient& client, UserForm form,
                                                  std::function<void()> refresh)
{
    if (_running) {
        co_return SubmitOutcome{SubmitOutcome::ignored, nullptr};
    }
    auto self = shared_from_this();
    _running = true;
    std::exception_ptr error;
    try {
        co_await run(client, std::move(form));
    } catch (...) {
        error = std::current_exception();
    }
    _running = false;
    SubmitOutcome outcome = SubmitOutcome::of(error);
    if (outcome.kind == SubmitOutcome::failed) {
        consoleTrace(describeException(error));
    } else if (outcome.kind == SubmitOutcome::done && refresh) {
        refresh();
    }
    co_return outcome;
}

QCoro::Task<void> UserSubmission::run(brannoc::BrannocClient& client, UserForm form)
{
    co_await saveUser(client, form);
    if (_scopesKnown) {
        co_await addRemoveScopes(client, std::move(form));
    }
}

QCoro::Task<void> UserSubmission::saveUser(brannoc::BrannocClient& client, const UserForm& form)
{
    if (_username) {
        co_await client.getUserApi().updateUserApiV2UserPatch(buildUserUpdate(form), *_username);
        co_return;
    }
    co_await client.getUserApi().createUserApiV2UserPost(buildUserCreate(form));
    _username = form.username;
    // The service makes new users active; an inactive one gets its flag by an update.
    if (!form.active) {
        const auto inactive = brannoc::UserUpdate::create(
            [](brannoc::UserUpdate::Builder& b) { b.active(activeText(false)); });
        co_await client.getUserApi().updateUserApiV2UserPatch(inactive, form.username);
    }
}

QCoro::Task<void> UserSubmission::addRemoveScopes(brannoc::BrannocClient& client, UserForm form)
{
    const std::vector<std::string> added = orderedDifference(form.selectedScopeUuids, _scopes);
    const std::vector<std::string> removed = orderedDifference(_scopes, form.selectedScopeUuids);
    const std::string username = *_username;
    consoleTrace(QStringLiteral("addScopes ") + setText(added));

    std::vector<std::function<QCoro::Task<void>()>> assignments;
    for (const auto& scope : added) {
        assignments.push_back(
            [this, &client, scope, username] { return assign(client, scope, username); });
    }
    co_await runAll(std::move(assignments));

    std::vector<std::function<QCoro::Task<void>()>> removals;
    for (const auto& scope : removed) {
        removals.push_back(
            [this, &client, scope, username] { return remove(client, scope, username); });
    }
    co_await runAll(std::move(removals));
}

QCoro::Task<void> UserSubmission::assign(brannoc::BrannocClient& client, std::string scopeUuid,
                                         std::string username)
{
    co_await client.getScopeApi().assignUserToScopeApiV2ScopeAssignMembersPut(scopeUuid, username);
    if (std::find(_scopes.begin(), _scopes.end(), scopeUuid) == _scopes.end()) {
        _scopes.push_back(scopeUuid);
    }
}

QCoro::Task<void> UserSubmission::remove(brannoc::BrannocClient& client, std::string scopeUuid,
                                         std::string username)
{
    co_await client.getScopeApi().removeUserFromScopeApiV2ScopeRemoveMembersDelete(scopeUuid,
                                                                                   username);
    _scopes.erase(std::remove(_scopes.begin(), _scopes.end(), scopeUuid), _scopes.end());
}

brannoc::UserUpdateMe buildUserUpdateMe(const std::string& email, const std::string& password)
{
    return brannoc::UserUpdateMe::create([&](brannoc::UserUpdateMe::Builder& b) {
        if (!email.empty()) {
            b.email(email);
        }
        if (!password.empty()) {
            b.password(password);
        }
    });
}

}  // namespace sorvan::app
