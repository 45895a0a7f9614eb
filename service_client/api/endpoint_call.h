#pragma once

// The definition of callEndpoint; included by the endpoint groups' sources
// only, which instantiate it for their result types.

#include "service_client/api/endpoint.h"
#include "service_client/auth/auth_interceptor.h"
#include "service_client/model/json_value.h"
#include "service_client/model/model.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace brannoc {

namespace detail {
QString failureText(std::exception_ptr failure);
QVariantMap securityExtra(bool secured);
}  // namespace detail

template <class Result>
QCoro::Task<TypedResponse<Result>> callEndpoint(ApiContext context, Endpoint endpoint,
                                                QueryParameters query, BodyWriter writeBody)
{
    Options options;
    options.method = endpoint.method;
    options.extra = detail::securityExtra(endpoint.secured);
    const QString path = QString::fromLatin1(endpoint.path);

    RequestBody body;
    if (writeBody) {
        std::exception_ptr failure;
        try {
            body = writeBody(*context.serializers);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Nothing is sent.
            throw HttpError(HttpErrorKind::Unknown, context.http->compose(path, options, query),
                            detail::failureText(failure), std::nullopt, failure);
        }
        options.contentType = body.defaultContentType();
    }

    HttpResponse raw =
        co_await context.http->request(path, options, std::move(query), std::move(body));
    // An empty body gives no data, and so does JSON null where one record is expected; a list
    // or a map answered with null is malformed and fails below like any other.
    constexpr bool collection = detail::IsList<Result>::value || detail::IsMap<Result>::value;
    if (!raw.data || (!collection && raw.data->is_null())) {
        co_return TypedResponse<Result>(raw, std::nullopt);
    }
    std::exception_ptr failure;
    std::optional<Result> value;
    // The document goes with the reading, which drops it once read (on the worker thread for a
    // large one, where freeing it costs the event loop nothing too); a failure keeps it for the
    // error's response.
    auto document = std::move(raw.data);
    auto read = [&value, &failure, &document, serializers = context.serializers] {
        try {
            value.emplace(serializers->template deserialize<Result>(JsonValue::share(document)));
            document.reset();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (raw.body.size() >= kDecodeOnWorkerBytes) {
        co_await QtConcurrent::run(read);
    } else {
        read();
    }
    if (failure) {
        raw.data = std::move(document);
        throw HttpError(HttpErrorKind::Unknown, raw.requestOptions, detail::failureText(failure),
                        raw, failure);
    }
    co_return TypedResponse<Result>(raw, std::move(value));
}

}  // namespace brannoc
