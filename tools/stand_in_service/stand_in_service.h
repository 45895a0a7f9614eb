#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// Settings of one service instance. Everything listens on 127.0.0.1 only.
struct StandInOptions
{
    int port = 0;       // service; 0 picks a free port
    int storePort = 0;  // object store; 0 picks a free port
    std::chrono::seconds accessTokenLifetime{1800};
    std::chrono::seconds refreshTokenLifetime{7 * 24 * 3600};
    std::chrono::milliseconds linkLifetime{3600 * 1000};  // presigned links
    bool controlEndpoint = false;                         // the "/_control/" switches over HTTP
    bool printRequests = false;  // one line per request on stderr (no bodies, no secrets)
    // "WWW-Authenticate: Bearer" on 401 answers, as token services send it.
    bool authenticateHeader = true;
};

enum class Listener { Api, Store };

// How an answer without end is sent. AsAsked: chunked, compressed as the client allows (the
// API's JSON). The others as named: gzip compressed ahead (a stream that never ends), plain, or
// Mixed: a gzip stream with plain pieces among its own; chunked, or unsized (no length, no chunks:
// the body ends when the connection closes).
enum class EndlessForm { AsAsked, GzipChunked, GzipUnsized, PlainChunked, PlainUnsized, Mixed };

// The count of a test switch that holds for every request until resetSwitches().
inline constexpr int kUntilReset = -1;

// One request as the service saw it. Secrets never reach the log: the token
// form is not kept, "password" members of JSON bodies are masked, and of the
// bearer token only its state and serial number are kept.
struct LoggedRequest
{
    Listener listener = Listener::Api;
    std::string method;  // as sent (a GET with a body stays GET)
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in the order sent
    std::string contentType;
    std::string body;
    bool hasAuthorization = false;
    std::string authState;    // "none", "valid", "expired" or "invalid"
    std::string user;         // owner of the bearer token, when known
    int64_t tokenSerial = 0;  // serial of the bearer token, 0 when none is known
    int status = 0;           // status answered (0 when the transfer was cut)
};

// The stand-in of the dataset service with its object store, for tests and
// for the demo. In-memory: changes made through the interface live until stop().
class StandInService
{
public:
    explicit StandInService(StandInOptions options = {});
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Loads <seedDir>/seed.json and starts both listeners. Throws
    // std::runtime_error on a bad seed or a port that cannot be bound.
    void start(const std::filesystem::path& seedDir);
    void stop();
    bool isRunning() const;

    int port() const;
    int storePort() const;
    std::string baseUrl() const;   // "http://127.0.0.1:<port>"
    std::string storeUrl() const;  // "http://127.0.0.1:<storePort>"

    // Switches for tests. pathContains is looked for in the request's path; a part after a "?"
    // must also be in its query as sent ("/datasets/search?offset=": the list's pages, not its
    // polls); "" matches every request of the listener. A count is of requests, kUntilReset (any
    // count < 0) every one until resetSwitches(): a client may send a request again when its
    // connection closed before the answer came, and a test of a fault should not depend on
    // whether it did.
    void failNext(int status, Listener listener = Listener::Api, std::string pathContains = {},
                  int count = 1);
    void delayNext(std::chrono::milliseconds delay, Listener listener = Listener::Api,
                   std::string pathContains = {}, int count = 1);
    void setDelay(std::chrono::milliseconds delay);  // every answer of both listeners
    void abortNextTransfer(int count = 1);           // store sends half the bytes, then closes
    // The store sends half the bytes, pauses, then sends the rest.
    void stallNextTransfer(std::chrono::milliseconds pause, int count = 1);
    // The store announces the object's true length and sends it one byte after each `pause`,
    // until the client closes or the service stops.
    void trickleNextTransfer(std::chrono::milliseconds pause, int count = 1);
    // The store answers the next downloads with a 302 to `location`.
    void redirectNextTransfer(std::string location, int count = 1);
    // The next matching requests are answered 200 with a body that never ends, in `form`, until
    // the client closes or the service stops: on the API a JSON array that never closes, from the
    // store the object's bytes over and over. stopAfter > 0 ends the body, cut short by a NUL
    // byte, once it stood for that many bytes (as inflated): a bound for tests that should fail
    // long before. A status other than 200 answers the API with an HTML error page that never
    // ends instead, as a proxy in front of a broken service may ("502 Bad Gateway"), in the form
    // AsAsked only (the server compresses any text/ type, so the other forms would be compressed
    // twice).
    void sendEndlessly(Listener listener = Listener::Api, std::string pathContains = {},
                       int count = 1, EndlessForm form = EndlessForm::AsAsked, size_t stopAfter = 0,
                       int status = 200);
    // The bytes (as inflated) the answers without end have sent so far.
    long long endlessBytesSent() const;
    // The next matching API requests (after authentication) are answered 200 with `body` as
    // JSON.
    void answerNext(std::string body, std::string pathContains = {}, int count = 1);
    // The next matching API requests are answered as usual (or with the answer of answerNext),
    // their true length announced, but their body goes out a few bytes at a time at about
    // bytesPerSecond, never pausing long enough for a receive time-out.
    void trickleNext(size_t bytesPerSecond, std::string pathContains = {}, int count = 1);
    // The next matching API requests are answered with the status and headers of their usual
    // answer (its true length announced), then nothing, until the client closes or the service
    // stops.
    void sendHeadersOnlyNext(std::string pathContains = {}, int count = 1);
    // The answers of trickleNext and sendHeadersOnlyNext still going out: one ends when its
    // client closes the connection (within a second or two), or when the service stops.
    int slowAnswersOpen() const;
    void setAccessTokenLifetime(std::chrono::seconds lifetime);  // may be <= 0: born expired
    void setRefreshTokenLifetime(std::chrono::seconds lifetime);
    void setLinkLifetime(std::chrono::milliseconds lifetime);  // may be <= 0: born expired
    void expireAccessTokens();                                 // every access token issued so far
    void expireRefreshTokens();                                // every refresh token issued so far
    // Changes a version's status; false when there is no such version.
    bool setFileStatus(const std::string& fileUuid, int64_t versionId, const std::string& status);
    void resetSwitches();  // faults, delays, pending aborts, stalls, redirects, slow answers
    // The failures and delays (failNext, delayNext) not yet used up: a request takes its own as
    // it arrives, before any delay.
    std::size_t faultsPending() const;

    std::vector<LoggedRequest> requestLog() const;
    void clearRequestLog();
    int storeHits() const;  // every request the store received
    int storeHits(const std::string& fileUuid, int64_t versionId) const;

    // The seed form of a password ("pbkdf2_sha256$...").
    static std::string hashPassword(const std::string& password);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace standin
