#pragma once

#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>

namespace brannoc {

// A value held under one or more alternatives of a fixed list of types. A
// wrapper read from JSON holds every alternative that could read the value,
// each under its index; one built by the program usually holds a single one.
// Two wrappers are equal when the same indexes hold equal values (the type
// list is part of the C++ type).
template <class... Alts>
class AnyOf
{
public:
    static constexpr size_t kAlternatives = sizeof...(Alts);
    static_assert(kAlternatives > 0, "Provide possible types in parameters");
    template <size_t I>
    using Alternative = std::tuple_element_t<I, std::tuple<Alts...>>;

    AnyOf() = default;

    template <size_t I>
    static AnyOf of(Alternative<I> value)
    {
        AnyOf a;
        std::get<I>(a._values) = std::move(value);
        return a;
    }

    template <size_t I>
    const std::optional<Alternative<I>>& value() const
    {
        return std::get<I>(_values);
    }
    template <size_t I>
    AnyOf& set(std::optional<Alternative<I>> value)
    {
        std::get<I>(_values) = std::move(value);
        return *this;
    }

    bool has(size_t index) const
    {
        bool found = false;
        size_t i = 0;
        std::apply(
            [&](const auto&... v) { ((found = found || (i++ == index && v.has_value())), ...); },
            _values);
        return found;
    }
    bool empty() const
    {
        return std::apply([](const auto&... v) { return (!v.has_value() && ...); }, _values);
    }

    const std::tuple<std::optional<Alts>...>& values() const { return _values; }

    bool operator==(const AnyOf& other) const { return _values == other._values; }

private:
    std::tuple<std::optional<Alts>...> _values;
};

}  // namespace brannoc
