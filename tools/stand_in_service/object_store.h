#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tools/stand_in_service/http_forward.h"
#include "tools/stand_in_service/service_state.h"
#include "tools/stand_in_service/wire_json.h"

namespace standin {

class FaultSwitches;
class RequestLog;

// The object store: hands out presigned links of secured versions and serves
// their bytes at those links until they expire. Answers errors as XML, as an
// S3-like store does.
class ObjectStore
{
public:
    // The stored bytes of one version.
    struct Object
    {
        std::filesystem::path content;  // empty when the store holds no bytes
        std::string etag;
    };
    // The secured version of a file, when there is one.
    using Lookup =
        std::function<std::optional<Object>(const std::string& fileUuid, int64_t versionId)>;

    ObjectStore(std::chrono::milliseconds linkLifetime, FaultSwitches& switches, RequestLog& log,
                Lookup lookup);

    // A new signing key (links of an earlier run stop working) and the port links name.
    void open(const std::string& signingKey, int port);
    void setLinkLifetime(std::chrono::milliseconds lifetime);  // 0 or less: born expired

    // Nothing for a version that is not secured or has no bytes.
    std::optional<PresignedLink> linkFor(const Dataset& d, const FileVersion& f) const;
    void handle(const httplib::Request& req, httplib::Response& res);

    int hits() const;  // every request received
    int hits(const std::string& fileUuid, int64_t versionId) const;

private:
    std::string sign(const std::string& path, int64_t expiresMs) const;

    FaultSwitches& _switches;
    RequestLog& _log;
    Lookup _lookup;
    mutable std::mutex _mutex;
    std::chrono::milliseconds _linkLifetime;
    std::string _signingKey;
    int _port = 0;
    int _hitsTotal = 0;
    std::map<std::string, int> _hitsByKey;  // "<file uuid>/<version>"
};

}  // namespace standin
