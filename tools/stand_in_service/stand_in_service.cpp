#include "tools/stand_in_service/stand_in_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/stand_in_service/api_router.h"
#include "tools/stand_in_service/control_endpoint.h"
#include "tools/stand_in_service/fault_switches.h"
#include "tools/stand_in_service/loopback_server.h"
#include "tools/stand_in_service/object_store.h"
#include "tools/stand_in_service/password_hash.h"
#include "tools/stand_in_service/request_log.h"
#include "tools/stand_in_service/service_state.h"
#include "tools/stand_in_service/token_store.h"

namespace standin {

// The parts of a service and the two listeners. Each part guards its own
// data; the records are guarded by stateMutex, which is taken before the
// lock of a part, never after.
struct StandInService::Impl
{
    // Members are built in declaration order, not in the order written here, so switches and log
    // already exist when store receives them and state, tokens and store exist when router does;
    // moving a member declaration can hand a part an unbuilt one.
    Impl(StandInService& owner, StandInOptions o)
        : options(std::move(o)),
          log(options.printRequests),
          tokens(options.accessTokenLifetime, options.refreshTokenLifetime),
          store(options.linkLifetime, switches, log,
                [this](const std::string& fileUuid, int64_t versionId) {
                    // Called by the object store on its listener thread; securedObject takes
                    // stateMutex itself, so the caller must not hold it.
                    return securedObject(fileUuid, versionId);
                }),
          router(ServiceContext{state, tokens, store}, stateMutex, switches, log,
                 options.authenticateHeader),
          service(owner)
    {}

    // Only a version whose status is secured yields an object, so announced and pending versions
    // are not served. If several versions share the id, the last one in version order wins. A
    // missing etag becomes an empty text.
    std::optional<ObjectStore::Object> securedObject(const std::string& fileUuid, int64_t versionId)
    {
        std::lock_guard lock(stateMutex);
        std::optional<ObjectStore::Object> found;
        for (FileVersion* f : state.fileVersions(fileUuid))
            if (f->versionId == versionId && f->status == FileStatus::secured)
                found = ObjectStore::Object{f->content, f->etag.value_or("")};
        return found;
    }

    // rfind with position 0 tests only for the prefix. Control paths are answered 404 like an
    // unknown route unless the control endpoint is enabled, and they never reach the router.
    void handleApi(const httplib::Request& req, httplib::Response& res)
    {
        std::string method = LoopbackServer::methodOf(req);
        if (req.path.rfind(kControlPrefix, 0) != 0)
            router.handle(req, res, method);
        else if (options.controlEndpoint)
            serveControl(service, req, res, method);
        else {
            res.status = 404;
            res.set_content(R"({"detail":"Not Found"})", "application/json");
        }
    }

