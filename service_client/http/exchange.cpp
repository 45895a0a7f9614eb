#include "service_client/http/exchange.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <algorithm>
#include <system_error>
#include <vector>

#include "service_client/http/cancel_token.h"

namespace brannoc {

namespace {

// What one event takes out of a reply.
constexpr qint64 kReadPiece = 1 << 20;

AnswerPace::TimePoint now()
{
    return AnswerPace::Clock::now();
}

// Whether a status is one whose body is only an error's: outside 200-299 and not a redirect
// that is followed. The status rule runs once the answer is over, as it may act on the status.
bool isErrorStatus(int status)
{
    return status < 200 || status > 299;
}

Headers replyHeaders(const QNetworkReply* reply)
{
    Headers headers;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        headers.add(name, value);
    }
    return headers;
}

QNetworkRequest networkRequest(const QUrl& url, Headers headers, bool download)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!headers.contains("Accept-Encoding")) {
        // Asked for here, Qt hands the bytes over as they came: it would inflate them on this
        // thread as they arrive, past any limit. Object stores send files as they were stored.
        headers.set("Accept-Encoding", download ? QByteArray("identity") : QByteArray("gzip"));
    }
    // Qt keeps one value per name; repeated fields are joined as HTTP allows.
    std::vector<QByteArray> done;
    for (const auto& [name, value] : headers.entries()) {
        const QByteArray lower = name.toLower();
        if (std::find(done.begin(), done.end(), lower) != done.end()) {
            continue;
        }
        done.push_back(lower);
        request.setRawHeader(name, headers.values(name).join(", "));
    }
    return request;
}

}  // namespace

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Exchange::Exchange(QNetworkAccessManager& manager, const RequestOptions& request, Hop hop,
                   DownloadTarget* target, AnswerPace& pace)
    : _manager(manager), _request(request), _hop(std::move(hop)), _target(target), _pace(pace)
{
    _connectTimer.setSingleShot(true);
    connect(&_connectTimer, &QTimer::timeout, this,
            [this] { abortWith(AbortReason::ConnectTimeout); });
    _paceTimer.setSingleShot(true);
    _paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&_paceTimer, &QTimer::timeout, this, &Exchange::checkPace);
    // What remains after a piece is taken, on the next turn of the event loop.
    _drainTimer.setSingleShot(true);
    _drainTimer.setInterval(0);
    connect(&_drainTimer, &QTimer::timeout, this, [this] {
        if (takePiece()) {
            _drainTimer.start();
        }
    });
}

Exchange::~Exchange()
{
    if (_alive) {
        _alive->deleteLater();
    }
}

QCoro::Task<HopAnswer> Exchange::run()
{
    send();
    co_await _reply;
    _connectTimer.stop();
    _paceTimer.stop();
    co_return co_await conclude();
}

void Exchange::send()
{
    const QNetworkRequest request = networkRequest(_hop.url, _hop.headers, _target != nullptr);
    _reply = _hop.sendBody ? _manager.sendCustomRequest(request, _hop.method, _hop.body)
                           : _manager.sendCustomRequest(request, _hop.method,
                                                        static_cast<QIODevice*>(nullptr));
    _alive = _reply;
    // Holds back the HTTP thread while a piece waits to be taken. Qt passes the size on only to a
    // request already started: one without a body starts at once, one with a body (the dataset
    // search) on the next turn of the event loop, so the size is given again then. Without it
    // Qt's HTTP thread takes in such an answer as fast as the peer sends it, without end.
    _reply->setReadBufferSize(kReadPiece);
    QMetaObject::invokeMethod(
        _reply, [reply = _reply] { reply->setReadBufferSize(kReadPiece); }, Qt::QueuedConnection);
    connectSignals();
    if (_request.connectTimeout.count() > 0) {
        _connectTimer.start(_request.connectTimeout);
    }
    // A later hop: the window that began at the first headers runs on.
    _pace.newHop();
    armPace();
}

