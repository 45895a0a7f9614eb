/*
 * Carries out the user dialog's submit as one guarded run: the user record is created or updated,
 * then scope memberships are changed against a stored baseline, then the page is refreshed. The
 * submission object is shared-owned, so the coroutine keeps it, its running flag and its baseline
 * alive until the steps end. `_username` and `_scopes` move as requests succeed, so repeating a
 * submit after a failure resends only what did not go through.
 */
#include "app/core/admin/user_submission.h"

#include "app/core/console.h"
#include "service_client/brannoc_client.h"

#include <algorithm>

namespace sorvan::app {

namespace {

// The update body takes the active flag as the text "true" or "false".
std::string activeText(bool active)
{
    return active ? "true" : "false";
}

}  // namespace

std::shared_ptr<UserSubmission> UserSubmission::forNewUser()
{
    // The constructor is private, so every submission is owned by a shared_ptr, which
    // `shared_from_this` in `submit` needs. With `_scopes` empty and known, every ticked scope
    // counts as added.
    auto submission = std::shared_ptr<UserSubmission>(new UserSubmission());
    // A new user is in no scope yet.
    submission->_scopesKnown = true;
    return submission;
}

std::shared_ptr<UserSubmission> UserSubmission::forUser(std::string username)
{
    // `_scopesKnown` stays false until `setCurrentScopes`, so memberships are left alone until the
    // baseline has been read.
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
        // An empty password is left out, so the stored one is kept.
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
    // The lambda holds `self`, so the object outlives the caller's handle while the steps run. It
    // holds `form` and `refresh` by value, while `client` is held by reference and must outlive
    // the run.
    std::function<QCoro::Task<void>()> steps =
        [self = shared_from_this(), &client, form = std::move(form), refresh = std::move(refresh)] {
            return self->run(client, form, refresh);
        };
    return runSubmitSteps(_running, std::move(steps));
}

QCoro::Task<void> UserSubmission::run(brannoc::BrannocClient& client, UserForm form,
                                      std::function<void()> refresh)
{
    // A failure here throws out of `run`, so no membership change and no refresh follow a failed
    // save.
    co_await saveUser(client, form);
    if (_scopesKnown) {
        co_await addRemoveScopes(client, form);
    }
    if (refresh) {
        refresh();
    }
}

QCoro::Task<void> UserSubmission::saveUser(brannoc::BrannocClient& client, const UserForm& form)
{
    if (_username) {
        co_await client.getUserApi().updateUserApiV2UserPatch(buildUserUpdate(form), *_username);
        co_return;
    }
    co_await client.getUserApi().createUserApiV2UserPost(buildUserCreate(form));
    // Set before the optional active update: if that update fails, the next submit patches the
    // created user instead of creating it again.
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
    // For example, baseline {a, b} with {b, c} ticked gives added {c} and removed {a}. `_username`
    // is set here because `saveUser` has succeeded.
    const std::vector<std::string> added = orderedDifference(form.selectedScopeUuids, _scopes);
    const std::vector<std::string> removed = orderedDifference(_scopes, form.selectedScopeUuids);
    auto links = [this](const std::vector<std::string>& scopes) {
        std::vector<MemberLink> out;
        for (const auto& scope : scopes) {
            // The key is the scope uuid, since `_scopes` is the baseline that `changeMemberships`
            // moves.
            out.push_back({scope, *_username, scope});
        }
        return out;
    };
    consoleTrace(QStringLiteral("addScopes ") + setText(added));
    std::vector<MemberLink> assigned = links(added);
    std::vector<MemberLink> taken = links(removed);
    std::function<void()> nothingBetween;
    co_await changeMemberships(client, std::move(assigned), std::move(taken), &_scopes,
                               std::move(nothingBetween));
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
