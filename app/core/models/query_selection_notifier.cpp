/*
 * Keeps the process-wide search selection. Each update method stores its value and emits changed.
 * Changing the scope or an attribute also drops the day. clear and the silent setters change state
 * without emitting. getDatsetSelection turns the scope and the attributes into the request filter
 * for datasets.
 */
#include "app/core/models/query_selection_notifier.h"

#include <algorithm>
#include <stdexcept>

namespace sorvan::app {

QuerySelectionNotifier& QuerySelectionNotifier::instance()
{
    // The instance is allocated once and never deleted, so it stays valid through static
    // destruction.
    static QuerySelectionNotifier* selection = new QuerySelectionNotifier();
    return *selection;
}

void QuerySelectionNotifier::updateScope(std::optional<brannoc::ScopeRead> scope)
{
    _scope = std::move(scope);
    _date.reset();
    emit changed();
}

void QuerySelectionNotifier::updateDate(std::optional<DateTime> date)
{
    _date = std::move(date);
    emit changed();
}

void QuerySelectionNotifier::updateSearchQuery(std::optional<QString> text)
{
    _searchQuery = std::move(text);
    emit changed();
}

void QuerySelectionNotifier::updateRanking(std::optional<int64_t> ranking)
{
    _ranking = ranking;
    emit changed();
}

void QuerySelectionNotifier::addAttribute(const std::string& name, const std::string& value)
{
    _attributes[name].push_back(value);
    _date.reset();
    emit changed();
}

void QuerySelectionNotifier::removeAttribute(const std::string& name, const std::string& value)
{
    // find gives a pointer, which is null when the name is absent.
    const brannoc::StringList* values = _attributes.find(name);
    if (!values) {
        throw std::out_of_range("Trying to remove item " + value + " from category " + name +
                                " that does not exist in the attributesSelection.");
    }
    auto it = std::find(values->begin(), values->end(), value);
    if (it == values->end()) {
        throw std::invalid_argument("Trying to remove item " + value +
                                    " that does not exist in category " + name +
                                    " in the attributesSelection.");
    }
    // If the list holds fewer than two values, the found value was its only entry, so the whole
    // name goes. Example: {"color": ["red", "red"]} minus "red" leaves ["red"].
    if (values->size() < 2) {
        _attributes.erase(name);
    } else {
        brannoc::StringList& list = _attributes[name];
        list.erase(std::find(list.begin(), list.end(), value));
    }
    _date.reset();
    emit changed();
}

bool QuerySelectionNotifier::containsAttribute(const std::string& name,
                                               const std::string& value) const
{
    const brannoc::StringList* values = _attributes.find(name);
    return values && std::find(values->begin(), values->end(), value) != values->end();
}

brannoc::DatasetSelection QuerySelectionNotifier::getDatsetSelection() const
{
    return brannoc::DatasetSelection::create([this](brannoc::DatasetSelection::Builder& b) {
        if (_scope) {
            // The one chosen scope is sent as a one-element list of uuids.
            b.scopeUuids(brannoc::StringList{_scope->uuid()});
        }
        b.attributes(_attributes);
    });
}

void QuerySelectionNotifier::clear()
{
    _attributes.clear();
    _date.reset();
    _searchQuery.reset();
    _scope.reset();
}

}  // namespace sorvan::app
