#include "service_client/http/http_client.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>
#include <vector>

#include "common/amount_text.h"
#include "service_client/http/body_inflater.h"
#include "service_client/http/cancel_token.h"
#include "service_client/model/json_value.h"
#include "service_client/model/model_errors.h"

namespace brannoc {

namespace {

// The body of an answer with an error status is kept only this far (the service's "detail" is
// read from it): past it the reading ends, so a page that never ends costs no more.
constexpr qsizetype kMaxErrorBody = 1 << 20;

// What one event takes out of a reply.
constexpr qint64 kReadPiece = 1 << 20;

// An answer of unknown length grows one buffer by doubling up to this size; beyond it, the pieces
// are kept as they come and joined once at the end, on a worker thread: doubling a buffer of
// 128 MiB copies it in one step of the event loop (100-130 ms).
constexpr qsizetype kGrowInPlace = 16 << 20;

enum class AbortReason {
    None,
    ConnectTimeout,
    ReceiveTimeout,
    TooSlow,
    Cancel,
    FileError,
    TooLarge,
    Undecodable,
    ErrorBodyKept,  // an error body reached kMaxErrorBody: the answer ends there, not a failure
};

// Whether a status is one whose body is only an error's: outside 200-299 and not a redirect
// that is followed. The status rule runs once the answer is over, as it may act on the status.
bool isErrorStatus(int status)
{
    return status < 200 || status > 299;
}

QString limitText(qint64 bytes)
{
    constexpr qint64 MiB = 1024 * 1024;
    if (bytes >= MiB && bytes % MiB == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / MiB);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString amountText(qint64 bytes)
{
    return QString::fromStdString(sorvan::byteCountText(bytes));
}

QString timeText(std::chrono::milliseconds duration)
{
    return QString::fromStdString(sorvan::durationText(duration));
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isJsonMime(const QByteArray& contentType)
{
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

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

Headers replyHeaders(const QNetworkReply* reply)
{
    Headers headers;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        headers.add(name, value);
    }
    return headers;
}

// The body as JSON (discarded when it is not valid JSON). With a reader, the elements of an array
// body go to it as they are parsed and are not kept; should it throw, the body is parsed whole.
nlohmann::ordered_json parseJson(const QByteArray& body, const ArrayElementReader& reader)
{
    using Json = nlohmann::ordered_json;
    if (!reader) {
        return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    }
    struct ReaderFailed
    {};
    bool topIsArray = false;
    const Json::parser_callback_t handOver = [&](int depth, Json::parse_event_t event,
                                                 Json& value) {
        if (depth == 0) {
            topIsArray = topIsArray || event == Json::parse_event_t::array_start;
            return true;
        }
        const bool elementDone = event == Json::parse_event_t::object_end ||
                                 event == Json::parse_event_t::array_end ||
                                 event == Json::parse_event_t::value;
        if (!topIsArray || depth != 1 || !elementDone) {
            return true;
        }
        try {
            reader(std::move(value));
        } catch (...) {
            throw ReaderFailed{};
        }
        return false;
    };
    try {
        return Json::parse(body.constBegin(), body.constEnd(), handOver, false);
    } catch (const ReaderFailed&) {
        return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    }
}

// Stops an inflater and waits until it is done with its sink.
QCoro::Task<void> settle(std::shared_ptr<BodyInflater> inflater)
{
    if (inflater) {
        inflater->cancel();
        co_await inflater->stopped();
    }
}

struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const
    {
        if (reply) {
            reply->deleteLater();
        }
    }
};

}  // namespace

struct HttpClient::DownloadTarget
{
    QString path;
    ProgressCallback progress;
};

struct HttpClient::Exchange
{
    int statusCode = 0;
    QString statusMessage;
    Headers headers;
    QByteArray body;
    QUrl url;
    // Decided while streaming a download, so the status rule runs only once.
    std::optional<bool> accepted;
    bool bodyCut = false;  // an error body cut at kMaxErrorBody
};

// How fast the answer of one request comes, over all its hops: the windows of its speed floor,
// the first begun by the first headers.
struct HttpClient::Pace
{
    SpeedFloor floor;
    bool started = false;
    QDeadlineTimer windowEnd;
    qint64 bytes = 0;  // of the answer's body, a redirect's own body not counted
    qint64 atWindowStart = 0;
    bool heardInWindow = false;  // headers or bytes came since the window began
    // When a window fell short: what it brought and what had come in all (the abort is queued,
    // so more may come before it runs).
    qint64 failedWindowBytes = 0;
    qint64 failedTotalBytes = 0;
};

HttpClient::HttpClient(BaseOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _manager(new QNetworkAccessManager(this))
{
    // Redirects are followed here, where the credentials can be dropped.
    _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    if (interceptor) {
        _interceptors.push_back(std::move(interceptor));
    }
}

RequestOptions HttpClient::compose(const QString& path, const Options& options,
                                   QueryParameters query, RequestBody body) const
{
    RequestOptions r;
    r.method = options.method.isEmpty() ? QByteArray("GET") : options.method.toUpper();
    r.baseUrl = _options.baseUrl;
    r.path = path;
    r.queryParameters = std::move(query);
    r.headers = _options.headers;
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
    r.allowUrl = _options.allowUrl;
    r.followRedirects = options.followRedirects.value_or(_options.followRedirects);
    r.maxRedirects = options.maxRedirects.value_or(_options.maxRedirects);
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
    if (request.cancelToken && request.cancelToken->isCancelled()) {
        throw HttpError(HttpErrorKind::Cancel, request, request.cancelToken->reason());
    }

    QUrl url = request.uri();
    QByteArray method = request.method.toUpper();
    Headers headers = request.headers;
    QByteArray body = request.body.encoded();
    bool sendBody = !request.body.isEmpty();
    if (!headers.contains("Content-Type")) {
        const QByteArray type =
            request.contentType.isEmpty() ? request.body.defaultContentType() : request.contentType;
        if (!type.isEmpty()) {
            headers.set("Content-Type", type);
        }
    }

    // One floor for the whole answer, however many hops it takes.
    auto pace = std::make_shared<Pace>();
    pace->floor = request.speedFloor;
    std::vector<RedirectRecord> redirects;
    Exchange ex;
    for (;;) {
        if (!url.isValid() || !isHttpScheme(url) || url.host().isEmpty()) {
            throw HttpError(HttpErrorKind::Unknown, request,
                            QStringLiteral("Unsupported address: ") +
                                url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        }
        if (request.allowUrl && !request.allowUrl(url)) {
            // Checked before every hop, so a redirect cannot lead where the link could not.
            throw HttpError(HttpErrorKind::Unknown, request,
                            (redirects.empty() ? QStringLiteral("Refusing the address ")
                                               : QStringLiteral("Refusing the redirect to ")) +
                                url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        }
        const bool mayRedirect =
            request.followRedirects && static_cast<int>(redirects.size()) < request.maxRedirects;
        ex = co_await exchange(request, url, method, headers, body, sendBody, target, mayRedirect,
                               pace);

        const auto location = ex.headers.value("Location");
        if (!request.followRedirects || !isRedirectStatus(ex.statusCode) || !location ||
            location->isEmpty()) {
            break;
        }
        if (!mayRedirect) {
            HttpResponse last;
            static_cast<ResponseInfo&>(last) =
                ResponseInfo{request, ex.statusCode, ex.statusMessage, ex.headers,
                             true,    redirects,     request.extra,    ex.url};
            throw HttpError(HttpErrorKind::Unknown, request,
                            QStringLiteral("Redirect limit exceeded"), last);
        }
        const QUrl next = url.resolved(QUrl::fromEncoded(*location));
        if (ex.statusCode == 303 ||
            ((ex.statusCode == 301 || ex.statusCode == 302) && method == "POST")) {
            if (method != "HEAD") {
                method = "GET";
            }
            body.clear();
            sendBody = false;
            headers.remove("Content-Type");
        }
        if (!sameOrigin(url, next)) {
            // Credentials belong to the origin they were issued for.
            headers.remove("Authorization");
            headers.remove("Proxy-Authorization");
            headers.remove("Cookie");
        }
        redirects.push_back(RedirectRecord{ex.statusCode, method, next});
        url = next;
    }

    HttpResponse response;
    response.requestOptions = request;
    response.statusCode = ex.statusCode;
    response.statusMessage = ex.statusMessage;
    response.headers = ex.headers;
    response.isRedirect = !redirects.empty();
    response.redirects = std::move(redirects);
    response.extra = request.extra;
    response.realUri = ex.url;
    response.body = std::move(ex.body);

    const bool accepted = ex.accepted.value_or(request.acceptsStatus(ex.statusCode));
    bool undecodable = false;
    // The elements of a refused answer stay in its data, for the error's text.
    const ArrayElementReader reader = accepted ? request.arrayElementReader : ArrayElementReader();
    auto decode = [&response, &request, &ex, &undecodable, &reader] {
        if (!response.body.isEmpty() && request.responseType != ResponseType::Bytes) {
            const QByteArray contentType = ex.headers.value("Content-Type").value_or(QByteArray());
            if (request.responseType == ResponseType::Json && isJsonMime(contentType)) {
                // A body nested far too deep would overflow the stack in the parser; one with a
                // NUL byte would pass up to it.
                bool refused = false;
                try {
                    JsonValue::checkBeforeParsing(
                        std::string_view(response.body.constData(), size_t(response.body.size())));
                } catch (const JsonParseError&) {
                    refused = true;
                }
                auto parsed =
                    refused ? nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded)
                            : parseJson(response.body, reader);
                if (parsed.is_discarded()) {
                    undecodable = true;
                } else {
                    response.data = std::make_shared<const nlohmann::ordered_json>(std::move(parsed));
                }
            }
            if (!response.data) {
                // Text as received (invalid UTF-8 replaced), so nothing is lost.
                response.data = std::make_shared<const nlohmann::ordered_json>(
                    QString::fromUtf8(response.body).toStdString());
            }
        }
    };
    // A large body is decoded on a worker thread: the event loop runs on meanwhile.
    if (response.body.size() >= kDecodeOnWorkerBytes) {
        co_await QtConcurrent::run(decode);
    } else {
        decode();
    }

    if (!accepted) {
        throw HttpError(
            HttpErrorKind::BadResponse, request,
            QStringLiteral("The request returned an invalid status code of %1.").arg(ex.statusCode),
            response);
    }
    if (ex.bodyCut) {
        // A rule that accepts an error status gets no body cut short as if it were whole.
        throw HttpError(HttpErrorKind::TooLarge, request,
                        QStringLiteral("The answer with status %1 was too large (more than %2).")
                            .arg(ex.statusCode)
                            .arg(limitText(kMaxErrorBody)));
    }
    if (undecodable) {
        throw HttpError(HttpErrorKind::Unknown, request,
                        QStringLiteral("The response body is not valid JSON."), response);
    }
    co_return response;
}

QCoro::Task<HttpClient::Exchange> HttpClient::exchange(const RequestOptions& request, QUrl url,
                                                       QByteArray method, Headers headers,
                                                       QByteArray body, bool sendBody,
                                                       DownloadTarget* target, bool mayRedirect,
                                                       std::shared_ptr<Pace> pace)
{
    QNetworkRequest qreq(url);
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    qreq.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qreq.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    qreq.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    qreq.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!headers.contains("Accept-Encoding")) {
        // Asked for here, Qt hands the bytes over as they came: it would inflate them on this
        // thread as they arrive, past any limit. Object stores send files as they were stored.
        headers.set("Accept-Encoding", target ? QByteArray("identity") : QByteArray("gzip"));
    }
    {
        // Qt keeps one value per name; repeated fields are joined as HTTP allows.
        std::vector<QByteArray> done;
        for (const auto& [name, value] : headers.entries()) {
            const QByteArray lower = name.toLower();
            if (std::find(done.begin(), done.end(), lower) != done.end()) {
                continue;
            }
            done.push_back(lower);
            qreq.setRawHeader(name, headers.values(name).join(", "));
        }
    }

    std::unique_ptr<QNetworkReply, ReplyDeleter> owner(
        sendBody ? _manager->sendCustomRequest(qreq, method, body)
                 : _manager->sendCustomRequest(qreq, method, static_cast<QIODevice*>(nullptr)));
    QNetworkReply* reply = owner.get();
    // Holds back the HTTP thread while a piece waits to be taken. Qt passes the size on only to a
    // request already started: one without a body starts at once, one with a body (the dataset
    // search) on the next turn of the event loop, so the size is given again then. Without it
    // Qt's HTTP thread takes in such an answer as fast as the peer sends it, without end.
    reply->setReadBufferSize(kReadPiece);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadPiece); }, Qt::QueuedConnection);

