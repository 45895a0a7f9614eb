/*
 * The default stages do nothing. Requests and responses pass unchanged, and onError returns no
 * response, so the error goes on.
 */
#include "service_client/http/interceptor.h"

namespace brannoc {

QCoro::Task<> Interceptor::onRequest(RequestOptions&)
{
    co_return;
}

QCoro::Task<> Interceptor::onResponse(HttpResponse&)
{
    co_return;
}

QCoro::Task<std::optional<HttpResponse>> Interceptor::onError(HttpError&)
{
    co_return std::nullopt;
}

}  // namespace brannoc
