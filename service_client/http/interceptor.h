#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "service_client/http/http_error.h"
#include "service_client/http/http_response.h"
#include "service_client/http/request_options.h"

namespace brannoc {

// One link of a client's interceptor chain. Each stage runs in list order and
// may await (a token refresh waits inside onRequest). The defaults pass on.
class Interceptor
{
public:
    virtual ~Interceptor() = default;

    // May change the request in place. Throwing rejects it: an HttpError
    // passes as is, anything else becomes one of kind unknown.
    virtual QCoro::Task<> onRequest(RequestOptions& request);
    // May change an accepted response; throwing turns it into an error.
    virtual QCoro::Task<> onResponse(HttpResponse& response);
    // May change the error, or answer with a response in its place (the
    // later interceptors then see no error). Throwing an HttpError replaces it.
    virtual QCoro::Task<std::optional<HttpResponse>> onError(HttpError& error);
};

}  // namespace brannoc
