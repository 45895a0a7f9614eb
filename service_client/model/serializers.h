#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service_client/model/json_value.h"

namespace brannoc {

// The serializer registry: writes and reads every wire model, enumeration,
// scalar kind and collection the service exchanges. The expected type is the
// template argument, for example
//   standardSerializers().serialize(search)                       // DatasetSearch
//   standardSerializers().deserialize<List<DatasetRead>>(json)
//   standardSerializers().deserialize<Map<StringList>>(json)
// Supported types: the models of models.h and List<> of each, FileType,
// FileStatus, UserType, std::string, int64_t, bool, double, Number,
// sorvan::DateTime, Date, JsonValue, StringList, List<Date>, StringMap,
// StringListMap and Map<List<JsonValue>>. Anything else fails to link.
//
// serialize throws ArgumentError for a date-time that is not UTC; deserialize
// throws DeserializationError (one level per expected type) or, for a date
// text that does not parse, sorvan::DateTimeParseError.
class Serializers
{
public:
    template <class T>
    JsonValue serialize(const T& value) const;
    template <class T>
    JsonValue serialize(const std::optional<T>& value) const
    {
        return value ? serialize(*value) : JsonValue();
    }

    template <class T>
    T deserialize(const JsonValue& json) const;
    // JSON null gives absent.
    template <class T>
    std::optional<T> deserializeNullable(const JsonValue& json) const
    {
        if (json.isNull())
            return std::nullopt;
        return deserialize<T>(json);
    }

    // Wire names of the registered models and enumerations, in registration order.
    const std::vector<std::string>& wireNames() const;
};

// The one registry, built at first use; the client and its endpoint groups use it.
const Serializers& standardSerializers();

}  // namespace brannoc
