/*
 * Implements the user endpoint group. Calls that name a user put the username in the query through
 * one helper, and model arguments travel as JSON bodies. Reads return typed users; writes return
 * an untyped JsonValue.
 */
#include "service_client/api/user_api.h"

#include "service_client/api/encode_query_parameter.h"
#include "service_client/api/endpoint_call.h"

namespace brannoc {

namespace {
// The username is a std::string, so it is sent unchanged as the only query value.
QueryParameters byUsername(const Serializers& s, const std::string& username)
{
    QueryParameters query;
    query.set(QStringLiteral("username"), encodeQueryParameter(s, username));
    return query;
}
}  // namespace

// There is no query and no body; the user is the one the request is authorised as.
QCoro::Task<TypedResponse<UserReadWithScopes>> UserApi::getMyUserInfoApiV2UserMeGet() const
{
    return callEndpoint<UserReadWithScopes>(_context, endpoints::myUserInfo, {}, {});
}

// The username goes in the query while the changes travel in the body.
QCoro::Task<TypedResponse<JsonValue>> UserApi::updateUserApiV2UserMePatch(
    UserUpdateMe userUpdateMe, std::string username) const
{
    return callEndpoint<JsonValue>(_context, endpoints::updateUserMe,
                                   byUsername(*_context.serializers, username),
                                   jsonBody(std::move(userUpdateMe)));
}

// Limit is fixed at 500, so a caller pages only by changing offset. For example, offset 500 with
// limit 500 asks for the page after the first.
QCoro::Task<TypedResponse<List<UserRead>>> UserApi::getUsersApiV2UsersGet(int64_t offset) const
{
    const Serializers& s = *_context.serializers;
    QueryParameters query;
    query.set(QStringLiteral("offset"), encodeQueryParameter(s, offset));
    query.set(QStringLiteral("limit"), encodeQueryParameter(s, int64_t{500}));
    return callEndpoint<List<UserRead>>(_context, endpoints::users, std::move(query), {});
}

// An empty or null answer gives an absent result rather than an error.
QCoro::Task<TypedResponse<UserReadWithScopes>> UserApi::getUserApiV2UserGet(
    std::string username) const
{
    return callEndpoint<UserReadWithScopes>(_context, endpoints::user,
                                            byUsername(*_context.serializers, username), {});
}

// No query; only the body is sent.
QCoro::Task<TypedResponse<JsonValue>> UserApi::createUserApiV2UserPost(UserCreate userCreate) const
{
    return callEndpoint<JsonValue>(_context, endpoints::createUser, {},
                                   jsonBody(std::move(userCreate)));
}

// This has the same shape as the "me" update but goes to a different endpoint row.
QCoro::Task<TypedResponse<JsonValue>> UserApi::updateUserApiV2UserPatch(UserUpdate userUpdate,
                                                                        std::string username) const
{
    return callEndpoint<JsonValue>(_context, endpoints::updateUser,
                                   byUsername(*_context.serializers, username),
                                   jsonBody(std::move(userUpdate)));
}

}  // namespace brannoc
