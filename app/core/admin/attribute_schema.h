#pragma once

#include "service_client/model/json_value.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvan::app {

// One attribute of an attribute schema: the definition of a dataset attribute.
struct Attribute
{
    std::string name;
    bool hasDefaultValues = false;  // shown as "Default values only"
    bool isRequired = false;
    bool isSearchable = true;
    bool hasRegexValidation = false;
    std::optional<std::vector<std::string>> defaultValues;
    std::optional<std::string> regexValidation;

    bool operator==(const Attribute&) const = default;
};

// The attribute schema a service schema record carries as its free JSON member "schema". Not the
// local database's schema row.
struct Schema
{
    std::string name;
    std::optional<std::string> description;
    std::optional<std::vector<Attribute>> attributes;

    bool operator==(const Schema&) const = default;
};

// The stored JSON is not an object ("Not a Map.").
class SchemaStateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A member has the wrong type, or "name" is missing.
class SchemaTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The JSON form, members in the order "name", "description", "attributes" and per attribute
// "name", "hasDefaultValues", "isRequired", "isSearchable", "hasRegexValidation",
// "defaultValues", "regexValidation"; absent values are written as null.
brannoc::JsonValue schemaToJson(const Schema& schema);
// Missing flags read as false, except "isSearchable", which reads as true.
Schema schemaFromJson(const brannoc::JsonValue& json);

// A fresh attribute as the editor appends it: no name, searchable, nothing else.
Attribute newAttribute();

// The editor's rule for an attribute's default values: an absent list becomes one empty value,
// and of the empty values only the last one stays; the others keep their order.
void normalizeDefaultValues(Attribute& attribute);
// Enter in the value at `index`: an empty value right after it. Then normalise.
void insertEmptyValueAfter(Attribute& attribute, size_t index);

}  // namespace sorvan::app
