/*
 * Answers the token request: it reads the form body, picks the grant, checks the password or the
 * refresh token against the service state, and asks the token store for a new pair. Each failure
 * is thrown, either as a 422 validation error that names a body member or as a 401.
 */
#include "tools/stand_in_service/endpoints.h"
#include "tools/stand_in_service/password_hash.h"
#include "tools/stand_in_service/token_store.h"

namespace standin {

namespace {

// Builds the 422 for an absent form member, located at body.<member>.
ApiError missing(const std::string& member)
{
    return validationError({"body", member}, "field required", "value_error.missing");
}

}  // namespace

// A form body with grant type "password" or "refresh_token".
Json grantToken(ServiceContext& ctx, ApiCall& c)
{
    // A body not sent as a form is answered as if grant_type were absent, since no member can be
    // read from it.
    if (c.header("Content-Type").find("application/x-www-form-urlencoded") == std::string::npos)
        throw missing("grant_type");
    Query form = parsePairs(c.bodyText());
    auto grant = lookup(form, "grant_type");
    if (!grant)
        throw missing("grant_type");
    DateTime now = DateTime::nowUtc();
    if (*grant == "password") {
        auto username = lookup(form, "username");
        auto password = lookup(form, "password");
        if (!username)
            throw missing("username");
        if (!password)
            throw missing("password");
        const User* u = ctx.state.findUser(*username);
        // An unknown name and a wrong password both give the same 401 text.
        if (!u || !verifyPassword(*password, u->passwordHash))
            throw ApiError(401, "Incorrect username or password");
        if (!isEnabled(*u, now))
            throw ApiError(401, "Inactive user");
        return ctx.tokens.issue(u->username);
    }
    if (*grant == "refresh_token") {
        auto refresh = lookup(form, "refresh_token");
        if (!refresh)
            throw missing("refresh_token");
        auto owner = ctx.tokens.refreshUser(*refresh);
        if (!owner)
            throw ApiError(401, "Invalid refresh token");
        // The refresh token only names a user, so the user is looked up again and a removed or
        // disabled account gets no new pair.
        const User* u = ctx.state.findUser(*owner);
        if (!u || !isEnabled(*u, now))
            throw ApiError(401, "Inactive user");
        return ctx.tokens.issue(u->username);
    }
    throw validationError({"body", "grant_type"},
                          "string does not match regex \"^(password|refresh_token)$\"",
                          "value_error.str.regex");
}

}  // namespace standin
