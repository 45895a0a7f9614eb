#pragma once

#include "service_client/model/scope_models.h"

#include <QString>

#include <map>
#include <optional>

namespace sorvan::app {

// Stores and restores the search selection (QuerySelectionNotifier) in the per-user preferences
// store, as JSON texts under "dateSelection", "scopeSelection" and "attributesSelection". All
// instances act on the same keys. Failures are thrown to the caller.
class PreferencesStore
{
public:
    // Writes the three keys from the current selection.
    void updatePreferences();
    // Fills the selection from the stored keys without notifying. A key that cannot be read
    // fails the load there: the keys before it stay applied.
    void loadPreferences();
    // Removes "dateSelection", "attributesSelection" and "scopeSelection".
    void removeFromStorage();

    // The stored JSON text of a scope ("null" for none): "name", "uuid", "description",
    // "archived", "created", "modified", in this order; the schema is not stored.
    static QString scopeToMapText(const std::optional<brannoc::ScopeRead>& scope);
    // A scope from its stored JSON object text; needs all six entries.
    static brannoc::ScopeRead scopeFromMapText(const QString& objectText);
};

}  // namespace sorvan::app
