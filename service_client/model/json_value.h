#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace brannoc {

// A free JSON value, held exactly as it came (object key order and nested
// nulls included). Default-constructed it is JSON null. Equality compares by
// content: object key order does not matter, an integer equals the real of
// the same value. Cheap to copy: the document is shared and never changed.
class JsonValue
{
public:
    JsonValue() = default;
    explicit JsonValue(const nlohmann::ordered_json& json);
    explicit JsonValue(const nlohmann::json& json);
    // Shares the document instead of copying it.
    static JsonValue share(std::shared_ptr<const nlohmann::ordered_json> json);

    // Deepest nesting of arrays and objects that parse() accepts: the JSON
    // library copies, compares and parses recursively, and a document nested
    // far deeper overflows the stack.
    static constexpr int kMaxDepth = 512;

    // Throws JsonParseError on text that is not JSON or nests deeper than
    // kMaxDepth. Only whitespace may follow the value.
    static JsonValue parse(std::string_view text);
    // What parse() checks before the JSON library sees the text, for code that
    // parses outside text itself: nesting deeper than kMaxDepth, and a NUL byte,
    // which the library takes for the end of the text (so that `{"a": 1}`
    // followed by a NUL and anything else would pass). Throws JsonParseError.
    static void checkBeforeParsing(std::string_view text);
    static JsonValue string(std::string text);
    static JsonValue integer(int64_t value);
    static JsonValue boolean(bool value);
    static JsonValue emptyObject();
    static JsonValue emptyArray();

    // Compact JSON text, keys in their held order.
    std::string dump() const;

    bool isNull() const;
    bool isObject() const;
    bool isArray() const;
    bool isString() const;
    bool isNumber() const;
    bool isBoolean() const;

    // The text of a JSON string; absent for any other kind.
    std::optional<std::string> stringValue() const;
    // The member of an object; absent when this is no object or lacks the key.
    std::optional<JsonValue> member(std::string_view key) const;

    const nlohmann::ordered_json& native() const;
    nlohmann::json toUnordered() const;

    bool operator==(const JsonValue& other) const;
    size_t hash() const;

private:
    std::shared_ptr<const nlohmann::ordered_json> _json;  // null pointer: JSON null
};

std::ostream& operator<<(std::ostream& os, const JsonValue& value);

}  // namespace brannoc

template <>
struct std::hash<brannoc::JsonValue>
{
    size_t operator()(const brannoc::JsonValue& v) const noexcept { return v.hash(); }
};