void Exchange::connectSignals()
{
    connect(_reply, &QNetworkReply::requestSent, this, [this] { requestWentOut(true); });
    connect(_reply, &QNetworkReply::encrypted, this, [this] { requestWentOut(false); });
    connect(_reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) {
            requestWentOut(false);
        }
    });
    connect(_reply, &QNetworkReply::metaDataChanged, this, [this] {
        heard();
        decidePlace();
        setUpDecoding();
        headersKnown();
    });
    connect(_reply, &QNetworkReply::readyRead, this, [this] {
        heard();
        decidePlace();
        setUpDecoding();
        headersKnown();
        pump();
    });
    connect(_reply, &QNetworkReply::downloadProgress, this, &Exchange::progressed);
    connect(_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        // Never ignored: the handshake fails and the request with it.
        for (const auto& e : errors) {
            _sslErrors.append(e.errorString());
        }
    });
    if (_request.cancelToken) {
        connect(_request.cancelToken.get(), &CancelToken::cancelled, this,
                [this] { abortWith(AbortReason::Cancel); });
    }
}

void Exchange::requestWentOut(bool startGap)
{
    _connected = true;
    _connectTimer.stop();
    if (startGap) {
        _pace.sent(now());
        armPace();
    }
}

void Exchange::heard()
{
    _connectTimer.stop();
    _pace.heard(now());
    armPace();
}

// Once the status and headers are known: the floor's first window begins with them.
void Exchange::headersKnown()
{
    if (_headersCame || !_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        return;
    }
    _headersCame = true;
    _connected = true;
    _pace.headersCame(now());
    armPace();
}

// Where the body goes is decided once the status is known.
void Exchange::decidePlace()
{
    const QVariant statusAttr = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (_sink || !statusAttr.isValid()) {
        return;
    }
    const int status = statusAttr.toInt();
    _redirecting =
        _hop.mayRedirect && isRedirectStatus(status) && !_reply->rawHeader("Location").isEmpty();
    const qint64 limit = _request.maxBodyBytes;
    if ((!_target && !_redirecting && isErrorStatus(status)) || (_target && _redirecting)) {
        // A download's redirect keeps no more of its body than an error does.
        _sink = std::make_unique<BodySink>(BodySink::Place::ErrorBody, limit);
        return;
    }
    if (_target) {
        _accepted = _request.acceptsStatus(status);
        if (!*_accepted) {
            _sink = std::make_unique<BodySink>(BodySink::Place::ErrorBody, limit);
            return;
        }
    }
    _sink = std::make_unique<BodySink>(_target ? BodySink::Place::File : BodySink::Place::Memory,
                                       limit);
    if (_target && !_sink->openFile(_target->path)) {
        abortWith(AbortReason::FileError);
        return;
    }
    // An announced length past the limit fails before a byte is kept.
    const QVariant announced = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid()) {
        const bool encoded =
            contentCodingOf(_reply->rawHeader("Content-Encoding")) != ContentCoding::Identity;
        _sink->expect(announced.toLongLong(), encoded);
        absorb(_sink->outcome());
    }
}

// Once the body's place is decided: how it is encoded. A compressed body goes to an inflater
// whose limit counts the inflated bytes (the compressed ones count as they come).
void Exchange::setUpDecoding()
{
    if (_codingKnown || !_sink) {
        return;
    }
    _codingKnown = true;
    const QByteArray field = _reply->rawHeader("Content-Encoding");
    const std::optional<ContentCoding> coding = contentCodingOf(field);
    if (!coding) {
        _decodeError = QStringLiteral("The answer is encoded as \"%1\", which cannot be read here.")
                           .arg(QString::fromLatin1(field.left(100)));
        abortWith(AbortReason::Undecodable);
        return;
    }
    if (*coding == ContentCoding::Identity || _abort != AbortReason::None) {
        return;
    }
    _sink->inflate(*coding);
    connect(_sink->inflater(), &BodyInflater::progressed, this, &Exchange::inflaterProgressed);
}

