/*
 * Keeps the search selection in the shared QSettings preferences as three JSON texts: the date as
 * an ISO string or null, the scope as an object of six fields or null, and the attributes as an
 * object mapping each name to a list of strings. Writes go one key at a time, each synced and
 * checked. Reads parse each key and throw std::runtime_error naming the key on malformed text or
 * shape. Loaded values go in through setDateSilently, setScopeSilently and setAttributesSilently.
 * Scopes go through scopeToJson and scopeFromJson, which the preference methods and the static
 * map-text helpers all use.
 */
#include "app/core/api_client/preferences_store.h"

#include "app/core/console.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/settings_manager.h"

#include <QSettings>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace sorvan::app {

namespace {

using Json = nlohmann::ordered_json;

const QString kDateKey = QStringLiteral("dateSelection");
const QString kScopeKey = QStringLiteral("scopeSelection");
const QString kAttributesKey = QStringLiteral("attributesSelection");

QString dump(const Json& j)
{
    return QString::fromStdString(j.dump());
}

// Any nlohmann parse error becomes a runtime_error carrying the key and the raw text, so the
// message says which preference cannot be read.
Json parseStored(const QString& key, const QString& text)
{
    try {
        return Json::parse(text.toStdString());
    } catch (const Json::exception&) {
        throw std::runtime_error("The stored " + key.toStdString() +
                                 " is not valid JSON: " + text.toStdString());
    }
}

// ordered_json keeps insertion order, so the names come out in the map's iteration order.
Json attributesToJson(const QuerySelectionNotifier::AttributeMap& attributes)
{
    Json o = Json::object();
    for (const auto& [name, values] : attributes) {
        o[name] = values;
    }
    return o;
}

Json scopeToJson(const std::optional<brannoc::ScopeRead>& scope)
{
    if (!scope) {
        // No scope is stored as JSON null, so its text is "null".
        return nullptr;
    }
    Json o = Json::object();
    o["name"] = scope->name();
    o["uuid"] = scope->uuid();
    o["description"] = scope->description();
    o["archived"] = scope->archived();
    // Both dates are stored as ISO UTC texts and read back with DateTime::parseIso.
    o["created"] = scope->created().toIsoUtcString();
    o["modified"] = scope->modified().toIsoUtcString();
    return o;
}

brannoc::ScopeRead scopeFromJson(const Json& o)
{
    // Gives a required string field or throws with its name; a field that is present with another
    // type counts as missing.
    auto text = [&](const char* key) {
        auto it = o.find(key);
        if (it == o.end() || !it->is_string()) {
            throw std::runtime_error(std::string("The stored scope has no text \"") + key + "\"");
        }
        return it->get<std::string>();
    };
    // archived is checked before any text field, so an object that lacks every field reports
    // archived.
    auto archived = o.find("archived");
    if (archived == o.end() || !archived->is_boolean()) {
        throw std::runtime_error("The stored scope has no boolean \"archived\"");
    }
    // Every field is read into a local before the builder runs, so a missing field throws before
    // any ScopeRead is built.
    const std::string name = text("name");
    const std::string uuid = text("uuid");
    const std::string description = text("description");
    const DateTime created = DateTime::parseIso(text("created"));
    const DateTime modified = DateTime::parseIso(text("modified"));
    const bool isArchived = archived->get<bool>();
    return brannoc::ScopeRead::create([&](brannoc::ScopeRead::Builder& b) {
        b.name(name).uuid(uuid).description(description).archived(isArchived);
        b.created(created).modified(modified);
    });
}

void write(const QString& key, const QString& value)
{
    // sync() flushes at once, so status() reports this write. A throw stops updatePreferences
    // there: e.g. a failed scope write leaves the new date stored next to the previous scope and
    // attributes.
    QSettings& s = sharedPreferences();
    s.setValue(key, value);
    s.sync();
    if (s.status() != QSettings::NoError) {
        throw std::runtime_error("Could not write " + key.toStdString() +
                                 " to the preferences store");
    }
}

}  // namespace

