/*
 * Declares the UserType role enumeration, with the traits that give each member a display name and
 * a wire name, and the UserRead model built from a field list.
 */
#pragma once

#include <array>

#include "service_client/model/model.h"

namespace brannoc {

// A user's role. The member names ("scopeAdmin") are the display names.
enum class UserType { admin, scopeAdmin, standardUser, superuser };

// Names each member for the wire enum helpers. valueOf matches the middle column, JSON uses the
// last, and values() returns the entries in this order.
template <>
struct EnumTraits<UserType>
{
    static constexpr const char* kName = "UserType";
    // The array size must equal the number of entries listed.
    static constexpr std::array<EnumEntry<UserType>, 4> entries{{
        {UserType::admin, "admin", "admin"},
        {UserType::scopeAdmin, "scopeAdmin", "scope_admin"},
        {UserType::standardUser, "standardUser", "standard_user"},
        {UserType::superuser, "superuser", "superuser"},
    }};
};

// A user without scopes. userType falls back to standardUser when absent, and disableOn may be
// missing.
#define BRANNOC_USER_READ_FIELDS(F)                                       \
    F(username, "username", std::string, Required, std::nullopt)          \
    F(firstname, "firstname", std::string, Required, std::nullopt)        \
    F(lastname, "lastname", std::string, Required, std::nullopt)          \
    F(email, "email", std::string, Required, std::nullopt)                \
    F(userType, "user_type", UserType, Defaulted, UserType::standardUser) \
    F(disableOn, "disable_on", sorvan::DateTime, Optional, std::nullopt)  \
    F(created, "created", sorvan::DateTime, Required, std::nullopt)       \
    F(modified, "modified", sorvan::DateTime, Required, std::nullopt)     \
    F(active, "active", bool, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(UserRead, BRANNOC_USER_READ_FIELDS)

}  // namespace brannoc
