/*
 * Runs the requests of HttpClient. compose merges the client's settings with a call's into a
 * RequestOptions. run passes the request through the interceptors' request, response and error
 * stages. transport sends it one Exchange per hop and follows redirects itself. answerOf decodes
 * the last answer and applies the status rule. Each hop's address is checked before it is sent,
 * and a redirect strips credentials when it changes origin. Failures at any stage become one
 * HttpError, which the error stages may still turn into a response.
 */
#include "service_client/http/http_client.h"

#include <QCoro/QCoroFuture>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>
#include <vector>

#include "service_client/http/answer_decoding.h"
#include "service_client/http/cancel_token.h"
#include "service_client/http/exchange.h"
#include "service_client/http/failure_words.h"

namespace brannoc {

namespace {

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(a) == effectivePort(b);
}

bool isHttpScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The first hop of a request: its address, method, headers (with the body's type) and body.
Exchange::Hop firstHop(const RequestOptions& request)
{
    Exchange::Hop hop;
    hop.url = request.uri();
    hop.method = request.method.toUpper();
    hop.headers = request.headers;
    hop.body = request.body.encoded();
    // Whether the body is sent follows only whether it is empty, not the method.
    hop.sendBody = !request.body.isEmpty();
    // A Content-Type already among the headers wins; otherwise the call's contentType is used,
    // then the body's default. An empty result adds no field.
    if (!hop.headers.contains("Content-Type")) {
        const QByteArray type =
            request.contentType.isEmpty() ? request.body.defaultContentType() : request.contentType;
        if (!type.isEmpty()) {
            hop.headers.set("Content-Type", type);
        }
    }
    return hop;
}

// Checked before every hop, so a redirect cannot lead where the link could not.
void checkAddress(const RequestOptions& request, const QUrl& url, bool first)
{
    // The address in the message drops its query and user info.
    if (!url.isValid() || !isHttpScheme(url) || url.host().isEmpty()) {
        throw HttpError(HttpErrorKind::Unknown, request,
                        QStringLiteral("Unsupported address: ") +
                            url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    }
    // When allowUrl is unset, any valid http or https address with a host passes. `first` only
    // picks the wording for a link or for a redirect.
    if (request.allowUrl && !request.allowUrl(url)) {
        throw HttpError(HttpErrorKind::Unknown, request,
                        (first ? QStringLiteral("Refusing the address ")
                               : QStringLiteral("Refusing the redirect to ")) +
                            url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    }
}

// Turns `hop` into the next one when `answer` is a redirect to follow; false when it is the
// answer. A redirect past the request's limit fails.
bool followRedirect(const RequestOptions& request, const HopAnswer& answer, Exchange::Hop& hop,
                    std::vector<RedirectRecord>& redirects)
{
    const auto location = answer.headers.value("Location");
    // When following is off, the status is not a redirect status, or Location is missing or empty,
    // this answer is the final one.
    if (!request.followRedirects || !isRedirectStatus(answer.statusCode) || !location ||
        location->isEmpty()) {
        return false;
    }
    // mayRedirect is false once the redirect count reached maxRedirects. For example, maxRedirects
    // 2 lets two hops redirect, and a redirect in the third answer throws.
    if (!hop.mayRedirect) {
        HttpResponse last;
        // Only the ResponseInfo part is filled, so the error carries the status, headers,
        // redirects so far and the address, but no body.
        static_cast<ResponseInfo&>(last) =
            ResponseInfo{request, answer.statusCode, answer.statusMessage, answer.headers,
                         true,    redirects,         request.extra,        answer.url};
        throw HttpError(HttpErrorKind::Unknown, request, QStringLiteral("Redirect limit exceeded"),
                        last);
    }
    // Location is resolved against the current hop's address, so a relative "/next" keeps its
    // scheme, host and port.
    const QUrl next = hop.url.resolved(QUrl::fromEncoded(*location));
    // A 303 always switches to GET, while 301 and 302 switch only a POST; HEAD stays HEAD. In
    // these cases the body and its Content-Type are dropped, while 307 and 308 keep method and
    // body.
    if (answer.statusCode == 303 ||
        ((answer.statusCode == 301 || answer.statusCode == 302) && hop.method == "POST")) {
        if (hop.method != "HEAD") {
            hop.method = "GET";
        }
        hop.body.clear();
        hop.sendBody = false;
        hop.headers.remove("Content-Type");
    }
    if (!sameOrigin(hop.url, next)) {
        // Credentials belong to the origin they were issued for.
        hop.headers.remove("Authorization");
        hop.headers.remove("Proxy-Authorization");
        hop.headers.remove("Cookie");
    }
    // The record holds the method the next hop will use, after any switch to GET.
    redirects.push_back(RedirectRecord{answer.statusCode, hop.method, next});
    hop.url = next;
    return true;
}

}  // namespace

HttpClient::HttpClient(BaseOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _manager(new QNetworkAccessManager(this))
{
    // Redirects are followed here, where the credentials can be dropped.
    _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    // A null interceptor is ignored.
    if (interceptor) {
        _interceptors.push_back(std::move(interceptor));
    }
}

RequestOptions HttpClient::compose(const QString& path, const Options& options,
                                   QueryParameters query, RequestBody body) const
{
    RequestOptions r;
    // An empty method means GET; any other method is upper-cased.
    r.method = options.method.isEmpty() ? QByteArray("GET") : options.method.toUpper();
    r.baseUrl = _options.baseUrl;
    r.path = path;
    r.queryParameters = std::move(query);
    r.headers = _options.headers;
    // A call's header replaces every base field of that name, while base fields of other names
    // stay.
    for (const auto& [name, value] : options.headers.entries()) {
        r.headers.set(name, value);
    }
    r.extra = options.extra;
    r.body = std::move(body);
    r.contentType = options.contentType;
    r.responseType = options.responseType.value_or(_options.responseType);
    r.connectTimeout = options.connectTimeout.value_or(_options.connectTimeout);
    r.receiveTimeout = options.receiveTimeout.value_or(_options.receiveTimeout);
    r.speedFloor = options.speedFloor.value_or(_options.speedFloor);
    r.validateStatus = options.validateStatus ? options.validateStatus : _options.validateStatus;
    // allowUrl is taken only from the client's settings.
    r.allowUrl = _options.allowUrl;
    r.followRedirects = options.followRedirects.value_or(_options.followRedirects);
    r.maxRedirects = options.maxRedirects.value_or(_options.maxRedirects);
    // A negative body limit becomes 0.
    r.maxBodyBytes = std::max<qint64>(0, options.maxBodyBytes.value_or(_options.maxBodyBytes));
    r.cancelToken = options.cancelToken;
    r.arrayElementReader = options.arrayElementReader;
    return r;
}

QCoro::Task<HttpResponse> HttpClient::request(QString path, Options options, QueryParameters query,
                                              RequestBody body)
{
    co_return co_await run(compose(path, options, std::move(query), std::move(body)), nullptr);
}

QCoro::Task<HttpResponse> HttpClient::fetch(RequestOptions request)
{
    co_return co_await run(std::move(request), nullptr);
}

QCoro::Task<HttpResponse> HttpClient::download(QString urlOrPath, QString savePath,
                                               ProgressCallback onReceiveProgress, Options options,
                                               QueryParameters query)
{
    // The shared pointer keeps the target alive while the request runs, and transport and each
    // Exchange get only the raw pointer.
    auto target = std::make_shared<DownloadTarget>();
    target->path = std::move(savePath);
    target->progress = std::move(onReceiveProgress);
    co_return co_await run(compose(urlOrPath, options, std::move(query)), std::move(target));
}

QCoro::Task<HttpResponse> HttpClient::run(RequestOptions request,
                                          std::shared_ptr<DownloadTarget> target)
{
    // A copy, so interceptors added while this request waits do not disturb it.
    const auto chain = _interceptors;
    std::optional<HttpError> error;
    std::optional<HttpResponse> response;

    // An HttpError is kept as it is. Any other std::exception becomes Unknown with its what()
    // text, and anything else becomes Unknown with a fixed text, both keeping the original
    // exception_ptr. Each capture replaces an earlier error.
    auto capture = [&](std::exception_ptr e, const RequestOptions& req) {
        try {
            std::rethrow_exception(e);
        } catch (const HttpError& httpError) {
            error.emplace(httpError);
        } catch (const std::exception& other) {
            error.emplace(HttpErrorKind::Unknown, req, QString::fromUtf8(other.what()),
                          std::nullopt, e);
        } catch (...) {
            error.emplace(HttpErrorKind::Unknown, req, QStringLiteral("unknown failure"),
                          std::nullopt, e);
        }
    };

    try {
        // Request stages run in order and may change the request. The first one that throws stops
        // the rest, and the request is then never sent.
        for (const auto& interceptor : chain) {
            co_await interceptor->onRequest(request);
        }
    } catch (...) {
        capture(std::current_exception(), request);
    }

    if (!error) {
        try {
            response.emplace(co_await transport(request, target.get()));
        } catch (...) {
            capture(std::current_exception(), request);
        }
    }

    // A throwing response stage discards the response, and the error refers to the request options
    // the response carries.
    if (response && !error) {
        try {
            for (const auto& interceptor : chain) {
                co_await interceptor->onResponse(*response);
            }
        } catch (...) {
            capture(std::current_exception(), response->requestOptions);
            response.reset();
        }
    }

    // The first error stage that returns a response ends the request with it. A stage that throws
    // replaces the error, and later stages see the new one. If none resolves it, the last error is
    // thrown.
    if (error) {
        for (const auto& interceptor : chain) {
            std::exception_ptr failure;
            std::optional<HttpResponse> resolved;
            try {
                resolved = co_await interceptor->onError(*error);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // The options are copied before capture, because capture's emplace destroys the
                // error they are read from.
                const RequestOptions req = error->requestOptions();
                capture(failure, req);
                continue;
            }
            if (resolved) {
                co_return std::move(*resolved);
            }
        }
        throw *error;
    }
    co_return std::move(*response);
}

QCoro::Task<HttpResponse> HttpClient::transport(RequestOptions request, DownloadTarget* target)
{
    // A token that is already cancelled fails before any address check or send, with the token's
    // reason as the message.
    if (request.cancelToken && request.cancelToken->isCancelled()) {
        throw HttpError(HttpErrorKind::Cancel, request, request.cancelToken->reason());
    }
    Exchange::Hop hop = firstHop(request);
    // One pace for the whole answer, however many hops it takes.
    AnswerPace pace(request.speedFloor, request.receiveTimeout);
    std::vector<RedirectRecord> redirects;
    HopAnswer answer;
    // Each hop gets a new Exchange sharing one pace. The address check sees `first` only while no
    // redirect has been recorded.
    do {
        checkAddress(request, hop.url, redirects.empty());
        hop.mayRedirect =
            request.followRedirects && static_cast<int>(redirects.size()) < request.maxRedirects;
        Exchange exchange(*_manager, request, hop, target, pace);
        answer = co_await exchange.run();
    } while (followRedirect(request, answer, hop, redirects));
    co_return co_await answerOf(std::move(request), std::move(answer), std::move(redirects));
}

QCoro::Task<HttpResponse> HttpClient::answerOf(RequestOptions request, HopAnswer answer,
                                               std::vector<RedirectRecord> redirects)
{
    HttpResponse response;
    response.requestOptions = request;
    response.statusCode = answer.statusCode;
    response.statusMessage = answer.statusMessage;
    response.headers = answer.headers;
    response.isRedirect = !redirects.empty();
    response.redirects = std::move(redirects);
    response.extra = request.extra;
    response.realUri = answer.url;
    response.body = std::move(answer.body);

    // The status rule runs once, here or while a download streamed.
    const bool accepted = answer.accepted.value_or(request.acceptsStatus(answer.statusCode));
    // The elements of a refused answer stay in its data, for the error's text.
    const ArrayElementReader reader = accepted ? request.arrayElementReader : ArrayElementReader();
    const ResponseType type = request.responseType;
    bool undecodable = false;
    // The lambda captures by reference, which holds because answerOf awaits the worker before
    // going on.
    auto decode = [&response, &undecodable, &reader, type] {
        undecodable = !decodeAnswer(response, type, reader);
    };
    // A large body is decoded on a worker thread: the event loop runs on meanwhile.
    if (response.body.size() >= kDecodeOnWorkerBytes) {
        co_await QtConcurrent::run(decode);
    } else {
        decode();
    }

    // The status rule is checked after decoding, so the error carries the decoded response, and a
    // refused status takes precedence over a cut body or an undecodable one.
    if (!accepted) {
        throw HttpError(HttpErrorKind::BadResponse, request,
                        QStringLiteral("The request returned an invalid status code of %1.")
                            .arg(answer.statusCode),
                        response);
    }
    if (answer.bodyCut) {
        // A rule that accepts an error status gets no body cut short as if it were whole.
        throw HttpError(HttpErrorKind::TooLarge, request,
                        QStringLiteral("The answer with status %1 was too large (more than %2).")
                            .arg(answer.statusCode)
                            .arg(limitText(BodySink::kMaxErrorBody)));
    }
    // Only an accepted answer with a whole body gets this far, and it fails here with its response
    // attached.
    if (undecodable) {
        throw HttpError(HttpErrorKind::Unknown, request,
                        QStringLiteral("The response body is not valid JSON."), response);
    }
    co_return response;
}

}  // namespace brannoc
