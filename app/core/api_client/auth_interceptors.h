#pragma once

#include "service_client/http/interceptor.h"

#include <memory>

namespace sorvan::app {

class SharedOperation;
class StoredTokens;

// Last in the service client's chain: refreshes an expired access token before a request leaves,
// sharing one refresh among all requests that find it expired, and puts the current token into
// the request's bearer header. A failed refresh does not fail the request.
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
