/*
 * Turns the service's attribute answer into the list the attribute view shows, narrows that list
 * by a typed query, and maps the query selection to chips and back. sortAttributes feeds
 * filterAttributes. chosenValues draws chips from the selection, and toggleValue and
 * removeChosenValue change it as it stands at the call.
 */
#include "app/core/searchbar/attribute_filter.h"

#include <algorithm>

namespace sorvan::app {

AttributeEntries sortAttributes(const brannoc::StringListMap& answer)
{
    AttributeEntries entries(answer.begin(), answer.end());
    // Stable, so attributes with equal value counts keep the map's order: a:[x,y], b:[z], c:[w]
    // gives b, c, a.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second.size() < b.second.size();
    });
    return entries;
}

AttributeEntries filterAttributes(const AttributeEntries& all, const QString& query)
{
    // Each value is lowered for the compare too, so "aB" matches "Ab". An empty q is contained in
    // every string, so nothing is dropped.
    const QString q = query.toLower();
    AttributeEntries visible;
    for (const auto& [name, values] : all) {
        std::vector<std::string> kept;
        for (const std::string& value : values) {
            if (QString::fromStdString(value).toLower().contains(q)) {
                kept.push_back(value);
            }
        }
        if (!kept.empty()) {
            visible.emplace_back(name, std::move(kept));
        }
    }
    return visible;
}

std::vector<ChosenValue> chosenValues(const QuerySelectionNotifier::AttributeMap& attributes)
{
    std::vector<ChosenValue> chips;
    for (const auto& [name, values] : attributes) {
        for (const std::string& value : values) {
            chips.push_back({name, value});
        }
    }
    return chips;
}

bool toggleValue(QuerySelectionNotifier& selection, const std::string& name,
                 const std::string& value)
{
    // Removal is tried first, so a value already chosen is taken out, never added a second time.
    if (removeChosenValue(selection, name, value)) {
        return false;
    }
    selection.addAttribute(name, value);
    return true;
}

bool removeChosenValue(QuerySelectionNotifier& selection, const std::string& name,
                       const std::string& value)
{
    if (!selection.containsAttribute(name, value)) {
        return false;
    }
    selection.removeAttribute(name, value);
    return true;
}

}  // namespace sorvan::app