    struct State
    {
        AbortReason abort = AbortReason::None;
        QStringList sslErrors;
        // Buffer: the body in memory against the size limit; ErrorBody: the body of an error
        // status or a refused download, in memory up to kMaxErrorBody; File: a download's file.
        enum class Mode { Undecided, Buffer, ErrorBody, File } mode = Mode::Undecided;
        std::optional<bool> accepted;
        std::unique_ptr<QFile> file;
        QString fileError;
        int fileErrno = 0;  // the system's reason of fileError, when it gave one
        QByteArray buffer;
        std::vector<QByteArray> pieces;  // what came after `buffer` outgrew kGrowInPlace
        qsizetype piecesSize = 0;
        qint64 counted = 0;   // body bytes held against the size limit, as they came
        qint64 received = 0;  // body bytes taken out of the reply, as they came
        qint64 arrived = 0;   // body bytes Qt received, as it reported them
        bool connected = false;    // the request went out
        bool headersCame = false;  // the status and headers of the answer
        bool redirecting = false;  // the answer is a redirect that is followed
        bool leftUnread = false;  // an abort stopped the reading with a part not taken
        bool codingKnown = false;
        // A compressed body is inflated on a worker thread: into its pieces, a download's file,
        // or a refused download's error body.
        std::shared_ptr<BodyInflater> inflater;
        std::shared_ptr<QByteArray> inflatedErrorBody = std::make_shared<QByteArray>();
        std::shared_ptr<QString> sinkError = std::make_shared<QString>();
        std::shared_ptr<int> sinkErrno = std::make_shared<int>(0);
        QString decodeError;