QString PreferencesStore::scopeToMapText(const std::optional<brannoc::ScopeRead>& scope)
{
    return dump(scopeToJson(scope));
}

brannoc::ScopeRead PreferencesStore::scopeFromMapText(const QString& objectText)
{
    const Json j = parseStored(kScopeKey, objectText);
    // Needs a scope: the "null" text that scopeToMapText gives for no scope parses but is not an
    // object, so it throws here.
    if (!j.is_object()) {
        throw std::runtime_error("The stored scope is not an object");
    }
    return scopeFromJson(j);
}

void PreferencesStore::updatePreferences()
{
    const QuerySelectionNotifier& selection = QuerySelectionNotifier::instance();
    // The date is written as a local-time ISO text; no selected date is written as JSON null.
    const Json date = selection.date() ? Json(selection.date()->toLocal().toIsoString()) : Json();
    write(kDateKey, dump(date));
    write(kScopeKey, dump(scopeToJson(selection.scope())));
    const QString attributes = dump(attributesToJson(selection.attributes()));
    write(kAttributesKey, attributes);
    consoleTrace(QStringLiteral("preference store attr set str: ") + attributes);
}

void PreferencesStore::loadPreferences()
{
    QuerySelectionNotifier& selection = QuerySelectionNotifier::instance();
    QSettings& s = sharedPreferences();

    if (s.contains(kDateKey)) {
        const Json v = parseStored(kDateKey, s.value(kDateKey).toString());
        // A null or other non-string value is skipped and leaves the selection's date as it is;
        // only a text that is not JSON throws.
        if (v.is_string()) {
            selection.setDateSilently(DateTime::parseIso(v.get<std::string>()));
        }
    }
    if (s.contains(kScopeKey)) {
        const Json v = parseStored(kScopeKey, s.value(kScopeKey).toString());
        // A stored null scope, as written for no scope, is skipped in the same way and keeps the
        // current scope.
        if (v.is_object()) {
            selection.setScopeSilently(scopeFromJson(v));
        }
    }
    // Unlike the date and the scope, a present attributes key must hold an object: a stored null
    // throws.
    const bool hasAttributes = s.contains(kAttributesKey);
    const QString stored = s.value(kAttributesKey).toString();
    consoleTrace(QStringLiteral("preference store attr str: ") +
                 (hasAttributes ? stored : QStringLiteral("null")));
    if (hasAttributes) {
        const Json v = parseStored(kAttributesKey, stored);
        if (!v.is_object()) {
            throw std::runtime_error("The stored attributesSelection is not an object: " +
                                     stored.toStdString());
        }
        QuerySelectionNotifier::AttributeMap attributes;
        // Every entry must be an array of strings; the first bad entry throws before
        // setAttributesSilently, so a partly bad text leaves the selection's attributes unchanged.
        for (const auto& [name, values] : v.items()) {
            if (!values.is_array()) {
                throw std::runtime_error("The stored attributesSelection entry " + name +
                                         " is not a list");
            }
            brannoc::StringList list;
            for (const auto& item : values) {
                if (!item.is_string()) {
                    throw std::runtime_error("The stored attributesSelection entry " + name +
                                             " holds a value that is not a text");
                }
                list.push_back(item.get<std::string>());
            }
            attributes.set(name, std::move(list));
        }
        selection.setAttributesSilently(attributes);
        consoleTrace(QStringLiteral("preference store loading attrs: ") +
                     dump(attributesToJson(attributes)));
    }
}

void PreferencesStore::removeFromStorage()
{
    // Removes all three keys, whether or not they exist, and syncs once at the end.
    QSettings& s = sharedPreferences();
    s.remove(kDateKey);
    s.remove(kAttributesKey);
    s.remove(kScopeKey);
    s.sync();
}

}  // namespace sorvan::app
