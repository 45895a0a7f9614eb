#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tools/stand_in_service/service_state.h"
#include "tools/stand_in_service/stand_in_service.h"

namespace standin {

// The access and refresh tokens handed out. Tokens are random texts that
// name their user; the serial ties a refresh to the login it came from, for
// the request log.
class TokenStore
{
public:
    TokenStore(std::chrono::seconds accessLifetime, std::chrono::seconds refreshLifetime);

    void clear();
    // For tokens issued from now on; 0 or less: born expired.
    void setAccessLifetime(std::chrono::seconds lifetime);
    void setRefreshLifetime(std::chrono::seconds lifetime);
    void expireAccessTokens();
    void expireRefreshTokens();

    // A new token pair, as the token endpoint answers it.
    Json issue(const std::string& username);
    // The user of a refresh token that is known and has not expired.
    std::optional<std::string> refreshUser(const std::string& refreshToken) const;
    // The caller named by an "Authorization" header; fills the entry's auth
    // state and throws 401 when the token is unusable. The caller holds the
    // lock of `state`.
    const User* authenticate(const std::string& authorization, const ServiceState& state,
                             LoggedRequest& entry) const;

private:
    struct Token
    {
        std::string user;
        int64_t expiresMs;
        int64_t serial;
    };

    mutable std::mutex _mutex;
    std::chrono::seconds _accessLifetime;
    std::chrono::seconds _refreshLifetime;
    std::map<std::string, Token> _accessTokens;
    std::map<std::string, Token> _refreshTokens;
    int64_t _nextSerial = 1;
};

}  // namespace standin
