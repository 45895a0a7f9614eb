#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>

#include "service_client/http/http_error.h"

namespace brannoc {

// What became of one exchange that did not give a whole answer, as far as its words need it.
struct WhatHappened
{
    enum class Event {
        TooLarge,          // the body ran past `limit`
        ConnectTimeout,    // no connection within `connectTimeout`
        Stopped,           // nothing came for `gap`
        TooSlow,           // a window of `window` brought `windowBytes` of `arrived`
        Undecodable,       // the body cannot be read: `detail` says why
        FileError,         // writing `path` failed: `detail` says why
        Cancelled,         // by the caller: `detail` is its reason
        Dropped,           // the reply went away under the request
        BadCertificate,    // the TLS handshake failed: `detail` and `sslErrors`
        TransportCancel,   // Qt cancelled the reply: `detail`
        TransportTimeout,  // Qt's own time-out before a connection: `detail`
        NoStatus,          // an answer without an HTTP status: `detail` is Qt's words, if any
        PeerClosed,        // the peer closed the connection
        TransportError,    // any other failure of the transport: `detail`
        CutShort,          // a download's body ended at `received` of `announced` bytes
    };

    Event event = Event::TransportError;
    bool connected = false;    // the request went out
    bool headersCame = false;  // the status and headers of the answer came
    qint64 arrived = 0;        // body bytes received
    qint64 limit = 0;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds gap{0};
    std::chrono::milliseconds window{0};
    qint64 windowBytes = 0;
    qint64 received = 0;
    qint64 announced = 0;
    QString path;
    QString detail;
    QStringList sslErrors;
};

// The kind and the sentence of an HttpError for what happened, and whether a connection was made.
struct FailureWords
{
    HttpErrorKind kind = HttpErrorKind::Unknown;
    QString message;
    bool connectionMade = false;
};

FailureWords failureWords(const WhatHappened& what);

// "256 MiB", "1000 bytes": a limit as it was set.
QString limitText(qint64 bytes);

}  // namespace brannoc