void Exchange::progressed(qint64 received, qint64 total)
{
    headersKnown();
    if (received > _arrived) {
        _pace.bytesCame(received - _arrived, _sink && !_redirecting, now());
        _arrived = received;
    }
    heard();
    // Counted where Qt receives, in case it holds the bytes back from us.
    if (_sink && _abort == AbortReason::None) {
        _sink->countReceived(received);
        absorb(_sink->outcome());
    }
    if (_target && _target->progress && _sink && _sink->place() == BodySink::Place::File) {
        _target->progress(received, total);
    }
}

void Exchange::inflaterProgressed()
{
    if (_sink->inflater()->outcome() == BodyInflater::Outcome::Running) {
        // Room again: what the reply holds back counts as received.
        heard();
        pump();
        return;
    }
    absorb(_sink->inflaterOutcome());
}

// Takes at most one piece out of the reply; whether more is waiting. Qt hands over whatever piled
// up while the thread was busy in one signal (tens of MB of a long answer), so a piece bounds
// what one event copies and first touches.
bool Exchange::takePiece()
{
    const qint64 available = _reply->bytesAvailable();
    if (_abort != AbortReason::None) {
        _leftUnread = _leftUnread || available > 0;
        return false;
    }
    if (available <= 0 || !_codingKnown || !_sink->wantsMore()) {
        return false;  // an inflater that has enough takes it up again once it caught up
    }
    const qint64 got = _sink->takeFrom(*_reply, std::min(available, kReadPiece));
    absorb(_sink->outcome());
    return got > 0 && _reply->bytesAvailable() > 0 && _abort == AbortReason::None;
}

void Exchange::pump()
{
    if (!_drainTimer.isActive() && takePiece()) {
        _drainTimer.start();
    }
}

void Exchange::armPace()
{
    if (_abort != AbortReason::None) {
        return;
    }
    const std::optional<AnswerPace::TimePoint> next = _pace.nextCheck();
    if (!next) {
        _paceTimer.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now());
    _paceTimer.start(std::max(std::chrono::milliseconds(0), wait));
}

void Exchange::checkPace()
{
    if (_abort != AbortReason::None) {
        return;
    }
    switch (_pace.check(now())) {
        case AnswerPace::Verdict::Going:
            armPace();
            break;
        case AnswerPace::Verdict::Stopped:
            abortWith(AbortReason::Stopped);
            break;
        case AnswerPace::Verdict::TooSlow:
            abortWith(AbortReason::TooSlow);
            break;
    }
}

void Exchange::abortWith(AbortReason why)
{
    if (_abort != AbortReason::None) {
        return;
    }
    _abort = why;
    _paceTimer.stop();
    // Queued: the reply must not finish inside one of its own signals' callers.
    QMetaObject::invokeMethod(
        _reply, [reply = _reply] { reply->abort(); }, Qt::QueuedConnection);
}

// Why a state of the body ends the reading (None: it does not), its words kept for the error.
Exchange::AbortReason Exchange::reasonFor(BodySink::Outcome outcome)
{
    switch (outcome) {
        case BodySink::Outcome::Taking:
            break;
        case BodySink::Outcome::TooLarge:
            return AbortReason::TooLarge;
        case BodySink::Outcome::ErrorBodyKept:
            return AbortReason::ErrorBodyKept;
        case BodySink::Outcome::FileFailed:
            return AbortReason::FileError;
        case BodySink::Outcome::Undecodable:
            _decodeError = _sink->undecodableText();
            return AbortReason::Undecodable;
        case BodySink::Outcome::Cancelled:
            return AbortReason::Cancel;
    }
    return AbortReason::None;
}

// A state of the body while the answer comes; a cancelled inflater was stopped here.
void Exchange::absorb(BodySink::Outcome outcome)
{
    if (outcome == BodySink::Outcome::Cancelled) {
        return;
    }
    if (outcome == BodySink::Outcome::TooLarge) {
        _sink->refuse();  // nothing of it is kept
    }
    if (const AbortReason why = reasonFor(outcome); why != AbortReason::None) {
        abortWith(why);
    }
}

