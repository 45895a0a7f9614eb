/*
 * Turns a WhatHappened record into the kind, the sentence and the connection flag of an HttpError.
 * failureWords picks by the event which fields go into the sentence. The receive time-out and the
 * speed floor get longer sentences from their own helpers. Byte amounts and durations are written
 * with the shared text helpers of common/amount_text.h, and limits with limitText.
 */
#include "service_client/http/failure_words.h"

#include "common/amount_text.h"

namespace brannoc {

namespace {

QString amountText(qint64 bytes)
{
    return QString::fromStdString(sorvan::byteCountText(bytes));
}

QString timeText(std::chrono::milliseconds duration)
{
    return QString::fromStdString(sorvan::durationText(duration));
}

// Three wordings, chosen by how far the answer got: no headers, headers but no body bytes, or some
// body. For example, headersCame with arrived 0 gives "nothing for <gap> after its headers".
QString stoppedText(const WhatHappened& w)
{
    const QString gap = timeText(w.gap);
    if (!w.headersCame) {
        return QStringLiteral("No answer came within %1.").arg(gap);
    }
    if (w.arrived == 0) {
        return QStringLiteral("The answer stopped coming (nothing for %1 after its headers).")
            .arg(gap);
    }
    return QStringLiteral("The answer stopped coming (nothing more for %1 after %2).")
        .arg(gap, amountText(w.arrived));
}

// The "in all" part is left out when the whole answer brought exactly the window's bytes, since it
// would repeat the same amount. For example, windowBytes 1000 and arrived 5000 adds ", <5000
// bytes> in all".
QString tooSlowText(const WhatHappened& w)
{
    QString amount = amountText(w.windowBytes) + QStringLiteral(" in ") + timeText(w.window);
    if (w.arrived != w.windowBytes) {
        amount += QStringLiteral(", %1 in all").arg(amountText(w.arrived));
    }
    return QStringLiteral("The answer came too slowly (%1).").arg(amount);
}

}  // namespace

// Only exact multiples of one MiB are shown in MiB. For example, 268435456 gives "256 MiB",
// 1048577 gives "1048577 bytes", and 512 gives "512 bytes" because it is under one MiB.
QString limitText(qint64 bytes)
{
    constexpr qint64 MiB = 1024 * 1024;
    if (bytes >= MiB && bytes % MiB == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / MiB);
    }
    return QStringLiteral("%1 bytes").arg(bytes);
}

FailureWords failureWords(const WhatHappened& w)
{
    using Event = WhatHappened::Event;
    using Kind = HttpErrorKind;
    switch (w.event) {
        case Event::TooLarge:
            return {
                Kind::TooLarge,
                QStringLiteral("The answer was too large (more than %1).").arg(limitText(w.limit)),
                false};
        case Event::ConnectTimeout:
            return {Kind::ConnectionTimeout,
                    QStringLiteral("No connection within %1.").arg(timeText(w.connectTimeout)),
                    false};
        // Stopped and TooSlow pass on whether the request went out. TooLarge, ConnectTimeout and
        // the local failures above always report false.
        case Event::Stopped:
            return {Kind::ReceiveTimeout, stoppedText(w), w.connected};
        case Event::TooSlow:
            return {Kind::TooSlow, tooSlowText(w), w.connected};
        case Event::Undecodable:
            return {Kind::Unknown, w.detail, false};
        case Event::FileError:
            return {Kind::Unknown, QStringLiteral("Cannot write %1: %2").arg(w.path, w.detail),
                    false};
        case Event::Cancelled:
            return {Kind::Cancel, w.detail, false};
        case Event::Dropped:
            return {Kind::Cancel, QStringLiteral("The request was dropped."), false};
        // The TLS errors Qt listed are added after Qt's detail in parentheses, separated by "; ".
        // When there are none, the detail stands alone.
        case Event::BadCertificate: {
            QString text = w.detail;
            if (!w.sslErrors.isEmpty()) {
                text += QStringLiteral(" (") + w.sslErrors.join(QStringLiteral("; ")) +
                        QLatin1Char(')');
            }
            return {Kind::BadCertificate, text, false};
        }
        case Event::TransportCancel:
            return {Kind::Cancel, w.detail, false};
        case Event::TransportTimeout:
            return {Kind::ConnectionTimeout, w.detail, false};
        // Qt's own words are used when there are any; only an empty detail gets the fixed
        // sentence.
        case Event::NoStatus:
            return {Kind::Unknown,
                    w.detail.isEmpty() ? QStringLiteral("The answer carries no HTTP status.")
                                       : w.detail,
                    w.connected};
        // Before the request went out, Qt's detail is kept. After that, the sentence tells how
        // much of the answer came instead, and connectionMade is true.
        case Event::PeerClosed:
            if (!w.connected) {
                return {Kind::ConnectionError, w.detail, false};
            }
            // The service was reached: the words say what became of its answer.
            return {Kind::ConnectionError,
                    w.headersCame ? QStringLiteral("The connection closed after %1 of the answer.")
                                        .arg(amountText(w.arrived))
                                  : QStringLiteral("The connection closed before an answer came."),
                    true};
        case Event::TransportError:
            return {Kind::ConnectionError, w.detail, w.connected};
        // The counts are written as plain numbers, not through amountText, so the sentence reads,
        // for example, "after 700 of 1000 bytes".
        case Event::CutShort:
            return {Kind::ConnectionError,
                    QStringLiteral("The connection closed after %1 of %2 bytes.")
                        .arg(w.received)
                        .arg(w.announced),
                    true};
    }
    // Reached only when event holds a value that is none of the enumerators; Qt's detail and the
    // connection state are passed on as they are.
    return {Kind::Unknown, w.detail, w.connected};
}

}  // namespace brannoc