        // What the inflater's outcome makes of the request (None: nothing), with the error's
        // text put where the request's end looks for it.
        AbortReason inflaterFailure()
        {
            switch (inflater->outcome()) {
                case BodyInflater::Outcome::TooLarge:
                    return AbortReason::TooLarge;
                case BodyInflater::Outcome::Damaged:
                case BodyInflater::Outcome::Cut:
                    if (mode == Mode::ErrorBody) {
                        // An error keeps what could be read of its body.
                        return AbortReason::None;
                    }
                    decodeError = inflater->errorText();
                    return AbortReason::Undecodable;
                case BodyInflater::Outcome::SinkFailed:
                    if (mode == Mode::ErrorBody) {
                        return AbortReason::ErrorBodyKept;
                    }
                    if (mode != Mode::File) {
                        return AbortReason::None;
                    }
                    fileError = *sinkError;
                    fileErrno = *sinkErrno;
                    return AbortReason::FileError;
                case BodyInflater::Outcome::Cancelled:
                    return AbortReason::Cancel;
                case BodyInflater::Outcome::Running:
                case BodyInflater::Outcome::Done:
                    break;
            }
            return AbortReason::None;
        }
    };
    auto st = std::make_shared<State>();

    auto abortWith = [reply, st](AbortReason why) {
        if (st->abort != AbortReason::None) {
            return;
        }
        st->abort = why;
        // Queued: the reply must not finish inside one of its own signals' callers.
        QMetaObject::invokeMethod(
            reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    };

    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    auto* receiveTimer = new QTimer(reply);
    receiveTimer->setSingleShot(true);
    const auto receiveTimeout = request.receiveTimeout;
    QObject::connect(connectTimer, &QTimer::timeout, reply,
                     [abortWith] { abortWith(AbortReason::ConnectTimeout); });
    QObject::connect(receiveTimer, &QTimer::timeout, reply,
                     [abortWith] { abortWith(AbortReason::ReceiveTimeout); });
    if (request.connectTimeout.count() > 0) {
        connectTimer->start(request.connectTimeout);
    }
    // At the end of each window of the floor: what it brought.
    auto* floorTimer = new QTimer(reply);
    floorTimer->setSingleShot(true);
    floorTimer->setTimerType(Qt::PreciseTimer);
    auto armFloor = [pace, floorTimer] {
        if (pace->started) {
            floorTimer->start(std::max<qint64>(0, pace->windowEnd.remainingTime()));
        }
    };
    auto beginWindow = [pace, armFloor] {
        pace->windowEnd = QDeadlineTimer(pace->floor.window, Qt::PreciseTimer);
        pace->atWindowStart = pace->bytes;
        pace->heardInWindow = false;
        armFloor();
    };
    QObject::connect(floorTimer, &QTimer::timeout, reply,
                     [pace, abortWith, beginWindow, receiveTimeout] {
                         const qint64 came = pace->bytes - pace->atWindowStart;
                         if (came >= pace->floor.bytes) {
                             beginWindow();
                         } else if (!pace->heardInWindow && receiveTimeout.count() > 0 &&
                                    receiveTimeout <= pace->floor.window) {
                             // Nothing at all came in the window, so the gap between bytes is
                             // up as well: the answer stopped, it did not crawl.
                             abortWith(AbortReason::ReceiveTimeout);
                         } else {
                             pace->failedWindowBytes = came;
                             pace->failedTotalBytes = pace->bytes;
                             abortWith(AbortReason::TooSlow);
                         }
                     });
    // A later hop: the window that began at the first headers runs on.
    armFloor();

    auto connected = [connectTimer, receiveTimer, receiveTimeout](bool startReceive) {
        connectTimer->stop();
        if (startReceive && receiveTimeout.count() > 0 && !receiveTimer->isActive()) {
            receiveTimer->start(receiveTimeout);
        }
    };
    auto activity = [connected, receiveTimer, receiveTimeout, pace] {
        connected(true);
        pace->heardInWindow = true;
        if (receiveTimeout.count() > 0) {
            receiveTimer->start(receiveTimeout);
        }
    };

    const qint64 limit = request.maxBodyBytes;
    // The limit holds for a body that is kept: an answer collected in memory, or a download's
    // file. An error body is cut at kMaxErrorBody instead.
    auto limited = [st, limit] {
        return limit > 0 && (st->mode == State::Mode::Buffer || st->mode == State::Mode::File);
    };
    auto tooLarge = [st, abortWith] {
        // Nothing of it is kept.
        st->buffer = QByteArray();
        st->pieces.clear();
        st->piecesSize = 0;
        if (st->inflater) {
            st->inflater->cancel();
        }
        abortWith(AbortReason::TooLarge);
    };

    // Where the body goes is decided once the status is known.
    auto decide = [reply, st, target, mayRedirect, &request, abortWith, limited, limit,
                   tooLarge] {
        auto refuseAnnouncedLength = [&] {
            // An announced length past the limit fails before a byte is kept.
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            const bool encoded = contentCodingOf(reply->rawHeader("Content-Encoding")) !=
                                 ContentCoding::Identity;
            if (limited() && announced.isValid() && announced.toLongLong() > limit) {
                tooLarge();
            } else if (!target && !encoded && announced.isValid() && announced.toLongLong() > 0 &&
                       (limit <= 0 || announced.toLongLong() <= limit)) {
                st->buffer.reserve(qsizetype(announced.toLongLong()));
            }
        };
        if (st->mode != State::Mode::Undecided) {
            return;
        }
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttr.isValid()) {
            return;
        }
        const int status = statusAttr.toInt();
        const bool redirecting =
            mayRedirect && isRedirectStatus(status) && !reply->rawHeader("Location").isEmpty();
        st->redirecting = redirecting;
        if (!target && !redirecting && isErrorStatus(status)) {
            st->mode = State::Mode::ErrorBody;
            return;
        }
        if (!target || redirecting) {
            st->mode = State::Mode::Buffer;
            refuseAnnouncedLength();
            return;
        }
        st->accepted = request.acceptsStatus(status);
        if (!*st->accepted) {
            st->mode = State::Mode::ErrorBody;
            return;
        }
        st->file = std::make_unique<QFile>(target->path);
        // Unbuffered, so that a write the disk refuses fails where it is made, with its reason.
        errno = 0;
        if (!st->file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            st->fileErrno = errno;
            st->fileError = st->file->errorString();
            st->file.reset();
            st->mode = State::Mode::Buffer;
            abortWith(AbortReason::FileError);
            return;
        }
        st->mode = State::Mode::File;
        refuseAnnouncedLength();
    };

