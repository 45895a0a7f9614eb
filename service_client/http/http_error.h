#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <source_location>
#include <string>

#include "service_client/http/http_response.h"
#include "service_client/http/request_options.h"

namespace brannoc {

enum class HttpErrorKind {
    ConnectionTimeout,  // no connection within the connect time-out
    SendTimeout,
    ReceiveTimeout,  // no data within the receive time-out
    BadCertificate,  // the TLS handshake failed; never ignored
    BadResponse,     // the status rule refused the answer
    Cancel,
    ConnectionError,  // refused, reset, host not found ...
    TooLarge,         // the body ran past the request's size limit
    TooSlow,          // the answer came slower than the request's speed floor
    Unknown,          // anything else, encoding and decoding failures included
};

const char* httpErrorKindName(HttpErrorKind kind);

// The one error of the HTTP client. It carries the request as it went out,
// the answer when there was one (with its decoded body, so callers can read
// the service's "detail"), the underlying failure and where it arose.
class HttpError : public std::exception
{
public:
    HttpError(HttpErrorKind kind, RequestOptions request, QString message,
              std::optional<HttpResponse> response = std::nullopt,
              std::exception_ptr cause = nullptr,
              std::source_location where = std::source_location::current());

    HttpErrorKind kind() const { return _kind; }
    const RequestOptions& requestOptions() const { return _request; }
    const std::optional<HttpResponse>& response() const { return _response; }
    // Whether a connection to the server was made and the request went out: a failure without
    // an answer may still be one of an answer that stopped or was cut.
    bool connectionMade() const { return _connectionMade || _response.has_value(); }
    void setConnectionMade(bool made) { _connectionMade = made; }
    const QString& message() const { return _message; }
    std::exception_ptr cause() const { return _cause; }
    // what() of the cause, or empty.
    QString causeText() const;
    // Where the error was raised ("file:line function"); the standard
    // library here has no stack traces.
    const std::string& stackTrace() const { return _stackTrace; }

    // Kind, request line, status and message; never headers, query or body.
    const char* what() const noexcept override { return _what.c_str(); }

private:
    HttpErrorKind _kind;
    RequestOptions _request;
    QString _message;
    std::optional<HttpResponse> _response;
    std::exception_ptr _cause;
    bool _connectionMade = false;
    std::string _stackTrace;
    std::string _what;
};

}  // namespace brannoc
