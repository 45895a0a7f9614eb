#pragma once

#include <optional>
#include <string>

#include "service_client/api/endpoint.h"
#include "service_client/model/models.h"

namespace brannoc {

// Exchanges a password or a refresh token for a new access token.
class TokenApi
{
public:
    explicit TokenApi(ApiContext context) : _context(std::move(context)) {}

    // A URL-encoded form without bearer header: grant_type, then username,
    // password and refresh_token when given, then empty client_id and client_secret.
    QCoro::Task<TypedResponse<Token>> getTokenApiV2TokenPost(
        std::string grantType, std::optional<std::string> username = std::nullopt,
        std::optional<std::string> password = std::nullopt,
        std::optional<std::string> refreshToken = std::nullopt) const;

private:
    ApiContext _context;
};

}  // namespace brannoc
