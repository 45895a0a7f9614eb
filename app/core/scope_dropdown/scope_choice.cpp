/*
 * Loads the scopes offered in the scope dropdown and decides which one it shows. A standard user
 * gets the scopes from their own user record. Any other user, or no user, gets every scope with
 * its member list dropped. chooseScope keeps the current selection when the list has it, and
 * otherwise shows and selects the first scope.
 */
#include "app/core/scope_dropdown/scope_choice.h"

#include "app/core/api_client/api_client.h"
#include "app/core/console.h"

namespace sorvan::app {

brannoc::ScopeRead scopeWithoutMembers(const brannoc::ScopeReadWithUsers& scope)
{
    // Copies every field of the scope except its users.
    return brannoc::ScopeRead::create([&](brannoc::ScopeRead::Builder& b) {
        b.name(scope.name()).uuid(scope.uuid()).description(scope.description());
        b.archived(scope.archived()).created(scope.created()).modified(scope.modified());
    });
}

bool offersOwnScopes(const std::optional<brannoc::UserReadWithScopes>& user)
{
    // Without a current user this is false, so the full list of scopes is loaded.
    return user && user->userType() == brannoc::UserType::standardUser;
}

QCoro::Task<std::optional<std::vector<brannoc::ScopeRead>>> loadScopes(ApiClient& api)
{
    std::optional<std::vector<brannoc::ScopeRead>> scopes;
    if (offersOwnScopes(api.currentUser())) {
        consoleTrace(QStringLiteral("getScopesUserMe called"));
        const std::optional<brannoc::UserReadWithScopes> me = co_await api.getUserMe();
        // If the user record does not come back, the result is empty rather than an empty list.
        // The other branch always returns a list, which may be empty.
        if (me) {
            scopes = me->scopes();
        }
        co_return scopes;
    }
    const std::vector<brannoc::ScopeReadWithUsers> all = co_await api.getScopes();
    scopes.emplace();
    scopes->reserve(all.size());
    for (const auto& scope : all) {
        scopes->push_back(scopeWithoutMembers(scope));
    }
    co_return scopes;
}

ScopeChoice chooseScope(const std::vector<brannoc::ScopeRead>& scopes,
                        const std::optional<brannoc::ScopeRead>& selected)
{
    ScopeChoice choice;
    if (selected) {
        for (size_t i = 0; i < scopes.size(); ++i) {
            if (scopes[i].uuid() == selected->uuid()) {
                // When found, select is left unset, so the caller keeps the current selection.
                choice.shown = i;
                return choice;
            }
        }
    }
    // If the selection is absent or not listed, the first scope is shown and selected. An empty
    // list returns the choice untouched.
    if (!scopes.empty()) {
        choice.shown = 0;
        choice.select = scopes.front();
    }
    return choice;
}

}  // namespace sorvan::app
