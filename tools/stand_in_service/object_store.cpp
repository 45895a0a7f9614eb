/*
 * Serves presigned downloads on the store listener and makes the links that the API hands out. A
 * link's path names scope, dataset, file, version and file name. Its query carries an expiry in
 * milliseconds and an HMAC-SHA256 of method, path and expiry under the key that open() sets.
 * handle() counts the hit, applies injected faults, checks method, authorization, signature and
 * expiry, then looks up the object and reads it from disk. It then sends the object plainly or
 * misbehaves as the first pending redirect, stall, trickle, endless answer or abort says. Key,
 * port, lifetime and hit counts are shared under _mutex.
 */
#include "tools/stand_in_service/object_store.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <httplib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "tools/stand_in_service/endless_answer.h"
#include "tools/stand_in_service/fault_switches.h"
#include "tools/stand_in_service/query_text.h"
#include "tools/stand_in_service/request_log.h"

namespace standin {

namespace {

constexpr const char* kBucket = "sorvan-data";

std::string storeError(const std::string& code, const std::string& message)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
           message + "</Message></Error>\n";
}

// /sorvan-data/<scope>/<dataset>/<file>/<version>/<filename>, the file name as given.
std::string objectPath(const Dataset& d, const FileVersion& f, const std::string& filename)
{
    // Gives six segments; handle relies on that count, with the file uuid at index 3 and the
    // version at index 4.
    return std::string("/") + kBucket + "/" + d.scopeUuid + "/" + d.uuid + "/" + f.uuid + "/" +
           std::to_string(f.versionId) + "/" + filename;
}

}  // namespace

ObjectStore::ObjectStore(std::chrono::milliseconds linkLifetime, FaultSwitches& switches,
                         RequestLog& log, Lookup lookup)
    : _switches(switches), _log(log), _lookup(std::move(lookup)), _linkLifetime(linkLifetime)
{}

void ObjectStore::open(const std::string& signingKey, int port)
{
    std::lock_guard lock(_mutex);
    // Links made and signatures checked use the key and port set here.
    _signingKey = signingKey;
    _port = port;
}

void ObjectStore::setLinkLifetime(std::chrono::milliseconds lifetime)
{
    std::lock_guard lock(_mutex);
    // Affects only links made afterwards; links already out keep their expiry.
    _linkLifetime = lifetime;
}

