#pragma once

#include "service_client/model/model.h"

namespace brannoc {

// Login result. `expiresAt` is whole seconds since the Unix epoch; the
// tokens never show in the text form.
#define BRANNOC_TOKEN_FIELDS(F)                                                   \
    F(accessToken, "access_token", Secret<std::string>, Required, std::nullopt)   \
    F(refreshToken, "refresh_token", Secret<std::string>, Required, std::nullopt) \
    F(expiresAt, "expires_at", int64_t, Required, std::nullopt)                   \
    F(tokenType, "token_type", std::string, Defaulted, "bearer")
BRANNOC_DECLARE_MODEL(Token, BRANNOC_TOKEN_FIELDS)

}  // namespace brannoc