    // Takes at most one piece out of the reply; whether more is waiting. Qt hands over whatever
    // piled up while the thread was busy in one signal (tens of MB of a long answer), so a
    // piece bounds what one event copies and first touches.
    auto drain = [reply, st, target, limited, limit, tooLarge, abortWith]() -> bool {
        const qint64 available = reply->bytesAvailable();
        if (st->abort != AbortReason::None) {
            st->leftUnread = st->leftUnread || available > 0;
            return false;
        }
        if (available <= 0 || !st->codingKnown) {
            return false;
        }
        if (st->inflater && !st->inflater->wantsMore()) {
            return false;  // taken up again once the inflater has caught up
        }
        const qint64 want = std::min(available, kReadPiece);
        qint64 got = 0;
        const qsizetype at = st->buffer.size();
        if (st->inflater) {
            QByteArray piece = reply->read(want);
            got = piece.size();
            st->inflater->push(std::move(piece));
        } else if (st->mode == State::Mode::ErrorBody) {
            const QByteArray piece = reply->read(want);
            got = piece.size();
            const qsizetype room = kMaxErrorBody - st->buffer.size();
            st->buffer += piece.left(room);
            if (piece.size() > room) {
                abortWith(AbortReason::ErrorBodyKept);
            }
        } else if (!target && (st->buffer.capacity() >= at + want || !st->pieces.empty() ||
                               at + want > kGrowInPlace)) {
            if (st->buffer.capacity() >= at + want && st->pieces.empty()) {
                // Room reserved (the announced length): read in place.
                st->buffer.resize(at + want);
                got = std::max<qint64>(0, reply->read(st->buffer.data() + at, want));
                st->buffer.resize(at + got);
            } else {
                QByteArray piece = reply->read(want);
                got = piece.size();
                st->piecesSize += piece.size();
                st->pieces.push_back(std::move(piece));
            }
        } else if (!target) {
            // Grows by doubling, so a long answer is copied a few times, not once per piece.
            st->buffer.reserve(std::max(at + want, 2 * st->buffer.capacity()));
            st->buffer.resize(at + want);
            got = std::max<qint64>(0, reply->read(st->buffer.data() + at, want));
            st->buffer.resize(at + got);
        } else {
            const QByteArray piece = reply->read(want);
            got = piece.size();
            if (st->file) {
                errno = 0;
                if (st->file->write(piece) != piece.size()) {
                    st->fileErrno = errno;
                    st->fileError = st->file->errorString();
                    abortWith(AbortReason::FileError);
                }
            }
        }
        st->received += got;
        if (limited()) {
            st->counted += got;
            if (st->counted > limit) {
                tooLarge();
                return false;
            }
        }
        return got > 0 && reply->bytesAvailable() > 0 && st->abort == AbortReason::None;
    };
    // What remains after a piece is taken on the next turn of the event loop.
    auto* drainTimer = new QTimer(reply);
    drainTimer->setSingleShot(true);
    drainTimer->setInterval(0);
    QObject::connect(drainTimer, &QTimer::timeout, reply, [drain, drainTimer] {
        if (drain()) {
            drainTimer->start();
        }
    });
    auto pump = [drain, drainTimer] {
        if (!drainTimer->isActive() && drain()) {
            drainTimer->start();
        }
    };

