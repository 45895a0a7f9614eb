#pragma once

#include <array>
#include <iosfwd>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "service_client/model/model_errors.h"

namespace brannoc {

template <class E>
struct EnumEntry
{
    E member;
    std::string_view memberName;  // the name in code and in text forms
    std::string_view wireName;    // the JSON text
};

// Specialised per wire enumeration: kName and the entries in declaration order.
template <class E>
struct EnumTraits;

template <class E>
concept WireEnum = requires
{
    EnumTraits<E>::kName;
    EnumTraits<E>::entries;
};

template <WireEnum E>
std::string_view memberName(E value)
{
    for (const auto& e : EnumTraits<E>::entries)
        if (e.member == value)
            return e.memberName;
    return {};
}

template <WireEnum E>
std::string_view wireName(E value)
{
    for (const auto& e : EnumTraits<E>::entries)
        if (e.member == value)
            return e.wireName;
    return {};
}

// The member of a member name (exact); throws ArgumentError with the name.
template <WireEnum E>
E valueOf(std::string_view memberName)
{
    for (const auto& e : EnumTraits<E>::entries)
        if (e.memberName == memberName)
            return e.member;
    throw ArgumentError(std::string(memberName));
}

// All members in declaration order.
template <WireEnum E>
std::vector<E> values()
{
    std::vector<E> out;
    for (const auto& e : EnumTraits<E>::entries)
        out.push_back(e.member);
    return out;
}

template <WireEnum E>
std::ostream& operator<<(std::ostream& os, E value)
{
    return os << memberName(value);
}

}  // namespace brannoc