    // Never changed after construction; the lifetimes in it seed tokens and store, whose own
    // setters change them later.
    const StandInOptions options;
    // Guards state; taken before any part's own lock, never after.
    std::mutex stateMutex;
    ServiceState state;
    FaultSwitches switches;
    RequestLog log;
    TokenStore tokens;
    ObjectStore store;
    ApiRouter router;
    StandInService& service;
    std::unique_ptr<LoopbackServer> apiServer;
    std::unique_ptr<LoopbackServer> storeServer;
    std::thread apiThread;
    std::thread storeThread;
    int apiPort = 0;
    int storePort = 0;
    bool running = false;
};

// The Impl gets a reference to this object so the control endpoint can drive the public switches.
StandInService::StandInService(StandInOptions options)
    : _impl(std::make_unique<Impl>(*this, std::move(options)))
{}

StandInService::~StandInService()
{
    // Joins the listener threads before Impl's std::thread members are destroyed; destroying a
    // joinable std::thread calls std::terminate.
    stop();
}

namespace {

void bindLoopback(LoopbackServer& server, int wanted, int& bound, const char* what)
{
    if (wanted > 0) {
        errno = 0;
        if (!server.bind_to_port("127.0.0.1", wanted)) {
            const int error = errno;
            const std::string port = std::to_string(wanted);
            std::string why;
            if (error == EADDRINUSE)
                why = ": port " + port + " is in use";
            else if (error != 0)
                why = std::string(": ") + std::strerror(error);
            throw std::runtime_error(std::string("cannot listen for the ") + what +
                                     " on 127.0.0.1:" + port + why);
        }
        bound = wanted;
    } else {
        bound = server.bind_to_any_port("127.0.0.1");
        if (bound <= 0)
            throw std::runtime_error(std::string("cannot listen for the ") + what +
                                     " on 127.0.0.1");
    }
}

// Polls at most 500 times, 2 ms apart (about one second), and returns silently even if the server
// never reports running.
void waitRunning(const LoopbackServer& server)
{
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

// The seed is parsed before anything changes, so a bad seed throws and leaves the previous records
// in place.
void StandInService::start(const std::filesystem::path& seedDir)
{
    if (isRunning())
        throw std::runtime_error("the stand-in service is already running");
    Impl& d = *_impl;
    ServiceState loaded = ServiceState::load(seedDir, DateTime::nowUtc());
    {
        std::lock_guard lock(d.stateMutex);
        d.state = std::move(loaded);
    }
    // Tokens from an earlier run are dropped, and the stopping switch that stop raised is lowered
    // so that new slow answers can run.
    d.tokens.clear();
    d.switches.setStopping(false);
    d.apiServer = std::make_unique<LoopbackServer>();
    d.storeServer = std::make_unique<LoopbackServer>();
    // The handlers capture Impl, which lives as long as the service object, rather than the public
    // object.
    Impl* self = &d;
    auto apiHandler = [self](const httplib::Request& req, httplib::Response& res) {
        self->handleApi(req, res);
    };
    auto storeHandler = [self](const httplib::Request& req, httplib::Response& res) {
        self->store.handle(req, res);
    };
    d.apiServer->Get(".*", apiHandler).Post(".*", apiHandler).Put(".*", apiHandler);
    d.apiServer->Patch(".*", apiHandler).Delete(".*", apiHandler);
    // The store listener takes no PATCH.
    d.storeServer->Get(".*", storeHandler).Post(".*", storeHandler).Put(".*", storeHandler);
    d.storeServer->Delete(".*", storeHandler);
    bindLoopback(*d.apiServer, d.options.port, d.apiPort, "service");
    try {
        bindLoopback(*d.storeServer, d.options.storePort, d.storePort, "object store");
    } catch (...) {
        // The API server is released so that a later start can bind again.
        d.apiServer.reset();
        throw;
    }
    // The store is opened with a fresh random hex value and its bound port.
    d.store.open(randomHex(32), d.storePort);
    d.apiThread = std::thread([self] { self->apiServer->listen_after_bind(); });
    d.storeThread = std::thread([self] { self->storeServer->listen_after_bind(); });
    waitRunning(*d.apiServer);
    waitRunning(*d.storeServer);
    // Set only after both listeners are up; a throw earlier leaves isRunning false.
    d.running = true;
}

// Records are kept until the next start replaces them.
void StandInService::stop()
{
    Impl& d = *_impl;
    if (!d.running)
        return;
    // Raised first so that slow and endless answers see stopping and end; otherwise their
    // providers could keep the listener threads busy and the joins would wait.
    d.switches.setStopping(true);
    d.apiServer->stop();
    d.storeServer->stop();
    if (d.apiThread.joinable())
        d.apiThread.join();
    if (d.storeThread.joinable())
        d.storeThread.join();
    d.apiServer.reset();
    d.storeServer.reset();
    d.running = false;
}

bool StandInService::isRunning() const
{
    return _impl->running;
}
int StandInService::port() const
{
    return _impl->apiPort;
}
int StandInService::storePort() const
{
    return _impl->storePort;
}
std::string StandInService::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port());
}
std::string StandInService::storeUrl() const
{
    return "http://127.0.0.1:" + std::to_string(storePort());
}

void StandInService::failNext(int status, Listener listener, std::string pathContains, int count)
{
    _impl->switches.add(
        {listener, std::move(pathContains), count, status, std::chrono::milliseconds(0)});
}

void StandInService::delayNext(std::chrono::milliseconds delay, Listener listener,
                               std::string pathContains, int count)
{
    _impl->switches.add({listener, std::move(pathContains), count, 0, delay});
}

void StandInService::setDelay(std::chrono::milliseconds delay)
{
    _impl->switches.setDelay(delay);
}

void StandInService::sendEndlessly(Listener listener, std::string pathContains, int count,
                                   EndlessForm form, size_t stopAfter, int status)
{
    _impl->switches.addEndless(listener, std::move(pathContains), count, form, stopAfter, status);
}

long long StandInService::endlessBytesSent() const
{
    return _impl->switches.endlessBytesSent();
}

void StandInService::answerNext(std::string body, std::string pathContains, int count)
{
    _impl->switches.addCanned(std::move(pathContains),
                              std::make_shared<const std::string>(std::move(body)), count);
}

void StandInService::trickleNext(size_t bytesPerSecond, std::string pathContains, int count)
{
    // A rate of 0 would be an answer of headers only.
    _impl->switches.addSlow(std::move(pathContains), count, std::max<size_t>(1, bytesPerSecond));
}

void StandInService::sendHeadersOnlyNext(std::string pathContains, int count)
{
    _impl->switches.addSlow(std::move(pathContains), count, 0);
}

int StandInService::slowAnswersOpen() const
{
    return _impl->switches.slowAnswersOpen();
}

void StandInService::abortNextTransfer(int count)
{
    _impl->switches.addAborts(count);
}

void StandInService::stallNextTransfer(std::chrono::milliseconds pause, int count)
{
    _impl->switches.addStalls(pause, count);
}

void StandInService::trickleNextTransfer(std::chrono::milliseconds pause, int count)
{
    _impl->switches.addTrickles(pause, count);
}

void StandInService::redirectNextTransfer(std::string location, int count)
{
    _impl->switches.addRedirects(std::move(location), count);
}

void StandInService::setAccessTokenLifetime(std::chrono::seconds lifetime)
{
    _impl->tokens.setAccessLifetime(lifetime);
}

void StandInService::setRefreshTokenLifetime(std::chrono::seconds lifetime)
{
    _impl->tokens.setRefreshLifetime(lifetime);
}

void StandInService::setLinkLifetime(std::chrono::milliseconds lifetime)
{
    _impl->store.setLinkLifetime(lifetime);
}

void StandInService::expireAccessTokens()
{
    _impl->tokens.expireAccessTokens();
}

void StandInService::expireRefreshTokens()
{
    _impl->tokens.expireRefreshTokens();
}

bool StandInService::setFileStatus(const std::string& fileUuid, int64_t versionId,
                                   const std::string& status)
{
    // Unknown status text is refused before the lock is taken.
    auto s = fileStatusFromWire(status);
    if (!s)
        return false;
    std::lock_guard lock(_impl->stateMutex);
    // The uuid is lowercased before the lookup, so mixed-case input finds the version.
    for (FileVersion* f : _impl->state.fileVersions(lower(fileUuid)))
        if (f->versionId == versionId) {
            // A version with no stored bytes cannot become secured, since securedObject would hand
            // the store an empty path.
            if (*s == FileStatus::secured && f->content.empty())
                return false;
            f->status = *s;
            // Only the first version with a matching id is changed.
            f->modified = DateTime::nowUtc();
            return true;
        }
    return false;
}

void StandInService::resetSwitches()
{
    _impl->switches.reset();
}

std::size_t StandInService::faultsPending() const
{
    return _impl->switches.faultsPending();
}

std::vector<LoggedRequest> StandInService::requestLog() const
{
    return _impl->log.entries();
}

void StandInService::clearRequestLog()
{
    _impl->log.clear();
}

int StandInService::storeHits() const
{
    return _impl->store.hits();
}

int StandInService::storeHits(const std::string& fileUuid, int64_t versionId) const
{
    return _impl->store.hits(fileUuid, versionId);
}

std::string StandInService::hashPassword(const std::string& password)
{
    // The public static hides the free function, so the call is qualified with the namespace.
    return standin::hashPassword(password);
}

}  // namespace standin
