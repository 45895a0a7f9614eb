/*
 * Converts attribute schemas between the Schema and Attribute structs and ordered JSON objects,
 * and applies the editor's rules to default-value lists. Reading goes from schemaFromJson to
 * attributeFromMap. Both use small member readers that treat a null member as missing and throw
 * SchemaTypeError naming the member and the kind found. Writing goes from schemaToJson through
 * schemaToMap to attributeToMap. Because ordered_json keeps insertion order, members are written
 * in the order they are assigned. The default-value helpers change an Attribute in place and keep
 * no state.
 */
#include "app/core/admin/attribute_schema.h"

#include "app/core/admin/attribute_schema_json.h"

#include <algorithm>

namespace sorvan::app {

using Json = nlohmann::ordered_json;

namespace {

// Names a JSON value's kind for error messages; integer, unsigned and floating values reach the
// default branch.
const char* kindOf(const Json& j)
{
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a text";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::discarded:
            return "nothing";
        default:
            return "a number";
    }
}

[[noreturn]] void wrongType(const std::string& member, const char* expected, const Json& found)
{
    throw SchemaTypeError("\"" + member + "\" must be " + expected + ", not " + kindOf(found));
}

// Returns null both when the key is absent and when its value is JSON null, so every reader below
// treats the two alike.
const Json* memberOf(const Json& map, const char* key)
{
    auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// A missing or null member is reported as found null, giving for example "name" must be a text,
// not null.
std::string requiredText(const Json& map, const char* key)
{
    const Json* v = memberOf(map, key);
    if (!v) {
        wrongType(key, "a text", Json());
    }
    if (!v->is_string()) {
        wrongType(key, "a text", *v);
    }
    return v->get<std::string>();
}

std::optional<std::string> optionalText(const Json& map, const char* key)
{
    const Json* v = memberOf(map, key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        wrongType(key, "a text or null", *v);
    }
    return v->get<std::string>();
}

// Missing or null yields whenMissing; any other non-boolean, such as 1 or "true", throws.
bool flag(const Json& map, const char* key, bool whenMissing)
{
    const Json* v = memberOf(map, key);
    if (!v) {
        return whenMissing;
    }
    if (!v->is_boolean()) {
        wrongType(key, "a boolean", *v);
    }
    return v->get<bool>();
}

Json textOrNull(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

}  // namespace

Json attributeToMap(const Attribute& a)
{
    Json map = Json::object();
    map["name"] = a.name;
    map["hasDefaultValues"] = a.hasDefaultValues;
    map["isRequired"] = a.isRequired;
    map["isSearchable"] = a.isSearchable;
    map["hasRegexValidation"] = a.hasRegexValidation;
    // The list is written as a JSON array of strings; an absent list is written as null, not as an
    // empty array.
    map["defaultValues"] = a.defaultValues ? Json(*a.defaultValues) : Json(nullptr);
    map["regexValidation"] = textOrNull(a.regexValidation);
    return map;
}

Json schemaToMap(const Schema& schema)
{
    Json map = Json::object();
    map["name"] = schema.name;
    map["description"] = textOrNull(schema.description);
    if (schema.attributes) {
        Json list = Json::array();
        for (const Attribute& a : *schema.attributes) {
            list.push_back(attributeToMap(a));
        }
        map["attributes"] = std::move(list);
    } else {
        map["attributes"] = nullptr;
    }
    return map;
}

brannoc::JsonValue schemaToJson(const Schema& schema)
{
    return brannoc::JsonValue(schemaToMap(schema));
}

Attribute attributeFromMap(const Json& map)
{
    Attribute a;
    a.name = requiredText(map, "name");
    a.hasDefaultValues = flag(map, "hasDefaultValues", false);
    a.isRequired = flag(map, "isRequired", false);
    a.isSearchable = flag(map, "isSearchable", true);
    a.hasRegexValidation = flag(map, "hasRegexValidation", false);
    if (const Json* values = memberOf(map, "defaultValues")) {
        if (!values->is_array()) {
            wrongType("defaultValues", "an array of texts or null", *values);
        }
        std::vector<std::string> texts;
        // One non-text entry rejects the whole list; an empty array yields a present but empty
        // list, which differs from null.
        for (const Json& v : *values) {
            if (!v.is_string()) {
                wrongType("defaultValues", "an array of texts or null", v);
            }
            texts.push_back(v.get<std::string>());
        }
        a.defaultValues = std::move(texts);
    }
    a.regexValidation = optionalText(map, "regexValidation");
    return a;
}

Schema schemaFromJson(const brannoc::JsonValue& json)
{
    // Only an object is accepted; an array or scalar document throws SchemaStateError before any
    // member is read.
    const Json& map = json.native();
    if (!map.is_object()) {
        throw SchemaStateError("Not a Map.");
    }
    Schema schema;
    schema.name = requiredText(map, "name");
    schema.description = optionalText(map, "description");
    // Absent or null attributes leave the optional empty, while an empty array gives a present,
    // empty vector.
    if (const Json* list = memberOf(map, "attributes")) {
        if (!list->is_array()) {
            wrongType("attributes", "an array of objects or null", *list);
        }
        std::vector<Attribute> attributes;
        for (const Json& item : *list) {
            if (!item.is_object()) {
                wrongType("attributes", "an array of objects or null", item);
            }
            attributes.push_back(attributeFromMap(item));
        }
        schema.attributes = std::move(attributes);
    }
    return schema;
}

Attribute newAttribute()
{
    return Attribute{};
}

// Counts the empty values first so the loop can tell whether another empty one still follows: for
// ["a", "", "b", ""] the first empty is dropped and the result is ["a", "b", ""].
void normalizeDefaultValues(Attribute& attribute)
{
    if (!attribute.defaultValues) {
        attribute.defaultValues = std::vector<std::string>{std::string()};
        return;
    }
    std::vector<std::string>& values = *attribute.defaultValues;
    auto empties =
        std::count_if(values.begin(), values.end(), [](const std::string& v) { return v.empty(); });
    std::vector<std::string> kept;
    kept.reserve(values.size());
    for (std::string& v : values) {
        if (v.empty() && empties > 1) {
            --empties;  // another empty value follows
            continue;
        }
        kept.push_back(std::move(v));
    }
    values = std::move(kept);
}

// Normalising first makes sure the list exists, and an index at or past the end appends. For ["a",
// "b"] and index 0 the list becomes ["a", "", "b"]; the second normalisation then keeps only the
// last empty value.
void insertEmptyValueAfter(Attribute& attribute, size_t index)
{
    normalizeDefaultValues(attribute);
    std::vector<std::string>& values = *attribute.defaultValues;
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(std::min(index + 1, values.size())),
                  std::string());
    normalizeDefaultValues(attribute);
}

}  // namespace sorvan::app
