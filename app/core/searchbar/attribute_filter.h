#pragma once

#include "app/core/models/query_selection_notifier.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace sorvan::app {

// One attribute name with its values, as the attribute view lists them.
using AttributeEntry = std::pair<std::string, std::vector<std::string>>;
using AttributeEntries = std::vector<AttributeEntry>;

// The service's answer as entries, fewest values first; attributes with as many values keep the
// answer's order.
AttributeEntries sortAttributes(const brannoc::StringListMap& answer);

// Keeps the values that contain the query, ignoring case, anywhere in the value (the name is not
// matched); drops attributes left without values. An empty query keeps everything.
AttributeEntries filterAttributes(const AttributeEntries& all, const QString& query);

// One chosen value: a chip under the search bar.
struct ChosenValue
{
    std::string name;
    std::string value;
    bool operator==(const ChosenValue&) const = default;
};

// The chips of the selection: names in the selection's order, each name's values in list order
// (a value chosen twice gives two chips).
std::vector<ChosenValue> chosenValues(const QuerySelectionNotifier::AttributeMap& attributes);

// A chip's press decided on the selection as it is at the press, not as it was when the chip was
// drawn: removes the value when it is chosen, adds it otherwise. True when it added.
bool toggleValue(QuerySelectionNotifier& selection, const std::string& name,
                 const std::string& value);

// Removes the value when it is chosen; a chip left over from an older state changes nothing and
// gives false.
bool removeChosenValue(QuerySelectionNotifier& selection, const std::string& name,
                       const std::string& value);

}  // namespace sorvan::app