    // Once the body's place is decided: how it is encoded. A compressed body goes to an
    // inflater whose limit counts the inflated bytes (the compressed ones count as they come).
    auto setUpDecoding = [reply, st, target, limited, limit, abortWith, activity, pump,
                          tooLarge] {
        if (st->codingKnown || st->mode == State::Mode::Undecided) {
            return;
        }
        st->codingKnown = true;
        const QByteArray field = reply->rawHeader("Content-Encoding");
        const std::optional<ContentCoding> coding = contentCodingOf(field);
        if (!coding) {
            st->decodeError =
                QStringLiteral("The answer is encoded as \"%1\", which cannot be read here.")
                    .arg(QString::fromLatin1(field.left(100)));
            abortWith(AbortReason::Undecodable);
            return;
        }
        if (*coding == ContentCoding::Identity || st->abort != AbortReason::None) {
            return;
        }
        BodyInflater::Sink sink;
        if (st->mode == State::Mode::File) {
            // Written on the worker; the file is closed only once the inflater stopped.
            sink = [file = st->file.get(), error = st->sinkError,
                    code = st->sinkErrno](QByteArray&& piece) {
                errno = 0;
                if (file->write(piece) == piece.size()) {
                    return true;
                }
                *code = errno;
                *error = file->errorString();
                return false;
            };
        } else if (st->mode == State::Mode::ErrorBody) {
            // False once a piece did not fit: the answer ends there.
            sink = [kept = st->inflatedErrorBody](QByteArray&& piece) {
                const qsizetype room = kMaxErrorBody - kept->size();
                kept->append(piece.left(room));
                return piece.size() <= room;
            };
        }
        st->inflater = BodyInflater::create(*coding, limited() ? limit : 0, std::move(sink));
        QObject::connect(
            st->inflater.get(), &BodyInflater::progressed, reply,
            [st, abortWith, activity, pump, tooLarge] {
                if (st->inflater->outcome() == BodyInflater::Outcome::Running) {
                    // Room again: what the reply holds back counts as received.
                    activity();
                    pump();
                    return;
                }
                switch (const AbortReason why = st->inflaterFailure()) {
                    case AbortReason::TooLarge:
                        tooLarge();
                        break;
                    case AbortReason::None:
                    case AbortReason::Cancel:
                        break;
                    default:
                        abortWith(why);
                        break;
                }
            });
    };