QCoro::Task<HopAnswer> Exchange::conclude()
{
    const QNetworkReply::NetworkError netError = _reply->error();
    const bool hasStatus = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // An error body cut where it is kept ends the answer as if it had ended there.
    const bool errorBodyKept = _abort == AbortReason::ErrorBodyKept;
    // Codes below 200 are transport failures; above, Qt maps an HTTP status that we read
    // ourselves.
    const bool transportFailure =
        !errorBodyKept && netError != QNetworkReply::NoError && netError < 200;
    // The abort is queued: a body may have ended before it ran.
    const bool abortFails =
        _abort == AbortReason::TooLarge || _abort == AbortReason::Undecodable ||
        (_abort != AbortReason::None && !errorBodyKept && netError != QNetworkReply::NoError);
    if ((abortFails || transportFailure || !hasStatus) && _sink) {
        // The inflater may still write the file that is removed next.
        co_await _sink->settle();
    }
    if (abortFails) {
        throwAbortError();
    }
    if (transportFailure || !hasStatus) {
        throwTransportError();
    }
    decidePlace();
    setUpDecoding();
    HopAnswer answer = answerHead();
    co_await drainRest();
    co_await finishBody();
    answer.bodyCut = _abort == AbortReason::ErrorBodyKept;
    if (_target) {
        throwIfCutShort();
    }
    answer.body = co_await _sink->takeBody();
    co_return answer;
}

// A body may have ended with much of it still in the reply: the rest is taken a piece per turn
// of the event loop, or as fast as the inflater takes it.
QCoro::Task<void> Exchange::drainRest()
{
    _drainTimer.stop();
    for (;;) {
        BodyInflater* inflater = _sink->inflater();
        if (takePiece()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        } else if (inflater && _abort == AbortReason::None &&
                   inflater->outcome() == BodyInflater::Outcome::Running &&
                   _reply->bytesAvailable() > 0) {
            // Held back until the inflater has room; the bound only guards a missed signal.
            co_await qCoro(inflater, &BodyInflater::progressed, std::chrono::milliseconds(50));
        } else {
            break;
        }
        if (!_alive) {
            co_await _sink->settle();
            _sink->removeFile();
            const FailureWords words = failureWords(whatHappened(WhatHappened::Event::Dropped));
            throw HttpError(words.kind, _request, words.message);
        }
    }
}

// The inflater takes in what remains; an abort that ran out the body, or one that left part of it
// unread, fails the request.
QCoro::Task<void> Exchange::finishBody()
{
    if (_sink->inflater() && _abort == AbortReason::None) {
        _abort = reasonFor(co_await _sink->finishInflating());
    } else {
        co_await _sink->settle();
    }
    if (_abort == AbortReason::TooLarge || _abort == AbortReason::FileError ||
        _abort == AbortReason::Undecodable ||
        (_abort != AbortReason::None && _abort != AbortReason::ErrorBodyKept &&
         (_leftUnread || _sink->inflater()))) {
        throwAbortError();
    }
}

HopAnswer Exchange::answerHead() const
{
    HopAnswer answer;
    answer.statusCode = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.statusMessage = QString::fromUtf8(
        _reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    answer.headers = replyHeaders(_reply);
    answer.url = _reply->url();
    answer.accepted = _accepted;
    return answer;
}

// A peer that closes early can look like a finished answer; the announced length (of the body as
// sent) tells the two apart.
void Exchange::throwIfCutShort()
{
    if (!_sink->hasFile()) {
        return;
    }
    _sink->closeFile();
    const QVariant announced = _reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != _sink->received()) {
        _sink->removeFile();
        WhatHappened what = whatHappened(WhatHappened::Event::CutShort);
        what.received = _sink->received();
        what.announced = announced.toLongLong();
        const FailureWords words = failureWords(what);
        HttpError cut(words.kind, _request, words.message);
        cut.setConnectionMade(words.connectionMade);
        throw cut;
    }
}

