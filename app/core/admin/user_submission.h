#pragma once

#include "app/core/admin/submit_steps.h"
#include "common/date_time.h"
#include "service_client/model/models.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brannoc {
class BrannocClient;
}

namespace sorvan::app {

// What the user dialog holds when Submit is pressed (the date already saved).
struct UserForm
{
    std::string username;
    std::string firstname;
    std::string lastname;
    std::string email;
    std::string password;
    std::optional<brannoc::UserType> userType;
    std::optional<DateTime> disableOn;
    bool active = true;
    std::vector<std::string> selectedScopeUuids;
};

// The submit of the user dialog: the user record, then the scope memberships against the user's
// current scopes, then the page's refresh. Each step that succeeds moves the baseline, so a
// submit after a failed one sends only what is still missing, and after a create it updates the
// created user.
class UserSubmission : public std::enable_shared_from_this<UserSubmission>
{
public:
    static std::shared_ptr<UserSubmission> forNewUser();
    static std::shared_ptr<UserSubmission> forUser(std::string username);

    // The uuids of the user's scopes that the dialog started with chosen: the baseline of the
    // membership changes, so only what the user ticked or unticked since is sent. Until then (or
    // when reading them failed) a submit of an existing user changes no membership.
    void setCurrentScopes(std::vector<std::string> scopeUuids);

    bool isNew() const { return !_username; }
    const std::optional<std::string>& username() const { return _username; }
    bool isRunning() const { return _running; }

    // Create (then "active" when it is off: the create body has none) or update; assignments to
    // the added scopes together, then removals from the removed ones together; `refresh`. Stops
    // at the first failing step. A submit while one runs is ignored.
    QCoro::Task<SubmitOutcome> submit(brannoc::BrannocClient& client, UserForm form,
                                      std::function<void()> refresh);

    // The texts as typed; user type and disable-on date only when set.
    static brannoc::UserCreate buildUserCreate(const UserForm& form);
    // Also the password only when not empty, and "active" always.
    static brannoc::UserUpdate buildUserUpdate(const UserForm& form);

private:
    UserSubmission() = default;
    QCoro::Task<void> run(brannoc::BrannocClient& client, UserForm form,
                          std::function<void()> refresh);
    QCoro::Task<void> saveUser(brannoc::BrannocClient& client, const UserForm& form);
    QCoro::Task<void> addRemoveScopes(brannoc::BrannocClient& client, UserForm form);

    std::optional<std::string> _username;
    bool _scopesKnown = false;
    std::vector<std::string> _scopes;
    bool _running = false;
};

// The own account's change: the e-mail and the password, each only when not empty (an empty
// e-mail would be refused, and an empty password means "unchanged").
brannoc::UserUpdateMe buildUserUpdateMe(const std::string& email, const std::string& password);

}  // namespace sorvan::app
