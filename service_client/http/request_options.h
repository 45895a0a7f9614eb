#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "service_client/http/headers.h"
#include "service_client/http/query_parameters.h"
#include "service_client/http/request_body.h"

namespace brannoc {

class CancelToken;

// How a response body is handed over: Json decodes a body whose content type
// is JSON and hands any other body over as text; Plain always gives text;
// Bytes leaves the body undecoded.
enum class ResponseType { Json, Plain, Bytes };

// Decides whether a status code is a success; anything refused becomes an
// error of kind bad response. The default accepts 200-299.
using StatusRule = std::function<bool(int statusCode)>;
bool defaultStatusRule(int statusCode);

// Takes the elements of an accepted answer that is a JSON array one by one, as they are parsed;
// see Options::arrayElementReader.
using ArrayElementReader = std::function<void(nlohmann::ordered_json&& element)>;

// Decides whether an address may be requested: the first one and every redirect hop. Empty:
// every http or https address.
using UrlRule = std::function<bool(const QUrl& url)>;

// The least an answer must bring: `bytes` of its body in each `window`, counted from the first
// headers of the request, redirect hops included (a hop does not start it again). The receive
// time-out bounds the gaps between bytes; this ends an answer that never pauses for as long but
// trickles, without cutting one that comes slowly but steadily. Zero members: no floor.
struct SpeedFloor
{
    qint64 bytes = 0;
    std::chrono::milliseconds window{0};

    bool isSet() const { return bytes > 0 && window.count() > 0; }
};

// Settings of a client, shared by all its requests.
struct BaseOptions
{
    static constexpr qint64 kDefaultMaxBodyBytes = qint64(256) * 1024 * 1024;

    QString baseUrl;                              // empty: requests carry absolute addresses
    std::chrono::milliseconds connectTimeout{0};  // 0: no limit
    std::chrono::milliseconds receiveTimeout{0};  // 0: no limit
    SpeedFloor speedFloor;                        // unset: an answer may come as slowly as it likes
    Headers headers;  // sent with every request
    ResponseType responseType = ResponseType::Json;
    StatusRule validateStatus;  // empty: defaultStatusRule
    UrlRule allowUrl;           // empty: every http or https address
    bool followRedirects = true;
    int maxRedirects = 5;
    // Most bytes of one answer's body, a download's file included; a longer body fails the
    // request with an error of kind too large and nothing of it is kept. 0: no limit.
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
};

// Settings of one call; unset members fall back to the client's.
struct Options
{
    QByteArray method = "GET";
    Headers headers;
    QVariantMap extra;  // travels to the interceptors and into the response; never sent
    QByteArray contentType;
    std::optional<ResponseType> responseType;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::optional<SpeedFloor> speedFloor;
    StatusRule validateStatus;
    std::optional<bool> followRedirects;
    std::optional<int> maxRedirects;
    std::optional<qint64> maxBodyBytes;
    std::shared_ptr<CancelToken> cancelToken;
    // When set, an accepted JSON answer that is an array hands its elements to the reader as
    // they are parsed and keeps none of them: the response's data is then an empty array, and a
    // long answer is never held as a whole document. Runs where the body is decoded (a worker
    // thread for a large body). Should the reader throw, the body is decoded whole instead and
    // the data holds all of it.
    ArrayElementReader arrayElementReader;
};

// One request as composed from the client's settings, the call's settings,
// the path, the query and the body. Interceptors receive it and may change it;
// responses and errors carry the final form.
struct RequestOptions
{
    QByteArray method = "GET";
    QString baseUrl;
    QString path;  // relative to baseUrl, or an absolute address
    QueryParameters queryParameters;
    Headers headers;
    QVariantMap extra;
    RequestBody body;
    QByteArray contentType;  // empty: the body's own type
    ResponseType responseType = ResponseType::Json;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    SpeedFloor speedFloor;
    StatusRule validateStatus;
    UrlRule allowUrl;
    bool followRedirects = true;
    int maxRedirects = 5;
    qint64 maxBodyBytes = 0;  // 0: no limit
    std::shared_ptr<CancelToken> cancelToken;
    ArrayElementReader arrayElementReader;

    // baseUrl and path joined (one "/" between them), then the query.
    QUrl uri() const;
    // "POST http://host/api/v2/token": no query, headers or body, so secrets
    // never reach a log line through it.
    QString describe() const;
    bool acceptsStatus(int statusCode) const;
};

// One hop of a followed redirect.
struct RedirectRecord
{
    int statusCode = 0;
    QByteArray method;
    QUrl location;
};

}  // namespace brannoc
