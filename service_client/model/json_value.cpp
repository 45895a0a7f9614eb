/*
 * Implements JsonValue over a shared, immutable nlohmann::ordered_json, with a null pointer
 * standing for JSON null, so every null input from either constructor or from share is stored
 * alike. parse screens the text with checkBeforeParsing before the library sees it and turns
 * library exceptions into JsonParseError. Equality and hashing run on content through the
 * anonymous helpers: numbers compare through Number, and object key order is ignored.
 */
#include "service_client/model/json_value.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "service_client/model/model_errors.h"
#include "service_client/model/number.h"

namespace brannoc {

using Json = nlohmann::ordered_json;

namespace {

// Shared null document that native() returns for a null pointer, so callers always get a
// reference.
const Json& nullJson()
{
    static const Json n;
    return n;
}

// Integers within int64_t stay exact; an unsigned value above INT64_MAX cannot pass through
// int64_t and becomes a double, e.g. 2^64-1 turns into a real.
Number numberOf(const Json& j)
{
    if (j.is_number_unsigned()) {
        const auto u = j.get<uint64_t>();
        if (u > uint64_t(INT64_MAX))
            return Number(static_cast<double>(u));
    }
    if (j.is_number_integer())
        return Number(j.get<int64_t>());
    return Number(j.get<double>());
}

// Numbers are checked before kinds so that an integer and a real of the same value, such as 1 and
// 1.0, compare equal; objects match by key lookup in any order, and arrays pair elements by
// position.
bool contentEquals(const Json& a, const Json& b)
{
    if (a.is_number() && b.is_number())
        return numberOf(a) == numberOf(b);
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        for (const auto& [k, v] : a.items()) {
            auto it = b.find(k);
            if (it == b.end() || !contentEquals(v, *it))
                return false;
        }
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!contentEquals(a[i], b[i]))
                return false;
        return true;
    }
    // Strings, booleans and nulls fall back to the library's own equality.
    return a == b;
}

size_t combine(size_t seed, size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Numbers hash through Number, the same form contentEquals compares, and object members are summed
// so that key order does not change the result.
size_t contentHash(const Json& j)
{
    switch (j.type()) {
        case Json::value_t::null:
            return 0x2545f491;
        case Json::value_t::boolean:
            return j.get<bool>() ? 0x4f1bbcdc : 0x1b873593;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return numberOf(j).hash();
        case Json::value_t::string:
            return std::hash<std::string>()(j.get_ref<const std::string&>());
        // Elements are folded in order, so [1,2] and [2,1] generally hash differently.
        case Json::value_t::array: {
            size_t h = 0x85ebca6b;
            for (const auto& e : j)
                h = combine(h, contentHash(e));
            return h;
        }
        case Json::value_t::object: {
            // Order-insensitive: objects equal in any key order hash alike.
            size_t h = 0xc2b2ae35;
            for (const auto& [k, v] : j.items())
                h += combine(std::hash<std::string>()(k), contentHash(v));
            return h;
        }
        default:
            // Remaining kinds are hashed by their dumped text.
            return std::hash<std::string>()(j.dump());
    }
}

}  // namespace

// A null document is left unstored, so this value ends up with the same null pointer as a
// default-constructed one.
JsonValue::JsonValue(const nlohmann::ordered_json& json)
{
    if (!json.is_null())
        _json = std::make_shared<const Json>(json);
}

// An empty pointer and a pointer to null both become the null-pointer form.
JsonValue JsonValue::share(std::shared_ptr<const nlohmann::ordered_json> json)
{
    JsonValue v;
    if (json && !json->is_null())
        v._json = std::move(json);
    return v;
}

// Converts by dumping with invalid UTF-8 replaced and reparsing as ordered, so keys keep the
// sorted order that nlohmann::json holds.
JsonValue::JsonValue(const nlohmann::json& json)
{
    if (!json.is_null())
        _json = std::make_shared<const Json>(
            Json::parse(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void JsonValue::checkBeforeParsing(std::string_view text)
{
    // No valid JSON holds a NUL byte: inside a string it must be escaped.
    if (text.find('\0') != std::string_view::npos)
        throw JsonParseError("JSON text with a NUL byte");
    // Brackets are counted only outside strings; a backslash skips the next character so an
    // escaped quote does not end the string. Closing brackets just decrement, leaving unbalanced
    // text for the library to reject.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With kMaxDepth at 512, the 513th open bracket throws, before the recursive library
            // parser runs.
            if (++depth > kMaxDepth)
                throw JsonParseError("JSON nested deeper than " + std::to_string(kMaxDepth) +
                                     " levels");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

JsonValue JsonValue::parse(std::string_view text)
{
    checkBeforeParsing(text);
    try {
        return JsonValue(Json::parse(text.begin(), text.end()));
    } catch (const nlohmann::json::exception& e) {
        // Library errors are rethrown as JsonParseError so that callers catch one type.
        throw JsonParseError(e.what());
    }
}

JsonValue JsonValue::string(std::string text)
{
    return JsonValue(Json(std::move(text)));
}
JsonValue JsonValue::integer(int64_t value)
{
    return JsonValue(Json(value));
}
JsonValue JsonValue::boolean(bool value)
{
    return JsonValue(Json(value));
}
JsonValue JsonValue::emptyObject()
{
    return JsonValue(Json::object());
}
JsonValue JsonValue::emptyArray()
{
    return JsonValue(Json::array());
}

// Invalid UTF-8 in a text is replaced rather than failing the whole document.
std::string JsonValue::dump() const
{
    return native().dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool JsonValue::isNull() const
{
    return !_json;
}
bool JsonValue::isObject() const
{
    return native().is_object();
}
bool JsonValue::isArray() const
{
    return native().is_array();
}
bool JsonValue::isString() const
{
    return native().is_string();
}
bool JsonValue::isNumber() const
{
    return native().is_number();
}
bool JsonValue::isBoolean() const
{
    return native().is_boolean();
}

std::optional<std::string> JsonValue::stringValue() const
{
    if (!isString())
        return std::nullopt;
    return native().get<std::string>();
}

std::optional<JsonValue> JsonValue::member(std::string_view key) const
{
    const Json& j = native();
    if (!j.is_object())
        return std::nullopt;
    auto it = j.find(std::string(key));
    if (it == j.end())
        return std::nullopt;
    // The member is copied into a new document of its own rather than sharing the parent.
    return JsonValue(*it);
}

const nlohmann::ordered_json& JsonValue::native() const
{
    return _json ? *_json : nullJson();
}

nlohmann::json JsonValue::toUnordered() const
{
    // Round-trips through dump, so invalid UTF-8 has already been replaced when the unordered
    // document is parsed.
    return nlohmann::json::parse(dump());
}

bool JsonValue::operator==(const JsonValue& other) const
{
    // Pointer identity short-circuits the deep comparison; two nulls share the null pointer and
    // compare equal at once.
    return _json == other._json || contentEquals(native(), other.native());
}

size_t JsonValue::hash() const
{
    return contentHash(native());
}

std::ostream& operator<<(std::ostream& os, const JsonValue& value)
{
    return os << value.dump();
}

}  // namespace brannoc
