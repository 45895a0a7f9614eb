#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "service_client/http/answer_pace.h"
#include "service_client/http/body_sink.h"
#include "service_client/http/failure_words.h"
#include "service_client/http/headers.h"
#include "service_client/http/http_error.h"
#include "service_client/http/request_options.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace brannoc {

// 301, 302, 303, 307 and 308: the statuses whose Location the client follows.
bool isRedirectStatus(int status);

// A download's file and its progress report.
struct DownloadTarget
{
    QString path;
    std::function<void(qint64 received, qint64 total)> progress;
};

// The answer of one hop, as the client needs it to follow redirects and apply the status rule.
struct HopAnswer
{
    int statusCode = 0;
    QString statusMessage;
    Headers headers;
    QByteArray body;
    QUrl url;
    // Decided while streaming a download, so the status rule runs only once.
    std::optional<bool> accepted;
    bool bodyCut = false;  // an error body cut at BodySink::kMaxErrorBody
};

// One hop of a request over one QNetworkReply: sends it, takes its answer in pieces as it comes
// into the place its status decides, keeps the connect time-out and the answer's pace, and gives
// the answer or throws the HttpError of what went wrong. The pace is shared by the hops of one
// request, so a redirect does not start the floor's window again.
class Exchange : public QObject
{
public:
    struct Hop
    {
        QUrl url;
        QByteArray method;
        Headers headers;
        QByteArray body;
        bool sendBody = false;
        bool mayRedirect = false;
    };

    Exchange(QNetworkAccessManager& manager, const RequestOptions& request, Hop hop,
             DownloadTarget* target, AnswerPace& pace);
    ~Exchange() override;

    QCoro::Task<HopAnswer> run();

private:
    // Why the reading of the answer was ended here.
    enum class AbortReason {
        None,
        ConnectTimeout,
        Stopped,
        TooSlow,
        Cancel,
        FileError,
        TooLarge,
        Undecodable,
        ErrorBodyKept,  // not a failure: the error body was kept as far as it is kept
    };

    void send();
    void connectSignals();
    // The stages of the reply, as its signals come.
    void requestWentOut(bool startGap);
    void heard();
    void headersKnown();
    void decidePlace();
    void setUpDecoding();
    void progressed(qint64 received, qint64 total);
    void inflaterProgressed();
    // Takes at most one piece out of the reply; whether more is waiting.
    bool takePiece();
    void pump();
    void checkPace();
    void armPace();
    void abortWith(AbortReason why);
    AbortReason reasonFor(BodySink::Outcome outcome);
    void absorb(BodySink::Outcome outcome);

    // The end of the reply.
    QCoro::Task<HopAnswer> conclude();
    QCoro::Task<void> drainRest();
    QCoro::Task<void> finishBody();
    HopAnswer answerHead() const;
    void throwIfCutShort();
    [[noreturn]] void throwAbortError();
    [[noreturn]] void throwTransportError();
    WhatHappened whatHappened(WhatHappened::Event event) const;

    QNetworkAccessManager& _manager;
    const RequestOptions& _request;
    Hop _hop;
    DownloadTarget* _target;
    AnswerPace& _pace;

    QNetworkReply* _reply = nullptr;
    QPointer<QNetworkReply> _alive;
    std::unique_ptr<BodySink> _sink;  // once the status is known
    QTimer _connectTimer;
    QTimer _paceTimer;
    QTimer _drainTimer;

    AbortReason _abort = AbortReason::None;
    QStringList _sslErrors;
    std::optional<bool> _accepted;
    qint64 _arrived = 0;        // body bytes Qt received, as it reported them
    bool _connected = false;    // the request went out
    bool _headersCame = false;  // the status and headers of the answer
    bool _redirecting = false;  // the answer is a redirect that is followed
    bool _leftUnread = false;   // an abort stopped the reading with a part not taken
    bool _codingKnown = false;
    QString _decodeError;
};

}  // namespace brannoc
