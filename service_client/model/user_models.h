/*
 * Declares the user models that are read with scopes, created and updated, each as a field list
 * handed to BRANNOC_DECLARE_MODEL. Each F row gives the member, its JSON key, its type, whether it
 * is Required, Optional or Defaulted, and a default value. Passwords are Secret strings in the
 * create and update models. Every field of the two update models is Optional. UserUpdateMe allows
 * only names, email and password.
 */
#pragma once

#include "service_client/model/model.h"
#include "service_client/model/scope_models.h"
#include "service_client/model/user_read.h"

namespace brannoc {

// Repeats the nine rows of BRANNOC_USER_READ_FIELDS and adds the scopes list. The two lists are
// separate, so a field added to UserRead must be added here too.
#define BRANNOC_USER_READ_WITH_SCOPES_FIELDS(F)                           \
    F(username, "username", std::string, Required, std::nullopt)          \
    F(firstname, "firstname", std::string, Required, std::nullopt)        \
    F(lastname, "lastname", std::string, Required, std::nullopt)          \
    F(email, "email", std::string, Required, std::nullopt)                \
    F(userType, "user_type", UserType, Defaulted, UserType::standardUser) \
    F(disableOn, "disable_on", sorvan::DateTime, Optional, std::nullopt)  \
    F(created, "created", sorvan::DateTime, Required, std::nullopt)       \
    F(modified, "modified", sorvan::DateTime, Required, std::nullopt)     \
    F(active, "active", bool, Required, std::nullopt)                     \
    F(scopes, "scopes", List<ScopeRead>, Required, std::nullopt)
// Declares the model from the list above; its definitions are in user_models.cpp.
BRANNOC_DECLARE_MODEL(UserReadWithScopes, BRANNOC_USER_READ_WITH_SCOPES_FIELDS)

// Passwords never show in the text form.
#define BRANNOC_USER_CREATE_FIELDS(F)                                     \
    F(username, "username", std::string, Required, std::nullopt)          \
    F(firstname, "firstname", std::string, Required, std::nullopt)        \
    F(lastname, "lastname", std::string, Required, std::nullopt)          \
    F(email, "email", std::string, Required, std::nullopt)                \
    F(userType, "user_type", UserType, Defaulted, UserType::standardUser) \
    F(disableOn, "disable_on", sorvan::DateTime, Optional, std::nullopt)  \
    F(password, "password", Secret<std::string>, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(UserCreate, BRANNOC_USER_CREATE_FIELDS)

// `active` travels as text here, unlike the boolean of the read models.
#define BRANNOC_USER_UPDATE_FIELDS(F)                                    \
    F(firstname, "firstname", std::string, Optional, std::nullopt)       \
    F(lastname, "lastname", std::string, Optional, std::nullopt)         \
    F(email, "email", std::string, Optional, std::nullopt)               \
    F(password, "password", Secret<std::string>, Optional, std::nullopt) \
    F(disableOn, "disable_on", sorvan::DateTime, Optional, std::nullopt) \
    F(userType, "user_type", UserType, Optional, std::nullopt)           \
    F(active, "active", std::string, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(UserUpdate, BRANNOC_USER_UPDATE_FIELDS)

#define BRANNOC_USER_UPDATE_ME_FIELDS(F)                           \
    F(firstname, "firstname", std::string, Optional, std::nullopt) \
    F(lastname, "lastname", std::string, Optional, std::nullopt)   \
    F(email, "email", std::string, Optional, std::nullopt)         \
    F(password, "password", Secret<std::string>, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(UserUpdateMe, BRANNOC_USER_UPDATE_ME_FIELDS)

}  // namespace brannoc
