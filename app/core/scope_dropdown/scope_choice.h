#pragma once

#include "service_client/model/scope_models.h"
#include "service_client/model/user_models.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace sorvan::app {

class ApiClient;

// The scope record the drop-down offers: name, uuid, description, archived, created and
// modified; members and schema dropped.
brannoc::ScopeRead scopeWithoutMembers(const brannoc::ScopeReadWithUsers& scope);

// A standard user is offered their own scopes; anyone else, or no known user, every scope.
bool offersOwnScopes(const std::optional<brannoc::UserReadWithScopes>& user);

// The scopes for the current user of the connection: every scope of the service, or the user's
// own as the service delivers them ("getScopesUserMe called" on the console). None when the
// user request is not answered with 200.
QCoro::Task<std::optional<std::vector<brannoc::ScopeRead>>> loadScopes(ApiClient& api);

// What the drop-down does with an answer.
struct ScopeChoice
{
    std::optional<size_t> shown;               // the entry shown as chosen
    std::optional<brannoc::ScopeRead> select;  // a scope to put into the selection
};

// The selected scope is looked up by uuid: its record may have changed on the service since it
// was stored, and a standard user's records carry a schema that the stored form lacks. Without a
// selected scope, or when the answer no longer holds it, the first scope is chosen.
ScopeChoice chooseScope(const std::vector<brannoc::ScopeRead>& scopes,
                        const std::optional<brannoc::ScopeRead>& selected);

}  // namespace sorvan::app
