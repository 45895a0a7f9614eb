/*
 * Checks that failureWords turns a WhatHappened record into the error kind, the message the user
 * reads and whether a connection was made. Each case starts from one shared record built by
 * what(). It then changes one or two of its fields through the lambda with, and is checked in a
 * single loop against its expected three results.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "service_client/http/failure_words.h"

using namespace std::chrono_literals;
using brannoc::failureWords;
using brannoc::HttpErrorKind;
using brannoc::WhatHappened;
using Event = WhatHappened::Event;

namespace {

// Builds a record in which every field any case reads is set, so a case needs to name only what it
// changes. Each call returns a fresh record for the given event.
WhatHappened what(Event event)
{
    WhatHappened w;
    w.event = event;
    w.connected = true;
    w.headersCame = true;
    // 2700 bytes is expected to read as "2.7 kB" in the Stopped, TooSlow and PeerClosed messages.
    w.arrived = 2700;
    // 256 << 20 is 268435456 bytes, which the "too large" case expects to read as "256 MiB". The
    // odd limit 300001 is expected as a plain byte count instead.
    w.limit = 256 << 20;
    w.connectTimeout = 10s;
    w.gap = 30s;
    w.window = 30s;
    // Expected as "900 bytes in 30 s" in the TooSlow messages. When arrived is also 900, the "in
    // all" part is expected to drop away.
    w.windowBytes = 900;
    // Together with announced, this gives "after 1000 of 2000 bytes" for CutShort.
    w.received = 1000;
    w.announced = 2000;
    w.path = QStringLiteral("/data/f.h5.part-0123456789ab");
    w.detail = QStringLiteral("Connection refused");
    // BadCertificate is expected to join these with "; " in parentheses after detail. With the
    // list empty, only detail is expected.
    w.sslErrors = {QStringLiteral("The certificate has expired"),
                   QStringLiteral("The host name did not match")};
    return w;
}

// Every way an exchange can end without a whole answer, as the user reads it.
TEST(FailureWords, EachCaseHasItsWords)
{
    struct Case
    {
        const char* name;
        WhatHappened what;
        HttpErrorKind kind;
        const char* message;
        bool connectionMade;
    };
    // Takes the record by value, so the change applies to a copy and the record from what() stays
    // as built.
    auto with = [](WhatHappened w, auto change) {
        change(w);
        return w;
    };
    // Each row holds a trace name, an input, the expected kind, the exact message and whether a
    // connection was made. Some rows differ from another row by one field, such as connected or
    // headersCame, and expect a different message or connectionMade.
    const std::vector<Case> cases = {
        {"too large", what(Event::TooLarge), HttpErrorKind::TooLarge,
         "The answer was too large (more than 256 MiB).", false},
        {"too large, an odd limit",
         with(what(Event::TooLarge), [](WhatHappened& w) { w.limit = 300001; }),
         HttpErrorKind::TooLarge, "The answer was too large (more than 300001 bytes).", false},
        {"no connection", what(Event::ConnectTimeout), HttpErrorKind::ConnectionTimeout,
         "No connection within 10 s.", false},
        {"no answer", with(what(Event::Stopped), [](WhatHappened& w) { w.headersCame = false; }),
         HttpErrorKind::ReceiveTimeout, "No answer came within 30 s.", true},
        {"stopped after the headers",
         with(what(Event::Stopped), [](WhatHappened& w) { w.arrived = 0; }),
         HttpErrorKind::ReceiveTimeout,
         "The answer stopped coming (nothing for 30 s after its headers).", true},
        {"stopped part-way", what(Event::Stopped), HttpErrorKind::ReceiveTimeout,
         "The answer stopped coming (nothing more for 30 s after 2.7 kB).", true},
        {"stopped before connecting",
         with(what(Event::Stopped),
              [](WhatHappened& w) {
                  // With both flags cleared, the expected message stays "No answer came within 30
                  // s.", while connectionMade is expected to become false.
                  w.connected = false;
                  w.headersCame = false;
              }),
         HttpErrorKind::ReceiveTimeout, "No answer came within 30 s.", false},
        {"too slow", what(Event::TooSlow), HttpErrorKind::TooSlow,
         "The answer came too slowly (900 bytes in 30 s, 2.7 kB in all).", true},
        {"too slow in the first window",
         with(what(Event::TooSlow), [](WhatHappened& w) { w.arrived = 900; }),
         HttpErrorKind::TooSlow, "The answer came too slowly (900 bytes in 30 s).", true},
        {"undecodable",
         with(
             what(Event::Undecodable),
             [](WhatHappened& w) { w.detail = QStringLiteral("The compressed body is damaged."); }),
         HttpErrorKind::Unknown, "The compressed body is damaged.", false},
        {"file",
         with(what(Event::FileError),
              [](WhatHappened& w) { w.detail = QStringLiteral("No space left on device"); }),
         HttpErrorKind::Unknown,
         "Cannot write /data/f.h5.part-0123456789ab: No space left on device", false},
        {"cancelled",
         with(what(Event::Cancelled),
              [](WhatHappened& w) { w.detail = QStringLiteral("user left"); }),
         HttpErrorKind::Cancel, "user left", false},
        {"dropped", what(Event::Dropped), HttpErrorKind::Cancel, "The request was dropped.", false},
        {"certificate", what(Event::BadCertificate), HttpErrorKind::BadCertificate,
         "Connection refused (The certificate has expired; The host name did not match)", false},
        {"certificate, no details",
         with(what(Event::BadCertificate), [](WhatHappened& w) { w.sslErrors.clear(); }),
         HttpErrorKind::BadCertificate, "Connection refused", false},
        {"cancelled by Qt", what(Event::TransportCancel), HttpErrorKind::Cancel,
         "Connection refused", false},
        {"Qt's time-out", what(Event::TransportTimeout), HttpErrorKind::ConnectionTimeout,
         "Connection refused", false},
        {"no status", with(what(Event::NoStatus), [](WhatHappened& w) { w.detail.clear(); }),
         HttpErrorKind::Unknown, "The answer carries no HTTP status.", true},
        {"no status, Qt's words", what(Event::NoStatus), HttpErrorKind::Unknown,
         "Connection refused", true},
        {"closed part-way", what(Event::PeerClosed), HttpErrorKind::ConnectionError,
         "The connection closed after 2.7 kB of the answer.", true},
        {"closed before the answer",
         with(what(Event::PeerClosed), [](WhatHappened& w) { w.headersCame = false; }),
         HttpErrorKind::ConnectionError, "The connection closed before an answer came.", true},
        {"closed before connecting",
         with(what(Event::PeerClosed), [](WhatHappened& w) { w.connected = false; }),
         HttpErrorKind::ConnectionError, "Connection refused", false},
        {"transport", what(Event::TransportError), HttpErrorKind::ConnectionError,
         "Connection refused", true},
        {"transport before connecting",
         with(what(Event::TransportError), [](WhatHappened& w) { w.connected = false; }),
         HttpErrorKind::ConnectionError, "Connection refused", false},
        {"download cut short", what(Event::CutShort), HttpErrorKind::ConnectionError,
         "The connection closed after 1000 of 2000 bytes.", true},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the case's name, since the cases share one test.
        SCOPED_TRACE(c.name);
        const brannoc::FailureWords words = failureWords(c.what);
        EXPECT_EQ(words.kind, c.kind);
        // The message is a QString and is converted so it can be compared with the row's C string.
        EXPECT_EQ(words.message.toStdString(), c.message);
        EXPECT_EQ(words.connectionMade, c.connectionMade);
    }
}

}  // namespace
