#pragma once

#include "service_client/http/interceptor.h"

#include <memory>

namespace sorvan::app {

class SharedOperation;
class StoredTokens;

// Last in the service client's chain: refreshes an expired access token before a request leaves,
// sharing one refresh among all requests that find it expired, and puts the current token into
// the request's bearer header. A refresh the token endpoint refuses (400, 401, 403) ends the
// session, and the requests go on to their 401. A refresh that got no answer (too slow, stopped,
// unreachable) or another failure of the service keeps the session and the tokens: the requests
// that waited fail with words that say so (an HttpError of the refresh's kind, without a response,
// whose cause is a RequestNotSent), and the next request tries the refresh again. Any other
// failure (no refresh token) lets the request go out with the token it has.
class TokenExpiredInterceptor : public brannoc::Interceptor
{
public:
    explicit TokenExpiredInterceptor(StoredTokens& tokens) : _tokens(tokens) {}
    QCoro::Task<> onRequest(brannoc::RequestOptions& request) override;

    // The refresh in flight, if any (class-wide).
    static bool refreshInFlight();

private:
    StoredTokens& _tokens;
};

// Traces failed requests on the console and passes the error on.
class AuthErrorInterceptor : public brannoc::Interceptor
{
public:
    QCoro::Task<std::optional<brannoc::HttpResponse>> onError(brannoc::HttpError& error) override;
};

}  // namespace sorvan::app
