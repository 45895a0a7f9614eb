#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace brannoc {

// Base of the failures of building, reading and writing wire models. A read
// failure is wrapped in one DeserializationError per level; a date or
// date-time text that does not parse passes through as
// sorvan::DateTimeParseError instead, unwrapped.
class ModelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A required member held nothing at build time.
class RequiredMemberError : public ModelError
{
public:
    RequiredMemberError(std::string className, std::string member);
    const std::string& className() const { return _className; }
    const std::string& member() const { return _member; }

private:
    std::string _className;
    std::string _member;
};

// The builder of a nested model member failed.
class NestedMemberError : public ModelError
{
public:
    NestedMemberError(std::string className, std::string member, const std::string& inner);
    const std::string& className() const { return _className; }
    const std::string& member() const { return _member; }

private:
    std::string _className;
    std::string _member;
};

// A reader failed at one level of a JSON document.
class DeserializationError : public ModelError
{
public:
    DeserializationError(std::string expectedType, const std::string& inner);
    const std::string& expectedType() const { return _expectedType; }

private:
    std::string _expectedType;
};

// A JSON value of the wrong kind (a number where a string belongs, ...).
class JsonKindError : public ModelError
{
public:
    using ModelError::ModelError;
};

// A bad argument: an enumeration name that names no member (the message is
// that name), or a date-time that is not UTC at writing (argument "dateTime",
// message "Must be in utc for serialization.").
class ArgumentError : public ModelError
{
public:
    explicit ArgumentError(const std::string& message, std::string name = {},
                           std::optional<std::string> invalidValue = std::nullopt);
    const std::string& name() const { return _name; }
    const std::optional<std::string>& invalidValue() const { return _invalidValue; }

private:
    std::string _name;
    std::optional<std::string> _invalidValue;
};

// An any-of value that none of its alternatives could read.
class UnsupportedOperationError : public ModelError
{
public:
    using ModelError::ModelError;
};

// JSON text that is not JSON.
class JsonParseError : public ModelError
{
public:
    using ModelError::ModelError;
};

}  // namespace brannoc