    // Once the status and headers are known: the floor's first window begins with them.
    auto headersKnown = [reply, st, pace, beginWindow] {
        if (st->headersCame ||
            !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            return;
        }
        st->headersCame = true;
        st->connected = true;
        if (pace->floor.isSet() && !pace->started) {
            pace->started = true;
            beginWindow();
        }
    };
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [st, connected] {
        st->connected = true;
        connected(true);
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [st, connected] {
        st->connected = true;
        connected(false);
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [st, connected](qint64 sent, qint64) {
                         if (sent > 0) {
                             st->connected = true;
                             connected(false);
                         }
                     });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [activity, decide, setUpDecoding, headersKnown] {
                         activity();
                         decide();
                         setUpDecoding();
                         headersKnown();
                     });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [activity, decide, setUpDecoding, headersKnown, pump] {
                         activity();
                         decide();
                         setUpDecoding();
                         headersKnown();
                         pump();
                     });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [activity, st, pace, target, limited, limit, tooLarge, headersKnown](
                         qint64 received, qint64 total) {
                         headersKnown();
                         if (received > st->arrived) {
                             if (st->mode != State::Mode::Undecided && !st->redirecting) {
                                 pace->bytes += received - st->arrived;
                             }
                             st->arrived = received;
                         }
                         activity();
                         // Counted where Qt receives, in case it holds the bytes back from us.
                         if (limited() && received > limit && st->abort == AbortReason::None) {
                             tooLarge();
                         }
                         if (target && target->progress && st->mode == State::Mode::File) {
                             target->progress(received, total);
                         }
                     });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [st](const QList<QSslError>& errors) {
        // Never ignored: the handshake fails and the request with it.
        for (const auto& e : errors) {
            st->sslErrors.append(e.errorString());
        }
    });
    if (request.cancelToken) {
        QObject::connect(request.cancelToken.get(), &CancelToken::cancelled, reply,
                         [abortWith] { abortWith(AbortReason::Cancel); });
    }

    co_await reply;

    connectTimer->stop();
    receiveTimer->stop();
    floorTimer->stop();
    const QNetworkReply::NetworkError netError = reply->error();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);

    auto tooLargeError = [&request, limit] {
        return HttpError(
            HttpErrorKind::TooLarge, request,
            QStringLiteral("The answer was too large (more than %1).").arg(limitText(limit)));
    };
    auto removePartialFile = [st] {
        if (st->file) {
            st->file->close();
            st->file->remove();
            st->file.reset();
        }
    };

    auto abortError = [&request, &st, &pace, target, tooLargeError, reply,
                       &statusAttr]() -> HttpError {
        auto noWholeAnswer = [&st](HttpError error) {
            error.setConnectionMade(st->connected);
            return error;
        };
        switch (st->abort) {
            case AbortReason::TooLarge:
                return tooLargeError();
            case AbortReason::ConnectTimeout:
                return HttpError(HttpErrorKind::ConnectionTimeout, request,
                                 QStringLiteral("No connection within %1.")
                                     .arg(timeText(request.connectTimeout)));
            case AbortReason::ReceiveTimeout: {
                const QString gap = timeText(request.receiveTimeout);
                QString text;
                if (!st->headersCame) {
                    text = QStringLiteral("No answer came within %1.").arg(gap);
                } else if (st->arrived == 0) {
                    text = QStringLiteral(
                               "The answer stopped coming (nothing for %1 after its headers).")
                               .arg(gap);
                } else {
                    text =
                        QStringLiteral("The answer stopped coming (nothing more for %1 after %2).")
                            .arg(gap, amountText(st->arrived));
                }
                return noWholeAnswer(HttpError(HttpErrorKind::ReceiveTimeout, request, text));
            }
            case AbortReason::TooSlow: {
                QString amount = amountText(pace->failedWindowBytes) + QStringLiteral(" in ") +
                                 timeText(pace->floor.window);
                if (pace->failedTotalBytes != pace->failedWindowBytes) {
                    amount += QStringLiteral(", %1 in all").arg(amountText(pace->failedTotalBytes));
                }
                return noWholeAnswer(
                    HttpError(HttpErrorKind::TooSlow, request,
                              QStringLiteral("The answer came too slowly (%1).").arg(amount)));
            }
            case AbortReason::Undecodable: {
                // The answer came, but cannot be read: its status and headers go with the error.
                HttpResponse answer;
                static_cast<ResponseInfo&>(answer) = ResponseInfo{
                    request,
                    statusAttr.toInt(),
                    QString::fromUtf8(
                        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()),
                    replyHeaders(reply),
                    false,
                    {},
                    request.extra,
                    reply->url()};
                return HttpError(HttpErrorKind::Unknown, request, st->decodeError, answer);
            }
            case AbortReason::Cancel:
            case AbortReason::None:
            case AbortReason::ErrorBodyKept:
                break;
            case AbortReason::FileError: {
                const QString text = QStringLiteral("Cannot write %1: %2")
                                         .arg(target ? target->path : QString(), st->fileError);
                // The system's reason as the cause, for a caller that tells a full disk from a
                // refused folder.
                std::exception_ptr cause;
                if (st->fileErrno != 0) {
                    cause = std::make_exception_ptr(
                        std::system_error(std::error_code(st->fileErrno, std::generic_category()),
                                          text.toStdString()));
                }
                return HttpError(HttpErrorKind::Unknown, request, text, std::nullopt, cause);
            }
        }
        return HttpError(HttpErrorKind::Cancel, request,
                         request.cancelToken ? request.cancelToken->reason() : QString());
    };

    // Codes below 200 are transport failures; above, Qt maps an HTTP status
    // that we read ourselves.
    // An error body cut where it is kept ends the answer as if it had ended there.
    const bool errorBodyKept = st->abort == AbortReason::ErrorBodyKept;
    const bool transportFailure =
        !errorBodyKept && netError != QNetworkReply::NoError && netError < 200;
    // The abort is queued: a body may have ended before it ran.
    const bool abortFails =
        st->abort == AbortReason::TooLarge || st->abort == AbortReason::Undecodable ||
        (st->abort != AbortReason::None && !errorBodyKept && netError != QNetworkReply::NoError);
    if (abortFails || transportFailure || !statusAttr.isValid()) {
        // The inflater may still write the file that is removed next.
        co_await settle(st->inflater);
    }
    if (abortFails) {
        removePartialFile();
        throw abortError();
    }

    if (transportFailure || !statusAttr.isValid()) {
        removePartialFile();
        if (netError == QNetworkReply::SslHandshakeFailedError || !st->sslErrors.isEmpty()) {
            QString text = reply->errorString();
            if (!st->sslErrors.isEmpty()) {
                text += QStringLiteral(" (") + st->sslErrors.join(QStringLiteral("; ")) +
                        QLatin1Char(')');
            }
            throw HttpError(HttpErrorKind::BadCertificate, request, text);
        }
        if (netError == QNetworkReply::OperationCanceledError) {
            throw HttpError(HttpErrorKind::Cancel, request, reply->errorString());
        }
        if (netError == QNetworkReply::TimeoutError && !st->connected) {
            throw HttpError(HttpErrorKind::ConnectionTimeout, request, reply->errorString());
        }
        QString text = netError == QNetworkReply::NoError
                           ? QStringLiteral("The answer carries no HTTP status.")
                           : reply->errorString();
        if (netError == QNetworkReply::RemoteHostClosedError && st->connected) {
            // The service was reached: the words say what became of its answer.
            text = st->headersCame ? QStringLiteral("The connection closed after %1 of the answer.")
                                         .arg(amountText(st->arrived))
                                   : QStringLiteral("The connection closed before an answer came.");
        }
        HttpError failure(
            transportFailure ? HttpErrorKind::ConnectionError : HttpErrorKind::Unknown, request,
            text);
        failure.setConnectionMade(st->connected);
        throw failure;
    }

    decide();
    setUpDecoding();
    Exchange ex;
    ex.statusCode = statusAttr.toInt();
    ex.statusMessage = QString::fromUtf8(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    ex.headers = replyHeaders(reply);
    ex.url = reply->url();
    ex.accepted = st->accepted;
    // A body may have ended with much of it still in the reply: the rest is taken a piece per
    // turn of the event loop, or as fast as the inflater takes it.
    drainTimer->stop();
    const QPointer<QNetworkReply> alive(reply);
    for (;;) {
        if (drain()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        } else if (st->inflater && st->abort == AbortReason::None &&
                   st->inflater->outcome() == BodyInflater::Outcome::Running &&
                   reply->bytesAvailable() > 0) {
            // Held back until the inflater has room; the bound only guards a missed signal.
            co_await qCoro(st->inflater.get(), &BodyInflater::progressed,
                           std::chrono::milliseconds(50));
        } else {
            break;
        }
        if (!alive) {
            owner.release();
            co_await settle(st->inflater);
            removePartialFile();
            throw HttpError(HttpErrorKind::Cancel, request,
                            QStringLiteral("The request was dropped."));
        }
    }
    if (st->inflater && st->abort == AbortReason::None) {
        st->inflater->finish();
        co_await st->inflater->stopped();
        if (const AbortReason why = st->inflaterFailure(); why != AbortReason::None) {
            st->abort = why;
        }
    } else {
        co_await settle(st->inflater);
    }
    // An abort that ran out the body, or one that left part of it unread, fails the request.
    if (st->abort == AbortReason::TooLarge || st->abort == AbortReason::FileError ||
        st->abort == AbortReason::Undecodable ||
        (st->abort != AbortReason::None && st->abort != AbortReason::ErrorBodyKept &&
         (st->leftUnread || st->inflater))) {
        removePartialFile();
        throw abortError();
    }
    ex.bodyCut = st->abort == AbortReason::ErrorBodyKept;
    if (st->inflater) {
        if (st->mode == State::Mode::ErrorBody) {
            st->buffer = *st->inflatedErrorBody;
        } else if (!target) {
            st->piecesSize = st->inflater->collectedBytes();
            st->pieces = st->inflater->takePieces();
        }
    }
    if (target) {
        if (st->file) {
            st->file->close();
            // A peer that closes early can look like a finished answer; the announced length
            // (of the body as sent) tells the two apart.
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (announced.isValid() && announced.toLongLong() != st->received) {
                st->file->remove();
                st->file.reset();
                HttpError cut(HttpErrorKind::ConnectionError, request,
                              QStringLiteral("The connection closed after %1 of %2 bytes.")
                                  .arg(st->received)
                                  .arg(announced.toLongLong()));
                cut.setConnectionMade(true);
                throw cut;
            }
        }
        ex.body = st->buffer;
    } else if (st->pieces.empty()) {
        ex.body = std::move(st->buffer);
        st->buffer = QByteArray();
    } else if (st->buffer.isEmpty() && st->pieces.size() == 1) {
        ex.body = std::move(st->pieces.front());
        st->pieces.clear();
    } else {
        auto join = [head = std::exchange(st->buffer, QByteArray()),
                     pieces = std::exchange(st->pieces, {}), size = st->piecesSize]() mutable {
            QByteArray whole = std::move(head);
            whole.reserve(whole.size() + size);
            for (QByteArray& piece : pieces) {
                whole.append(piece);
                piece = QByteArray();
            }
            return whole;
        };
        ex.body = co_await QtConcurrent::run(std::move(join));
    }
    co_return ex;
}

}  // namespace brannoc
