/*
 * Keeps the issued access and refresh tokens in memory. They are keyed by their random text and
 * hold the user, the expiry in milliseconds and a serial that both tokens of a pair share. issue
 * adds a pair, refreshUser and authenticate read the maps, and the setters and expire calls change
 * the lifetimes or push expiries into the past. One mutex guards both maps, both lifetimes and the
 * serial counter.
 */
#include "tools/stand_in_service/token_store.h"

#include "tools/stand_in_service/password_hash.h"

namespace standin {

TokenStore::TokenStore(std::chrono::seconds accessLifetime, std::chrono::seconds refreshLifetime)
    : _accessLifetime(accessLifetime), _refreshLifetime(refreshLifetime)
{}

void TokenStore::clear()
{
    std::lock_guard lock(_mutex);
    _accessTokens.clear();
    _refreshTokens.clear();
}

void TokenStore::setAccessLifetime(std::chrono::seconds lifetime)
{
    std::lock_guard lock(_mutex);
    _accessLifetime = lifetime;
}

void TokenStore::setRefreshLifetime(std::chrono::seconds lifetime)
{
    std::lock_guard lock(_mutex);
    _refreshLifetime = lifetime;
}

// Sets each expiry one second before now, so the next check (expiry <= now) fails; tokens issued
// later keep the normal lifetime.
void TokenStore::expireAccessTokens()
{
    std::lock_guard lock(_mutex);
    for (auto& [text, token] : _accessTokens)
        token.expiresMs = nowMs() - 1000;
}

void TokenStore::expireRefreshTokens()
{
    std::lock_guard lock(_mutex);
    for (auto& [text, token] : _refreshTokens)
        token.expiresMs = nowMs() - 1000;
}

Json TokenStore::issue(const std::string& username)
{
    std::lock_guard lock(_mutex);
    int64_t now = nowMs();
    std::string access = randomHex(32);
    std::string refresh = randomHex(32);
    int64_t serial = _nextSerial++;
    // Seconds become milliseconds: a 3600 s lifetime at now = 1,000,000 ms gives 4,600,000 ms. A
    // lifetime of 0 gives an expiry equal to now, which the <= checks already count as expired.
    int64_t accessExpiry = now + _accessLifetime.count() * 1000;
    _accessTokens[access] = {username, accessExpiry, serial};
    _refreshTokens[refresh] = {username, now + _refreshLifetime.count() * 1000, serial};
    Json j = Json::object();
    j["access_token"] = access;
    j["refresh_token"] = refresh;
    // Whole seconds, rounded down also before the epoch.
    j["expires_at"] = accessExpiry >= 0 ? accessExpiry / 1000 : -((-accessExpiry + 999) / 1000);
    j["token_type"] = "bearer";
    return j;
}

std::optional<std::string> TokenStore::refreshUser(const std::string& refreshToken) const
{
    std::lock_guard lock(_mutex);
    auto it = _refreshTokens.find(refreshToken);
    if (it == _refreshTokens.end() || it->second.expiresMs <= nowMs())
        return std::nullopt;
    return it->second.user;
}

const User* TokenStore::authenticate(const std::string& authorization, const ServiceState& state,
                                     LoggedRequest& entry) const
{
    if (authorization.empty())
        throw ApiError(401, "Not authenticated");
    // The scheme is compared without regard to case on the first seven characters, so "Bearer x"
    // and "bearer x" both pass; everything after the space is the token text.
    if (lower(authorization.substr(0, 7)) != "bearer ") {
        entry.authState = "invalid";
        throw ApiError(401, "Not authenticated");
    }
    std::optional<Token> token;
    {
        // The token is copied out under the lock, so the user lookup below runs without holding
        // it.
        std::lock_guard lock(_mutex);
        auto it = _accessTokens.find(authorization.substr(7));
        if (it != _accessTokens.end())
            token = it->second;
    }
    if (!token) {
        entry.authState = "invalid";
        throw ApiError(401, "Could not validate credentials");
    }
    // User and serial are recorded before the expiry check, so an expired token is still logged
    // with its owner.
    entry.user = token->user;
    entry.tokenSerial = token->serial;
    if (token->expiresMs <= nowMs()) {
        entry.authState = "expired";
        throw ApiError(401, "Token has expired");
    }
    const User* u = state.findUser(token->user);
    if (!u || !isEnabled(*u, DateTime::nowUtc())) {
        entry.authState = "invalid";
        throw ApiError(401, "Inactive user");
    }
    entry.authState = "valid";
    return u;
}

}  // namespace standin
