/*
 * Declares the user endpoint group, a const holder of one ApiContext. Each method returns a QCoro
 * task yielding a TypedResponse.
 */
#pragma once

#include <string>

#include "service_client/api/endpoint.h"
#include "service_client/model/models.h"

namespace brannoc {

// User accounts, the logged-in user's own included.
class UserApi
{
public:
    // The context is moved in, and only the serializers pointer is kept, so the registry must
    // outlive the group.
    explicit UserApi(ApiContext context) : _context(std::move(context)) {}

    QCoro::Task<TypedResponse<UserReadWithScopes>> getMyUserInfoApiV2UserMeGet() const;
    // Updating oneself still takes a username, which is sent as the query value.
    QCoro::Task<TypedResponse<JsonValue>> updateUserApiV2UserMePatch(UserUpdateMe userUpdateMe,
                                                                     std::string username) const;
    // Pages of at most 500 users.
    QCoro::Task<TypedResponse<List<UserRead>>> getUsersApiV2UsersGet(int64_t offset = 0) const;
    // The user is looked up by username, and the answer includes the user's scopes.
    QCoro::Task<TypedResponse<UserReadWithScopes>> getUserApiV2UserGet(std::string username) const;
    QCoro::Task<TypedResponse<JsonValue>> createUserApiV2UserPost(UserCreate userCreate) const;
    QCoro::Task<TypedResponse<JsonValue>> updateUserApiV2UserPatch(UserUpdate userUpdate,
                                                                   std::string username) const;

private:
    ApiContext _context;
};

}  // namespace brannoc
