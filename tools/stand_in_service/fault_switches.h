#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/stand_in_service/stand_in_service.h"

namespace standin {

// Whether a request meets a switch's pattern: "PATH-PART" is looked for in the request's path;
// "PATH-PART?QUERY-PART" also needs QUERY-PART in its query as sent ("/datasets/search?offset="
// takes the list's pages, not its polls). "" matches every request.
bool matchesRequest(const std::string& pattern, const std::string& path, std::string_view query);

// A failure or a delay waiting for the next requests of one listener.
struct Fault
{
    Listener listener;
    std::string pathContains;  // a pattern of matchesRequest
    int remaining;             // < 0: until reset
    int status;                       // 0 for a delay
    std::chrono::milliseconds delay;  // for a delay
};

// The switches tests use to make the service misbehave: injected failures,
// delays and cut downloads.
class FaultSwitches
{
public:
    void add(Fault fault);
    void setDelay(std::chrono::milliseconds delay);  // every answer of both listeners
    void addAborts(int count);
    void addStalls(std::chrono::milliseconds pause, int count);
    void addRedirects(std::string location, int count);
    void addEndless(Listener listener, std::string pathContains, int count, EndlessForm form,
                    size_t stopAfter, int status = 200);
    void addTrickles(std::chrono::milliseconds pause, int count);
    void addCanned(std::string pathContains, std::shared_ptr<const std::string> body, int count);
    // bytesPerSecond 0: the status and headers, then nothing.
    void addSlow(std::string pathContains, int count, size_t bytesPerSecond);
    void reset();  // faults, delays, pending aborts, stalls, redirects, slow answers
    // Failures and delays (add) not yet used up.
    std::size_t faultsPending();

    // Counts are of requests; a negative count holds until reset(). A client may send a request
    // again when its connection closed before the answer (Qt does so for a GET), and the request
    // sent again should meet the same fault. A request is matched by its path and its query as
    // sent (matchesRequest).

    // Waits for the delays that apply to a request, then uses up its matching
    // faults: the status to answer with, 0 when none is injected. At most one
    // failure and one delay fault are taken per request.
    int delayAndTakeFailure(Listener listener, const std::string& path, std::string_view query);
    // True once per pending abort.
    bool takeAbort();
    // The pause of the next pending stall, once.
    std::optional<std::chrono::milliseconds> takeStall();
    // The pause before each byte of the next pending trickled transfer, once.
    std::optional<std::chrono::milliseconds> takeTrickle();
    // The location of the next pending redirect, once.
    std::optional<std::string> takeRedirect();
    // How to answer the request with a body without end, if so (used up).
    struct Endless
    {
        Listener listener;
        std::string pathContains;
        int remaining;
        EndlessForm form;
        size_t stopAfter;
        int status = 200;
    };
    std::optional<Endless> takeEndless(Listener listener, const std::string& path,
                                       std::string_view query);
    // What answers without end sent, as inflated.
    void countEndlessBytes(long long bytes) { _endlessBytes += bytes; }
    long long endlessBytesSent() const { return _endlessBytes; }
    // The canned answer for an API request, or null (used up).
    std::shared_ptr<const std::string> takeCanned(const std::string& path, std::string_view query);
    // The rate at which to send an API answer's body (0: not at all), if it is to come slowly
    // (used up).
    std::optional<size_t> takeSlow(const std::string& path, std::string_view query);
    // Slow answers that are still going out: one ends when its client closes.
    void countSlowAnswer(int change) { _slowAnswersOpen += change; }
    int slowAnswersOpen() const { return _slowAnswersOpen; }
    // True once stopping has begun.
    bool stopping();
    // Waits `pause`, or less once the service is stopping.
    void pause(std::chrono::milliseconds pause);

    // While stopping, waits end at once so that the listeners can stop.
    void setStopping(bool stopping);

private:
    std::mutex _mutex;
    std::condition_variable _stopCv;
    bool _stopping = false;
    std::vector<Fault> _faults;
    std::chrono::milliseconds _globalDelay{0};
    int _abortsPending = 0;  // < 0: until reset
    template <class T>
    struct Pending
    {
        T value;
        int remaining;  // < 0: until reset
    };
    std::vector<Pending<std::chrono::milliseconds>> _stalls;
    std::vector<Pending<std::chrono::milliseconds>> _trickles;
    std::vector<Pending<std::string>> _redirects;
    std::vector<Endless> _endless;
    std::atomic<long long> _endlessBytes{0};
    struct Canned
    {
        std::string pathContains;
        std::shared_ptr<const std::string> body;
        int remaining;
    };
    std::vector<Canned> _canned;
    struct Slow
    {
        std::string pathContains;
        size_t bytesPerSecond;
        int remaining;
    };
    std::vector<Slow> _slow;
    std::atomic<int> _slowAnswersOpen{0};
};

}  // namespace standin
