#pragma once

#include <QLoggingCategory>
#include <QString>

#include "common/cut_text.h"

#include <exception>

namespace sorvan::app {

// A request the program stopped before it went out, with the words why. The HTTP client's error
// for such a request carries it as its cause, and its words are what the error shows.
class RequestNotSent : public SentenceError
{
public:
    using SentenceError::SentenceError;
};

// A short one-line text of a failure for a screen. For a service answer: its status and the
// service's "detail" text; for a request that got no answer: the kind of failure. Never the
// address, query, headers or body of the request, so no token or password can show.
// Names and paths that the failure quotes (SentenceError) are cut in the middle to fit, so the
// reason stays.
QString shortErrorText(std::exception_ptr error);
// The same, with the whole internal form of the failure (request line, class) written to `log`
// at debug level, for a screen that shows only the short words.
QString shortErrorText(std::exception_ptr error, QMessageLogger::CategoryFunction log);
// The same words as a Sentence whose names are still whole, for a message that quotes the
// failure as its reason (and is cut where it is shown).
Sentence errorSentence(std::exception_ptr error);

// Whether a failed request made no connection to the service: refused, no such host, no
// connection in time, a refused TLS handshake. Only then was the service not reached; an answer
// that stopped, came too slowly or was cut is a failure of a service that was.
bool serviceNotReached(std::exception_ptr error);

// The words for a request that got no answer of the service, none or none whole, with the
// service's address (without credentials, path or query) and the reason: "The service at ADDRESS
// could not be reached: REASON" when no connection was made, else "No whole answer came from the
// service at ADDRESS: REASON". Empty when the service answered, whatever its status, and for a
// failure that is not one of the HTTP client.
QString noAnswerText(std::exception_ptr error);

}  // namespace sorvan::app