WhatHappened Exchange::whatHappened(WhatHappened::Event event) const
{
    WhatHappened what;
    what.event = event;
    what.connected = _connected;
    what.headersCame = _headersCame;
    what.arrived = _arrived;
    what.limit = _request.maxBodyBytes;
    what.connectTimeout = _request.connectTimeout;
    what.gap = _request.receiveTimeout;
    what.window = _pace.floor().window;
    what.path = _target ? _target->path : QString();
    return what;
}

void Exchange::throwAbortError()
{
    using Event = WhatHappened::Event;
    if (_sink) {
        _sink->removeFile();
    }
    WhatHappened what = whatHappened(Event::Cancelled);
    std::optional<HttpResponse> answer;
    std::exception_ptr cause;
    switch (_abort) {
        case AbortReason::TooLarge:
            what.event = Event::TooLarge;
            break;
        case AbortReason::ConnectTimeout:
            what.event = Event::ConnectTimeout;
            break;
        case AbortReason::Stopped:
            what.event = Event::Stopped;
            break;
        case AbortReason::TooSlow:
            what.event = Event::TooSlow;
            what.windowBytes = _pace.shortWindow().came;
            what.arrived = _pace.shortWindow().total;
            break;
        case AbortReason::Undecodable: {
            // The answer came, but cannot be read: its status and headers go with the error.
            what.event = Event::Undecodable;
            what.detail = _decodeError;
            const HopAnswer head = answerHead();
            answer.emplace();
            static_cast<ResponseInfo&>(*answer) = ResponseInfo{
                _request,       head.statusCode, head.statusMessage, head.headers, false, {},
                _request.extra, head.url};
            break;
        }
        case AbortReason::FileError:
            what.event = Event::FileError;
            what.detail = _sink ? _sink->fileError() : QString();
            break;
        case AbortReason::Cancel:
        case AbortReason::None:
        case AbortReason::ErrorBodyKept:
            what.detail = _request.cancelToken ? _request.cancelToken->reason() : QString();
            break;
    }
    const FailureWords words = failureWords(what);
    if (_abort == AbortReason::FileError && _sink && _sink->fileErrno() != 0) {
        // The system's reason as the cause, for a caller that tells a full disk from a refused
        // folder.
        cause = std::make_exception_ptr(
            std::system_error(std::error_code(_sink->fileErrno(), std::generic_category()),
                              words.message.toStdString()));
    }
    HttpError error(words.kind, _request, words.message, answer, cause);
    if (words.connectionMade) {
        error.setConnectionMade(true);
    }
    throw error;
}

void Exchange::throwTransportError()
{
    using Event = WhatHappened::Event;
    if (_sink) {
        _sink->removeFile();
    }
    const QNetworkReply::NetworkError netError = _reply->error();
    WhatHappened what = whatHappened(Event::TransportError);
    what.detail = _reply->errorString();
    what.sslErrors = _sslErrors;
    if (netError == QNetworkReply::SslHandshakeFailedError || !_sslErrors.isEmpty()) {
        what.event = Event::BadCertificate;
    } else if (netError == QNetworkReply::OperationCanceledError) {
        what.event = Event::TransportCancel;
    } else if (netError == QNetworkReply::TimeoutError && !_connected) {
        what.event = Event::TransportTimeout;
    } else if (netError == QNetworkReply::NoError || netError >= 200) {
        // An answer without a status: Qt's words for one it mapped, else ours.
        what.event = Event::NoStatus;
        what.detail = netError == QNetworkReply::NoError ? QString() : what.detail;
    } else if (netError == QNetworkReply::RemoteHostClosedError) {
        what.event = Event::PeerClosed;
    }
    const FailureWords words = failureWords(what);
    HttpError failure(words.kind, _request, words.message);
    failure.setConnectionMade(words.connectionMade);
    throw failure;
}

}  // namespace brannoc