std::string ObjectStore::sign(const std::string& path, int64_t expiresMs) const
{
    // linkFor signs the raw file name while the URL carries it percent-encoded, so the check in
    // handle matches only while req.path arrives decoded.
    QByteArray msg = QByteArray::fromStdString("GET\n" + path + "\n" + std::to_string(expiresMs));
    return QMessageAuthenticationCode::hash(msg, QByteArray::fromStdString(_signingKey),
                                            QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::optional<PresignedLink> ObjectStore::linkFor(const Dataset& d, const FileVersion& f) const
{
    // No link for a version that is not secured or has no content.
    if (f.status != FileStatus::secured || f.content.empty())
        return std::nullopt;
    std::lock_guard lock(_mutex);
    // For example, a lifetime of 3600000 ms gives an expiry one hour past nowMs().
    int64_t expires = nowMs() + _linkLifetime.count();
    PresignedLink link;
    link.url = "http://127.0.0.1:" + std::to_string(_port) +
               objectPath(d, f, percentEncode(f.filename)) +
               "?X-Expires=" + std::to_string(expires) +
               "&X-Signature=" + sign(objectPath(d, f, f.filename), expires);
    // Seconds as a fraction: an expiry of 12345678 ms gives 12345.678.
    link.validity = static_cast<double>(expires) / 1000.0;
    return link;
}

void ObjectStore::handle(const httplib::Request& req, httplib::Response& res)
{
    LoggedRequest entry = RequestLog::entryFor(Listener::Store, req, req.method);
    std::vector<std::string> parts;
    {
        // Empty segments are dropped, so the leading slash adds no part.
        std::stringstream ss(req.path);
        std::string part;
        while (std::getline(ss, part, '/'))
            if (!part.empty())
                parts.push_back(part);
    }
    {
        std::lock_guard lock(_mutex);
        ++_hitsTotal;
        // Counted before any check, so rejected and faulted requests count too.
        if (parts.size() == 6)
            ++_hitsByKey[parts[3] + "/" + parts[4]];
    }
    // Injected delays and failures come before the method and signature checks, so even a bad link
    // can be delayed or failed.
    int injected = _switches.delayAndTakeFailure(Listener::Store, req.path, rawQueryOf(req.target));
    auto fail = [&](int status, const std::string& code, const std::string& message) {
        res.status = status;
        res.set_content(storeError(code, message), "application/xml");
        entry.status = status;
        _log.record(std::move(entry));
    };
    if (injected)
        return fail(injected, "InjectedFailure", "Injected failure");
    if (req.method != "GET")
        return fail(405, "MethodNotAllowed", "The specified method is not allowed");
    // Any Authorization header is refused, even alongside a valid signature.
    if (req.has_header("Authorization"))
        return fail(400, "InvalidArgument",
                    "Only one auth mechanism allowed; only the X-Signature query parameter is "
                    "supported");
    auto expires = lookup(entry.query, "X-Expires");
    auto signature = lookup(entry.query, "X-Signature");
    if (!expires || !signature)
        return fail(403, "AccessDenied",
                    "Query-string authentication requires the X-Expires and X-Signature "
                    "parameters");
    int64_t expiresMs = 0;
    try {
        expiresMs = std::stoll(*expires);
    } catch (const std::exception&) {
        return fail(403, "AccessDenied", "Invalid X-Expires");
    }
    bool signatureOk = false;
    {
        std::lock_guard lock(_mutex);
        // The lock is held because sign reads _signingKey, which open can change.
        signatureOk = sign(req.path, expiresMs) == *signature;
    }
    if (!signatureOk)
        return fail(403, "SignatureDoesNotMatch",
                    "The request signature we calculated does not match the signature you "
                    "provided");
    // Checked after the signature, so a changed expiry gives SignatureDoesNotMatch, not expired.
    // An expiry equal to now counts as expired.
    if (expiresMs <= nowMs())
        return fail(403, "AccessDenied", "Request has expired");
    std::optional<Object> object;
    if (parts.size() == 6) {
        int64_t version = 0;
        try {
            // A version that is not a number stays 0 for the lookup.
            version = std::stoll(parts[4]);
        } catch (const std::exception&) {
        }
        object = _lookup(lower(parts[3]), version);
    }
    if (!object || object->content.empty())
        return fail(404, "NoSuchKey", "The specified key does not exist.");
    // content is a path on disk; an unreadable file answers 404 like a missing key.
    std::ifstream in(object->content, std::ios::binary);
    if (!in)
        return fail(404, "NoSuchKey", "The specified key does not exist.");
    // The object is read whole into a shared string, which keeps it alive in the content providers
    // below after handle returns.
    auto data = std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>());
    // A redirect takes precedence over every other switch and sends no body and no ETag.
    if (auto location = _switches.takeRedirect()) {
        res.status = 302;
        res.set_header("Location", *location);
        entry.status = 302;
        _log.record(std::move(entry));
        return;
    }
    if (!object->etag.empty())
        res.set_header("ETag", "\"" + object->etag + "\"");
    // At most one misbehaviour per request, tried in this order, so a pending stall is used before
    // any trickle.
    if (auto pause = _switches.takeStall()) {
        // Half the bytes, a pause without a byte, then the rest.
        size_t half = data->size() / 2;
        FaultSwitches* switches = &_switches;
        res.set_content_provider(
            data->size(), "application/octet-stream",
            [data, half, pause = *pause, switches](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset < half)
                    return sink.write(data->data() + offset, half - offset);
                switches->pause(pause);
                return sink.write(data->data() + offset, data->size() - offset);
            });
        entry.status = 200;
    } else if (auto trickle = _switches.takeTrickle()) {
        // The true length announced, then a byte after each pause.
        FaultSwitches* switches = &_switches;
        res.set_content_provider(
            data->size(), "application/octet-stream",
            [data, pause = *trickle, switches](size_t offset, size_t, httplib::DataSink& sink) {
                // A pause before every byte: a 1000-byte object with 10 ms pauses takes at least
                // 10 s.
                switches->pause(pause);
                // Ends the transfer once stopping begins, so that the listener can stop.
                if (switches->stopping())
                    return false;
                return sink.write(data->data() + offset, 1);
            });
        entry.status = 200;
    } else if (auto endless =
                   _switches.takeEndless(Listener::Store, req.path, rawQueryOf(req.target))) {
        // No length, and the object's bytes over and over until the client gives up.
        answerEndlessly(res, *endless, "application/octet-stream", *data, *data, _switches);
        entry.status = 200;
    } else if (_switches.takeAbort()) {
        // Announce every byte, send half, then drop the connection.
        size_t half = data->size() / 2;
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [data, half](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < half) {
                                         sink.write(data->data() + offset, half - offset);
                                         return true;
                                     }
                                     return false;
                                 });
        // Status 0 marks the cut transfer in the request log.
        entry.status = 0;
    } else {
        res.set_content(*data, "application/octet-stream");
        entry.status = 200;
    }
    _log.record(std::move(entry));
}

int ObjectStore::hits() const
{
    std::lock_guard lock(_mutex);
    // Every request to the store, including rejected ones.
    return _hitsTotal;
}

int ObjectStore::hits(const std::string& fileUuid, int64_t versionId) const
{
    std::lock_guard lock(_mutex);
    // The uuid is lowered here, but handle counts hits under the path segment exactly as sent.
    auto it = _hitsByKey.find(lower(fileUuid) + "/" + std::to_string(versionId));
    return it == _hitsByKey.end() ? 0 : it->second;
}

}  // namespace standin
