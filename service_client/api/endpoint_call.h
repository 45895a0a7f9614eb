#pragma once

// The definition of callEndpoint; included by the endpoint groups' sources
// only, which instantiate it for their result types.

#include "service_client/api/endpoint.h"
#include "service_client/auth/auth_interceptor.h"
#include "service_client/model/json_value.h"
#include "service_client/model/model.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace brannoc {

namespace detail {
// Lists of records, which an answer hands over element by element.
template <class T>
struct IsStreamableList : std::false_type
{};
template <WireModel M>
struct IsStreamableList<List<M>> : std::true_type
{};

QString failureText(std::exception_ptr failure);
QVariantMap securityExtra(bool secured);
}  // namespace detail

template <class Result>
QCoro::Task<TypedResponse<Result>> callEndpoint(ApiContext context, Endpoint endpoint,
                                                QueryParameters query, BodyWriter writeBody,
                                                std::shared_ptr<CancelToken> cancelToken)
{
    Options options;
    options.method = endpoint.method;
    options.cancelToken = std::move(cancelToken);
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

    // A list of records is read record by record as the answer is parsed, so a long answer is
    // never held as a whole document beside its records.
    std::shared_ptr<Result> elements;
    if constexpr (detail::IsStreamableList<Result>::value) {
        elements = std::make_shared<Result>();
        options.arrayElementReader = [elements, serializers = context.serializers](
                                         nlohmann::ordered_json&& element) {
            using Element = typename Result::value_type;
            elements->push_back(serializers->template deserialize<Element>(JsonValue::share(
                std::make_shared<const nlohmann::ordered_json>(std::move(element)))));
        };
    }

    HttpResponse raw =
        co_await context.http->request(path, options, std::move(query), std::move(body));
    const bool large = raw.body.size() >= kDecodeOnWorkerBytes;
    // A large body read well is freed on a worker thread, where it costs the event loop nothing.
    auto releaseBody = [&raw, large] {
        if (large) {
            QThreadPool::globalInstance()->start([body = std::exchange(raw.body, QByteArray())] {});
        }
    };
    // An empty body gives no data, and so does JSON null where one record is expected; a list
    // or a map answered with null is malformed and fails below like any other.
    constexpr bool collection = detail::IsList<Result>::value || detail::IsMap<Result>::value;
    if (!raw.data || (!collection && raw.data->is_null())) {
        co_return TypedResponse<Result>(raw, std::nullopt);
    }
    if (elements && raw.data->is_array() && raw.data->empty()) {
        // Read as it was parsed (or an empty list).
        releaseBody();
        co_return TypedResponse<Result>(raw, std::move(*elements));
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
    if (large) {
        co_await QtConcurrent::run(read);
    } else {
        read();
    }
    if (failure) {
        raw.data = std::move(document);
        throw HttpError(HttpErrorKind::Unknown, raw.requestOptions, detail::failureText(failure),
                        raw, failure);
    }
    releaseBody();
    co_return TypedResponse<Result>(raw, std::move(value));
}

}  // namespace brannoc
