/*
 * Requests a token by sending a URL-encoded form, built lazily by a BodyWriter that callEndpoint
 * runs.
 */
#include "service_client/api/token_api.h"

#include "service_client/api/encode_query_parameter.h"
#include "service_client/api/endpoint_call.h"

namespace brannoc {

QCoro::Task<TypedResponse<Token>> TokenApi::getTokenApiV2TokenPost(
    std::string grantType, std::optional<std::string> username, std::optional<std::string> password,
    std::optional<std::string> refreshToken) const
{
    // The arguments are moved into the writer, which builds the form only when callEndpoint calls
    // it. If building throws, nothing is sent.
    BodyWriter form = [grantType = std::move(grantType), username = std::move(username),
                       password = std::move(password),
                       refreshToken = std::move(refreshToken)](const Serializers& s) {
        RequestBody::FormFields fields;
        // Each value goes through the same encoding as a query value, then queryValueText turns it
        // into form text.
        auto add = [&](const char* name, const auto& value) {
            fields.emplace_back(QString::fromLatin1(name),
                                queryValueText(encodeQueryParameter(s, value)));
        };
        add("grant_type", grantType);
        if (username) {
            add("username", *username);
        }
        if (password) {
            add("password", *password);
        }
        if (refreshToken) {
            add("refresh_token", *refreshToken);
        }
        // client_id and client_secret are always sent, as empty strings.
        add("client_id", std::string());
        add("client_secret", std::string());
        return RequestBody::form(std::move(fields));
    };
    // endpoints::token is unsecured, so its security metadata holds an empty requirement list.
    // There is no query.
    return callEndpoint<Token>(_context, endpoints::token, {}, std::move(form));
}

}  // namespace brannoc
