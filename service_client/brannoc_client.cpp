#include "service_client/brannoc_client.h"

#include "service_client/auth/api_key_auth_interceptor.h"
#include "service_client/auth/basic_auth_interceptor.h"
#include "service_client/auth/bearer_auth_interceptor.h"
#include "service_client/auth/oauth_interceptor.h"

namespace brannoc {

namespace {
// The scheme name the token is stored under. A request's "secure" requirements must carry this
// name for the OAuth interceptor to find the token.
const QString kOAuthScheme = QStringLiteral("OAuth2PasswordBearer");
}

// Builds the client's entry point. The constructor appends one interceptor per kind of
// authentication to the shared HTTP client, and each getter wraps that client and the standard
// serializers in a new endpoint group. The token methods find the OAuth interceptor by searching
// the client's interceptor chain, not through a kept pointer.
BrannocClient::BrannocClient(std::shared_ptr<HttpClient> http)
    : _http(std::move(http)), _serializers(&standardSerializers())
{
    _http->addInterceptor(std::make_shared<OAuthInterceptor>());
    _http->addInterceptor(std::make_shared<BasicAuthInterceptor>());
    _http->addInterceptor(std::make_shared<BearerAuthInterceptor>());
    _http->addInterceptor(std::make_shared<ApiKeyAuthInterceptor>());
}

BrannocClient::~BrannocClient() = default;

DatasetsApi BrannocClient::getDatasetsApi() const
{
    return DatasetsApi(context());
}

FilesApi BrannocClient::getFilesApi() const
{
    return FilesApi(context());
}

SchemaApi BrannocClient::getSchemaApi() const
{
    return SchemaApi(context());
}

ScopeApi BrannocClient::getScopeApi() const
{
    return ScopeApi(context());
}

TokenApi BrannocClient::getTokenApi() const
{
    return TokenApi(context());
}

UserApi BrannocClient::getUserApi() const
{
    return UserApi(context());
}

void BrannocClient::setOAuthToken(const QString& token)
{
    for (const auto& interceptor : _http->interceptors()) {
        // Only the first OAuth interceptor found takes the token. If several clients added theirs
        // to one HTTP client, the others stay without it.
        if (auto oauth = std::dynamic_pointer_cast<OAuthInterceptor>(interceptor)) {
            oauth->tokens().insert(kOAuthScheme, token);
            return;
        }
    }
}

void BrannocClient::clearOAuthToken()
{
    // Every OAuth interceptor, should several clients share one HTTP client.
    for (const auto& interceptor : _http->interceptors()) {
        // There is no early return, so each OAuth interceptor in the chain loses the token.
        if (auto oauth = std::dynamic_pointer_cast<OAuthInterceptor>(interceptor)) {
            oauth->tokens().remove(kOAuthScheme);
        }
    }
}

}  // namespace brannoc
