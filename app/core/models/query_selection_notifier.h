#pragma once

#include "common/date_time.h"
#include "service_client/model/dataset_models.h"
#include "service_client/model/scope_models.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace sorvan::app {

// The one current search selection: scope, day, free text, ranking filter and attribute filter.
// Listeners (the changed signal, direct connections) run synchronously, in connection order.
class QuerySelectionNotifier : public QObject
{
    Q_OBJECT
public:
    // Attribute name to chosen values, in insertion order.
    using AttributeMap = brannoc::StringListMap;

    static QuerySelectionNotifier& instance();
    QuerySelectionNotifier() = default;

    const AttributeMap& attributes() const { return _attributes; }
    const std::optional<DateTime>& date() const { return _date; }
    const std::optional<QString>& searchQuery() const { return _searchQuery; }
    const std::optional<brannoc::ScopeRead>& scope() const { return _scope; }
    const std::optional<int64_t>& ranking() const { return _ranking; }

    // Choosing a scope clears the day; notifies.
    void updateScope(std::optional<brannoc::ScopeRead> scope);
    void updateDate(std::optional<DateTime> date);
    void updateSearchQuery(std::optional<QString> text);
    void updateRanking(std::optional<int64_t> ranking);
    // Appends the value (again, when already present); clears the day; notifies.
    void addAttribute(const std::string& name, const std::string& value);
    // Fails when the name is absent or does not hold the value; otherwise removes the first
    // occurrence (the whole name when it held one value), clears the day and notifies.
    void removeAttribute(const std::string& name, const std::string& value);
    bool containsAttribute(const std::string& name, const std::string& value) const;

    // "scope_uuids" (only with a scope) and a copy of the attributes.
    brannoc::DatasetSelection getDatsetSelection() const;

    // Empties attributes, day, text and scope; keeps the ranking; does not notify.
    void clear();

    // Silent setters for restoring a stored selection.
    void setDateSilently(std::optional<DateTime> date) { _date = std::move(date); }
    void setScopeSilently(std::optional<brannoc::ScopeRead> scope) { _scope = std::move(scope); }
    void setAttributesSilently(AttributeMap attributes) { _attributes = std::move(attributes); }

signals:
    void changed();

private:
    AttributeMap _attributes;
    std::optional<DateTime> _date;
    std::optional<QString> _searchQuery;
    std::optional<brannoc::ScopeRead> _scope;
    std::optional<int64_t> _ranking;
};

}  // namespace sorvan::app
