#include "tools/stand_in_service/stand_in_service.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "tools/stand_in_service/loopback_server.h"
#include "tools/stand_in_service/password_hash.h"
#include "tools/stand_in_service/service_state.h"
#include "tools/stand_in_service/wire_json.h"

namespace standin {

namespace {

using Clock = std::chrono::system_clock;
using Query = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kApiPrefix = "/api/v2";
constexpr const char* kControlPrefix = "/_control/";
constexpr const char* kBucket = "sorvan-data";

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string percentDecode(std::string_view s, bool plusIsSpace)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string percentEncode(std::string_view s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Name-value pairs of a query string or a form body, decoded, in their order.
Query parsePairs(std::string_view text)
{
    Query out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name = percentDecode(pair.substr(0, eq), true);
            std::string value =
                eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1), true);
            out.emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return out;
}

std::optional<std::string> lookup(const Query& q, const std::string& name)
{
    for (const auto& [k, v] : q)
        if (k == name)
            return v;
    return std::nullopt;
}

void maskPasswords(Json& j)
{
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (lower(it.key()).find("password") != std::string::npos)
                it.value() = "***";
            else
                maskPasswords(it.value());
        }
    } else if (j.is_array()) {
        for (Json& e : j)
            maskPasswords(e);
    }
}

// What the request log may keep of a body.
std::string loggableBody(const std::string& path, const std::string& body)
{
    if (body.empty())
        return body;
    if (path.find("/token") != std::string::npos)
        return "(token form not logged)";
    try {
        Json j = Json::parse(body);
        maskPasswords(j);
        return j.dump();
    } catch (const std::exception&) {
        return lower(body).find("password") == std::string::npos ? body : "(masked)";
    }
}

std::string storeError(const std::string& code, const std::string& message)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
           message + "</Message></Error>\n";
}

bool isAdmin(const User& u)
{
    return u.userType == UserType::admin || u.userType == UserType::superuser;
}
bool isManager(const User& u)
{
    return isAdmin(u) || u.userType == UserType::scopeAdmin;
}

bool isMember(const Scope& s, const std::string& username)
{
    return std::find(s.members.begin(), s.members.end(), username) != s.members.end();
}

ApiError forbidden()
{
    return ApiError(403, "Not enough permissions");
}

bool userEnabled(const User& u, DateTime now)
{
    return u.active && !(u.disableOn && !now.isBefore(*u.disableOn));
}

struct Fault
{
    Listener listener;
    std::string pathContains;
    int remaining;
    int status;                       // 0 for a delay
    std::chrono::milliseconds delay;  // for a delay
};

struct TokenInfo
{
    std::string user;
    int64_t expiresMs;
    int64_t serial;
};

}  // namespace

struct StandInService::Impl
{
    // One call to an endpoint of the service.
    struct Call
    {
        const httplib::Request& req;
        httplib::Response& res;
        Query query;
        const User* user = nullptr;
    };
    using Handler = std::function<Json(Impl&, Call&)>;
    struct Route
    {
        std::string method;
        std::string path;  // below /api/v2, without trailing "/"
        bool secured;
        Handler handler;
    };

    explicit Impl(StandInOptions o) : options(std::move(o)) { buildRoutes(); }

    StandInOptions options;
    std::filesystem::path seedDir;
    mutable std::mutex mutex;
    std::condition_variable stopCv;
    bool stopping = false;
    bool running = false;
    ServiceState state;
    std::map<std::string, TokenInfo> accessTokens;
    std::map<std::string, TokenInfo> refreshTokens;
    int64_t nextSerial = 1;
    std::vector<Fault> faults;
    std::chrono::milliseconds globalDelay{0};
    int abortsPending = 0;
    std::vector<LoggedRequest> log;
    int storeHitsTotal = 0;
    std::map<std::string, int> storeHitsByKey;
    std::string signingKey;
    std::vector<Route> routes;
    std::unique_ptr<LoopbackServer> api;
    std::unique_ptr<LoopbackServer> store;
    std::thread apiThread;
    std::thread storeThread;
    int apiPort = 0;
    int storePortNo = 0;

    // ---- switches ----

    // Takes the delay and the injected failure that apply to this request.
    std::pair<std::chrono::milliseconds, int> takeFaults(Listener l, const std::string& path)
    {
        std::lock_guard lock(mutex);
        std::chrono::milliseconds delay = globalDelay;
        int status = 0;
        bool delayTaken = false;
        for (auto it = faults.begin(); it != faults.end();) {
            bool match = it->listener == l && path.find(it->pathContains) != std::string::npos;
            bool wanted = it->status ? status == 0 : !delayTaken;
            if (match && wanted) {
                if (it->status)
                    status = it->status;
                else {
                    delay += it->delay;
                    delayTaken = true;
                }
                if (--it->remaining <= 0) {
                    it = faults.erase(it);
                    continue;
                }
            }
            ++it;
        }
        return {delay, status};
    }

    void wait(std::chrono::milliseconds delay)
    {
        if (delay.count() <= 0)
            return;
        std::unique_lock lock(mutex);
        stopCv.wait_for(lock, delay, [this] { return stopping; });
    }

    void record(LoggedRequest entry)
    {
        if (options.printRequests)
            std::cerr << (entry.listener == Listener::Api ? "api   " : "store ") << entry.method
                      << " " << entry.path << " -> " << entry.status << std::endl;
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }

    LoggedRequest makeEntry(Listener l, const httplib::Request& req, const std::string& method)
    {
        LoggedRequest e;
        e.listener = l;
        e.method = method;
        e.path = req.path;
        size_t q = req.target.find('?');
        if (q != std::string::npos)
            e.query = parsePairs(std::string_view(req.target).substr(q + 1));
        e.contentType = req.get_header_value("Content-Type");
        e.body = loggableBody(req.path, req.body);
        e.hasAuthorization = req.has_header("Authorization");
        e.authState = "none";
        return e;
    }

    // ---- tokens ----

    Json issueToken(const std::string& username)
    {
        int64_t now = nowMs();
        std::string access = randomHex(32);
        std::string refresh = randomHex(32);
        int64_t serial = nextSerial++;
        int64_t accessExpiry = now + options.accessTokenLifetime.count() * 1000;
        accessTokens[access] = {username, accessExpiry, serial};
        refreshTokens[refresh] = {username, now + options.refreshTokenLifetime.count() * 1000,
                                  serial};
        Json j = Json::object();
        j["access_token"] = access;
        j["refresh_token"] = refresh;
        j["expires_at"] = accessExpiry >= 0 ? accessExpiry / 1000 : -((-accessExpiry + 999) / 1000);
        j["token_type"] = "bearer";
        return j;
    }

    // Resolves the bearer token; fills the log entry; throws 401 when it is unusable.
    const User* authenticate(const httplib::Request& req, LoggedRequest& entry)
    {
        std::string header = req.get_header_value("Authorization");
        if (header.empty())
            throw ApiError(401, "Not authenticated");
        if (lower(header.substr(0, 7)) != "bearer ") {
            entry.authState = "invalid";
            throw ApiError(401, "Not authenticated");
        }
        std::string token = header.substr(7);
        auto it = accessTokens.find(token);
        if (it == accessTokens.end()) {
            entry.authState = "invalid";
            throw ApiError(401, "Could not validate credentials");
        }
        entry.user = it->second.user;
        entry.tokenSerial = it->second.serial;
        if (it->second.expiresMs <= nowMs()) {
            entry.authState = "expired";
            throw ApiError(401, "Token has expired");
        }
        const User* u = state.findUser(it->second.user);
        if (!u || !userEnabled(*u, DateTime::nowUtc())) {
            entry.authState = "invalid";
            throw ApiError(401, "Inactive user");
        }
        entry.authState = "valid";
        return u;
    }

    // ---- links ----

    std::string sign(const std::string& path, int64_t expiresMs) const
    {
        QByteArray msg =
            QByteArray::fromStdString("GET\n" + path + "\n" + std::to_string(expiresMs));
        return QMessageAuthenticationCode::hash(msg, QByteArray::fromStdString(signingKey),
                                                QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }

    std::optional<PresignedLink> linkFor(const Dataset& d, const FileVersion& f) const
    {
        if (f.status != FileStatus::secured || f.content.empty())
            return std::nullopt;
        std::string path = std::string("/") + kBucket + "/" + d.scopeUuid + "/" + d.uuid + "/" +
                           f.uuid + "/" + std::to_string(f.versionId) + "/" + f.filename;
        int64_t expires = nowMs() + options.linkLifetime.count();
        std::string encoded = std::string("/") + kBucket + "/" + d.scopeUuid + "/" + d.uuid + "/" +
                              f.uuid + "/" + std::to_string(f.versionId) + "/" +
                              percentEncode(f.filename);
        PresignedLink link;
        link.url = "http://127.0.0.1:" + std::to_string(storePortNo) + encoded +
                   "?X-Expires=" + std::to_string(expires) + "&X-Signature=" + sign(path, expires);
        link.validity = static_cast<double>(expires) / 1000.0;
        return link;
    }

    Json datasetJson(const Dataset& d) const
    {
        std::vector<std::optional<PresignedLink>> links;
        for (const FileVersion& f : d.files)
            links.push_back(linkFor(d, f));
        return datasetReadJson(state, d, links);
    }

    // ---- request helpers ----

    static std::string requireQuery(const Call& c, const std::string& name)
    {
        auto v = lookup(c.query, name);
        if (!v)
            throw validationError({"query", name}, "field required", "value_error.missing");
        return *v;
    }

    static std::string requireUuidQuery(const Call& c, const std::string& name)
    {
        std::string v = requireQuery(c, name);
        if (!isUuid(v))
            throw validationError({"query", name}, "value is not a valid uuid", "type_error.uuid");
        return lower(v);
    }

    static int64_t intQuery(const Call& c, const std::string& name, int64_t fallback)
    {
        auto v = lookup(c.query, name);
        if (!v)
            return fallback;
        int64_t n = 0;
        size_t used = 0;
        try {
            n = std::stoll(*v, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != v->size())
            throw validationError({"query", name}, "value is not a valid integer",
                                  "type_error.integer");
        if (n < 0)
            throw validationError({"query", name},
                                  "ensure this value is greater than or equal to 0",
                                  "value_error.number.not_ge");
        return n;
    }

    template <typename T>
    static Json page(const std::vector<T>& items, const Call& c, int64_t defaultLimit,
                     const std::function<Json(const T&)>& toJson)
    {
        int64_t offset = intQuery(c, "offset", 0);
        int64_t limit = intQuery(c, "limit", defaultLimit);
        Json out = Json::array();
        for (int64_t i = offset; i < static_cast<int64_t>(items.size()) && i < offset + limit; ++i)
            out.push_back(toJson(items[static_cast<size_t>(i)]));
        return out;
    }

    std::vector<std::string> visibleScopes(const User& u) const
    {
        std::vector<std::string> out;
        for (const auto& [uuid, s] : state.scopes)
            if (isAdmin(u) || isMember(s, u.username))
                out.push_back(uuid);
        return out;
    }

    bool canSee(const User& u, const Dataset& d) const
    {
        const Scope* s = state.findScope(d.scopeUuid);
        return isAdmin(u) || (s && isMember(*s, u.username));
    }

    Scope& scopeOr404(const std::string& uuid)
    {
        auto it = state.scopes.find(uuid);
        if (it == state.scopes.end())
            throw ApiError(404, "Scope not found");
        return it->second;
    }

    Schema& schemaOr404(const std::string& uuid)
    {
        auto it = state.schemas.find(uuid);
        if (it == state.schemas.end())
            throw ApiError(404, "Schema not found");
        return it->second;
    }

    User& userOr404(const std::string& name)
    {
        auto it = state.users.find(name);
        if (it == state.users.end())
            throw ApiError(404, "User not found");
        return it->second;
    }

    Dataset& datasetFor(const Call& c)
    {
        std::string uuid = requireUuidQuery(c, "dataset_uuid");
        Dataset* d = state.findDataset(uuid);
        if (!d)
            throw ApiError(404, "Dataset not found");
        if (!canSee(*c.user, *d))
            throw forbidden();
        return *d;
    }

    static DatasetFilter readFilter(const BodyReader& b, bool withSearch)
    {
        DatasetFilter f;
        if (auto v = b.textList("scope_uuids")) {
            for (std::string& s : *v)
                s = lower(s);
            f.scopeUuids = *v;
        }
        if (auto v = b.textListMap("attributes"))
            f.attributes = *v;
        if (withSearch) {
            if (auto v = b.text("search_query"))
                f.searchQuery = *v;
            f.ranking = b.integer("ranking");
            f.startDate = b.dateTime("start_date");
            f.endDate = b.dateTime("end_date");
        }
        return f;
    }

    static void checkEmail(const std::optional<std::string>& email)
    {
        if (email && (email->find('@') == std::string::npos || email->front() == '@' ||
                      email->back() == '@'))
            throw validationError({"body", "email"}, "value is not a valid email address",
                                  "value_error.email");
    }

    static void checkNotEmpty(const std::optional<std::string>& v, const char* key)
    {
        if (v && v->empty())
            throw validationError({"body", key}, "ensure this value has at least 1 characters",
                                  "value_error.any_str.min_length");
    }

    static std::string checkedUuid(const BodyReader& b, const char* key)
    {
        std::string v = *b.text(key, true);
        if (!isUuid(v))
            throw validationError({"body", key}, "value is not a valid uuid", "type_error.uuid");
        return lower(v);
    }

    void buildRoutes();

    // ---- endpoints ----

    Json token(Call& c)
    {
        if (c.req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") ==
            std::string::npos)
            throw validationError({"body", "grant_type"}, "field required", "value_error.missing");
        Query form = parsePairs(c.req.body);
        auto grant = lookup(form, "grant_type");
        if (!grant)
            throw validationError({"body", "grant_type"}, "field required", "value_error.missing");
        DateTime now = DateTime::nowUtc();
        if (*grant == "password") {
            auto username = lookup(form, "username");
            auto password = lookup(form, "password");
            if (!username)
                throw validationError({"body", "username"}, "field required",
                                      "value_error.missing");
            if (!password)
                throw validationError({"body", "password"}, "field required",
                                      "value_error.missing");
            const User* u = state.findUser(*username);
            if (!u || !verifyPassword(*password, u->passwordHash))
                throw ApiError(401, "Incorrect username or password");
            if (!userEnabled(*u, now))
                throw ApiError(401, "Inactive user");
            return issueToken(u->username);
        }
        if (*grant == "refresh_token") {
            auto refresh = lookup(form, "refresh_token");
            if (!refresh)
                throw validationError({"body", "refresh_token"}, "field required",
                                      "value_error.missing");
            auto it = refreshTokens.find(*refresh);
            if (it == refreshTokens.end() || it->second.expiresMs <= nowMs())
                throw ApiError(401, "Invalid refresh token");
            const User* u = state.findUser(it->second.user);
            if (!u || !userEnabled(*u, now))
                throw ApiError(401, "Inactive user");
            return issueToken(u->username);
        }
        throw validationError({"body", "grant_type"},
                              "string does not match regex \"^(password|refresh_token)$\"",
                              "value_error.str.regex");
    }

    Json userMe(Call& c) { return userReadWithScopesJson(state, *c.user); }

    Json updateUserMe(Call& c)
    {
        std::string name = requireQuery(c, "username");
        if (name != c.user->username)
            throw forbidden();
        BodyReader b(c.req.body);
        auto firstname = b.text("firstname"), lastname = b.text("lastname"),
             email = b.text("email"), password = b.text("password");
        checkEmail(email);
        checkNotEmpty(password, "password");
        User& u = userOr404(name);
        if (firstname)
            u.firstname = *firstname;
        if (lastname)
            u.lastname = *lastname;
        if (email)
            u.email = *email;
        if (password)
            u.passwordHash = hashPassword(*password);
        u.modified = DateTime::nowUtc();
        return userReadWithScopesJson(state, u);
    }

    Json users(Call& c)
    {
        if (c.user->userType == UserType::standardUser)
            throw forbidden();
        std::vector<const User*> all;
        for (const auto& [name, u] : state.users)
            all.push_back(&u);
        return page<const User*>(all, c, 100, [](const User* u) { return userReadJson(*u); });
    }

    Json readUser(Call& c)
    {
        std::string name = requireQuery(c, "username");
        if (name != c.user->username && c.user->userType == UserType::standardUser)
            throw forbidden();
        return userReadWithScopesJson(state, userOr404(name));
    }

    Json createUser(Call& c)
    {
        if (!isAdmin(*c.user))
            throw forbidden();
        BodyReader b(c.req.body);
        User u;
        u.username = *b.text("username", true);
        u.firstname = *b.text("firstname", true);
        u.lastname = *b.text("lastname", true);
        u.email = *b.text("email", true);
        if (auto t = b.text("user_type")) {
            auto type = userTypeFromWire(*t);
            if (!type)
                throw validationError({"body", "user_type"},
                                      "value is not a valid enumeration member; permitted: "
                                      "'admin', 'scope_admin', 'standard_user', 'superuser'",
                                      "type_error.enum");
            u.userType = *type;
        }
        u.disableOn = b.dateTime("disable_on");
        std::string password = *b.text("password", true);
        checkNotEmpty(u.username, "username");
        checkEmail(u.email);
        checkNotEmpty(password, "password");
        if (state.users.count(u.username))
            throw ApiError(409, "User already exists");
        u.passwordHash = hashPassword(password);
        u.created = u.modified = DateTime::nowUtc();
        u.active = true;
        auto& stored = state.users[u.username] = u;
        return userReadJson(stored);
    }

    Json updateUser(Call& c)
    {
        if (!isAdmin(*c.user))
            throw forbidden();
        std::string name = requireQuery(c, "username");
        BodyReader b(c.req.body);
        auto firstname = b.text("firstname"), lastname = b.text("lastname"),
             email = b.text("email"), password = b.text("password");
        auto disableOn = b.dateTime("disable_on");
        std::optional<UserType> type;
        if (auto t = b.text("user_type")) {
            type = userTypeFromWire(*t);
            if (!type)
                throw validationError({"body", "user_type"},
                                      "value is not a valid enumeration member; permitted: "
                                      "'admin', 'scope_admin', 'standard_user', 'superuser'",
                                      "type_error.enum");
        }
        std::optional<bool> active;
        if (b.has("active")) {
            // The client sends this one as a text; a JSON boolean is taken as well.
            auto raw = *b.any("active");
            std::string t = raw.is_boolean()  ? (raw.get<bool>() ? "true" : "false")
                            : raw.is_string() ? lower(raw.get<std::string>())
                                              : "";
            if (t == "true" || t == "1" || t == "yes" || t == "on")
                active = true;
            else if (t == "false" || t == "0" || t == "no" || t == "off")
                active = false;
            else
                throw validationError({"body", "active"}, "value could not be parsed to a boolean",
                                      "type_error.bool");
        }
        checkEmail(email);
        checkNotEmpty(password, "password");
        User& u = userOr404(name);
        if (firstname)
            u.firstname = *firstname;
        if (lastname)
            u.lastname = *lastname;
        if (email)
            u.email = *email;
        if (password)
            u.passwordHash = hashPassword(*password);
        if (disableOn)
            u.disableOn = disableOn;
        if (type)
            u.userType = *type;
        if (active)
            u.active = *active;
        u.modified = DateTime::nowUtc();
        return userReadJson(u);
    }

    std::vector<const Scope*> sortedScopes(const User* visibleTo) const
    {
        std::vector<const Scope*> out;
        for (const auto& [uuid, s] : state.scopes)
            if (!visibleTo || visibleTo->userType != UserType::standardUser ||
                isMember(s, visibleTo->username))
                out.push_back(&s);
        std::stable_sort(out.begin(), out.end(),
                         [](const Scope* a, const Scope* b) { return a->name < b->name; });
        return out;
    }

    Json scopes(Call& c)
    {
        return page<const Scope*>(sortedScopes(c.user), c, 100, [this](const Scope* s) {
            return scopeReadWithUsersJson(state, *s);
        });
    }

    Json readScope(Call& c)
    {
        Scope& s = scopeOr404(requireUuidQuery(c, "scope_uuid"));
        if (c.user->userType == UserType::standardUser && !isMember(s, c.user->username))
            throw forbidden();
        return scopeReadWithUsersJson(state, s);
    }

    void checkScopeName(const std::string& name, const std::string& exceptUuid) const
    {
        for (const auto& [uuid, s] : state.scopes)
            if (uuid != exceptUuid && s.name == name)
                throw ApiError(409, "A scope with this name already exists");
    }

    Json createScope(Call& c)
    {
        if (!isManager(*c.user))
            throw forbidden();
        BodyReader b(c.req.body);
        Scope s;
        s.name = *b.text("name", true);
        s.uuid = checkedUuid(b, "uuid");
        s.description = *b.text("description", true);
        checkNotEmpty(s.name, "name");
        if (state.scopes.count(s.uuid))
            throw ApiError(409, "Scope already exists");
        checkScopeName(s.name, s.uuid);
        s.created = s.modified = DateTime::nowUtc();
        auto& stored = state.scopes[s.uuid] = s;
        return scopeReadWithUsersJson(state, stored);
    }

    Json updateScope(Call& c)
    {
        if (!isManager(*c.user))
            throw forbidden();
        std::string uuid = requireUuidQuery(c, "scope_uuid");
        BodyReader b(c.req.body);
        auto name = b.text("name"), description = b.text("description");
        auto archived = b.boolean("archived");
        checkNotEmpty(name, "name");
        Scope& s = scopeOr404(uuid);
        if (name)
            checkScopeName(*name, uuid);
        if (name)
            s.name = *name;
        if (description)
            s.description = *description;
        if (archived)
            s.archived = *archived;
        s.modified = DateTime::nowUtc();
        return scopeReadWithUsersJson(state, s);
    }

    Json assignSchema(Call& c)
    {
        if (!isManager(*c.user))
            throw forbidden();
        std::string scopeUuid = requireUuidQuery(c, "scope_uuid");
        std::string schemaUuid = requireUuidQuery(c, "schema_uuid");
        Scope& s = scopeOr404(scopeUuid);
        schemaOr404(schemaUuid);
        s.schemaUuid = schemaUuid;
        s.modified = DateTime::nowUtc();
        return scopeReadWithUsersJson(state, s);
    }

    Json removeSchema(Call& c)
    {
        if (!isManager(*c.user))
            throw forbidden();
        std::string scopeUuid = requireUuidQuery(c, "scope_uuid");
        std::string schemaUuid = requireUuidQuery(c, "schema_uuid");
        Scope& s = scopeOr404(scopeUuid);
        schemaOr404(schemaUuid);
        if (s.schemaUuid != schemaUuid)
            throw ApiError(404, "Schema is not assigned to this scope");
        s.schemaUuid.reset();
        s.modified = DateTime::nowUtc();
        return scopeReadWithUsersJson(state, s);
    }

    Json assignMember(Call& c)
    {
        if (!isManager(*c.user))
            throw forbidden();
        std::string scopeUuid = requireUuidQuery(c, "scope_uuid");
        std::string name = requireQuery(c, "username");
        Scope& s = scopeOr404(scopeUuid);
        userOr404(name);
        if (!isMember(s, name))
            s.members.push_back(name);
        return scopeReadWithUsersJson(state, s);
    }

    Json removeMember(Call& c)
    {
        if (!isManager(*c.user))
            throw forbidden();
        std::string scopeUuid = requireUuidQuery(c, "scope_uuid");
        std::string name = requireQuery(c, "username");
        Scope& s = scopeOr404(scopeUuid);
        userOr404(name);
        auto it = std::find(s.members.begin(), s.members.end(), name);
        if (it == s.members.end())
            throw ApiError(404, "User is not a member of this scope");
        s.members.erase(it);
        return scopeReadWithUsersJson(state, s);
    }

    Json schemas(Call& c)
    {
        std::vector<const Schema*> all;
        for (const auto& [uuid, s] : state.schemas)
            all.push_back(&s);
        std::stable_sort(all.begin(), all.end(),
                         [](const Schema* a, const Schema* b) { return a->name < b->name; });
        return page<const Schema*>(
            all, c, 100, [this](const Schema* s) { return schemaReadWithScopesJson(state, *s); });
    }

    Json createSchema(Call& c)
    {
        if (!isManager(*c.user))
            throw forbidden();
        BodyReader b(c.req.body);
        Schema s;
        s.uuid = checkedUuid(b, "uuid");
        s.name = *b.text("name", true);
        s.description = b.text("description");
        s.schema = *b.any("schema", true);
        checkNotEmpty(s.name, "name");
        if (state.schemas.count(s.uuid))
            throw ApiError(409, "Schema already exists");
        s.created = s.modified = DateTime::nowUtc();
        auto& stored = state.schemas[s.uuid] = s;
        return schemaReadWithScopesJson(state, stored);
    }

    Json updateSchema(Call& c)
    {
        if (!isManager(*c.user))
            throw forbidden();
        std::string uuid = requireUuidQuery(c, "schema_uuid");
        BodyReader b(c.req.body);
        auto name = b.text("name"), description = b.text("description");
        auto schema = b.any("schema");
        checkNotEmpty(name, "name");
        Schema& s = schemaOr404(uuid);
        if (name)
            s.name = *name;
        if (description)
            s.description = *description;
        if (schema)
            s.schema = *schema;
        s.modified = DateTime::nowUtc();
        return schemaReadWithScopesJson(state, s);
    }

    Json readDataset(Call& c) { return datasetJson(datasetFor(c)); }

    Json updateDataset(Call& c)
    {
        // Validate the whole body before anything changes.
        BodyReader b(c.req.body);
        auto altUid = b.text("alt_uid"), name = b.text("name"), description = b.text("description");
        auto keywords = b.textList("keywords");
        auto ranking = b.integer("ranking");
        auto attributes = b.textMap("attributes");
        Dataset& d = datasetFor(c);
        if (altUid)
            d.altUid = *altUid;
        if (name)
            d.name = *name;
        if (description)
            d.description = *description;
        if (keywords)
            d.keywords = *keywords;
        if (ranking)
            d.ranking = *ranking;
        if (attributes)
            d.attributes = *attributes;
        d.modified = DateTime::nowUtc();
        return datasetJson(d);
    }

    Json search(Call& c)
    {
        BodyReader b(c.req.body);
        DatasetFilter f = readFilter(b, true);
        auto found = state.select(f, visibleScopes(*c.user));
        return page<const Dataset*>(found, c, 100,
                                    [this](const Dataset* d) { return datasetJson(*d); });
    }

    Json distinctDates(Call& c)
    {
        BodyReader b(c.req.body);
        std::set<std::string> days;
        for (const Dataset* d : state.select(readFilter(b, false), visibleScopes(*c.user))) {
            auto f = d->collected.toUtc().fields();
            char text[16];
            std::snprintf(text, sizeof(text), "%04d-%02d-%02d", f.year, f.month, f.day);
            days.insert(text);
        }
        Json out = Json::array();
        for (const std::string& d : days)
            out.push_back(d);
        return out;
    }

    Json distinctAttributes(Call& c)
    {
        BodyReader b(c.req.body);
        DatasetFilter f = readFilter(b, false);
        auto visible = visibleScopes(*c.user);
        // Faceted: the values of one attribute ignore that attribute's own
        // condition, so a filter never hides its own alternatives.
        std::set<std::string> names;
        for (const Dataset* d : state.select(f, visible))
            if (d->attributes)
                for (const auto& [k, v] : *d->attributes)
                    names.insert(k);
        for (const auto& [k, v] : f.attributes)
            names.insert(k);
        Json out = Json::object();
        for (const std::string& name : names) {
            std::set<std::string> values;
            for (const Dataset* d : state.select(f, visible, &name))
                if (d->attributes) {
                    auto it = d->attributes->find(name);
                    if (it != d->attributes->end())
                        values.insert(it->second);
                }
            if (values.empty())
                continue;
            Json list = Json::array();
            for (const std::string& v : values)
                list.push_back(v);
            out[name] = std::move(list);
        }
        return out;
    }

    Json readFile(Call& c)
    {
        BodyReader b(c.req.body);
        std::string uuid = lower(*b.text("uuid", true));
        auto version = b.integer("version_id");
        const Dataset* d = state.datasetOfFile(uuid);
        if (!d)
            throw ApiError(404, "File not found");
        if (!canSee(*c.user, *d))
            throw forbidden();
        Json out = Json::array();
        for (const FileVersion* f : state.fileVersions(uuid))
            if (!version || f->versionId == *version) {
                const Dataset* owner = nullptr;
                for (const Dataset& ds : state.datasets)
                    for (const FileVersion& fv : ds.files)
                        if (&fv == f)
                            owner = &ds;
                out.push_back(fileReadJson(*f, owner ? linkFor(*owner, *f) : std::nullopt));
            }
        if (out.empty())
            throw ApiError(404, "File version not found");
        return out;
    }

    // ---- dispatch ----

    void handleApi(const httplib::Request& req, httplib::Response& res);
    void handleStore(const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res,
                       const std::string& method);

    // ---- switches (shared by the methods and the control endpoint) ----

    void addFault(Fault f)
    {
        std::lock_guard lock(mutex);
        faults.push_back(std::move(f));
    }
};

void StandInService::Impl::buildRoutes()
{
    auto r = [this](std::string method, std::string path, bool secured, Json (Impl::*fn)(Call&)) {
        routes.push_back({std::move(method), std::move(path), secured,
                          [fn](Impl& self, Call& c) { return (self.*fn)(c); }});
    };
    r("POST", "/token", false, &Impl::token);
    r("GET", "/user/me", true, &Impl::userMe);
    r("PATCH", "/user/me", true, &Impl::updateUserMe);
    r("GET", "/users", true, &Impl::users);
    r("GET", "/user", true, &Impl::readUser);
    r("POST", "/user", true, &Impl::createUser);
    r("PATCH", "/user", true, &Impl::updateUser);
    r("GET", "/scopes", true, &Impl::scopes);
    r("GET", "/scope", true, &Impl::readScope);
    r("POST", "/scope", true, &Impl::createScope);
    r("PATCH", "/scope", true, &Impl::updateScope);
    r("PUT", "/scope/assign_schema", true, &Impl::assignSchema);
    r("DELETE", "/scope/remove_schema", true, &Impl::removeSchema);
    r("PUT", "/scope/assign_members", true, &Impl::assignMember);
    r("DELETE", "/scope/remove_members", true, &Impl::removeMember);
    r("GET", "/schemas", true, &Impl::schemas);
    r("POST", "/schema", true, &Impl::createSchema);
    r("PATCH", "/schema", true, &Impl::updateSchema);
    r("GET", "/dataset", true, &Impl::readDataset);
    r("PATCH", "/dataset", true, &Impl::updateDataset);
    r("POST", "/datasets/search", true, &Impl::search);
    r("POST", "/datasets/distinct_dates", true, &Impl::distinctDates);
    r("POST", "/datasets/attributes", true, &Impl::distinctAttributes);
    r("GET", "/file", true, &Impl::readFile);
}

void StandInService::Impl::handleApi(const httplib::Request& req, httplib::Response& res)
{
    std::string method = LoopbackServer::methodOf(req);
    if (req.path.rfind(kControlPrefix, 0) == 0) {
        handleControl(req, res, method);
        return;
    }
    LoggedRequest entry = makeEntry(Listener::Api, req, method);
    auto [delay, injected] = takeFaults(Listener::Api, req.path);
    wait(delay);
    auto reply = [&](int status, const std::string& body) {
        res.status = status;
        res.set_content(body, "application/json");
        if (status == 401 && options.authenticateHeader)
            res.set_header("WWW-Authenticate", "Bearer");
    };
    if (injected) {
        reply(injected, errorBody("Injected failure"));
        entry.status = injected;
        record(std::move(entry));
        return;
    }
    try {
        std::lock_guard lock(mutex);
        std::string path = req.path;
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (path.rfind(kApiPrefix, 0) != 0)
            throw ApiError(404, "Not Found");
        path = path.substr(std::string(kApiPrefix).size());
        const Route* route = nullptr;
        bool pathKnown = false;
        for (const Route& r : routes)
            if (r.path == path) {
                pathKnown = true;
                if (r.method == method)
                    route = &r;
            }
        if (!route)
            throw ApiError(pathKnown ? 405 : 404, pathKnown ? "Method Not Allowed" : "Not Found");
        Call call{req, res, entry.query, nullptr};
        if (route->secured)
            call.user = authenticate(req, entry);
        Json body = route->handler(*this, call);
        reply(200, body.dump());
    } catch (const ApiError& e) {
        reply(e.status, errorBody(e.detail));
    } catch (const std::exception& e) {
        std::cerr << "stand-in service: internal error on " << method << " " << req.path << ": "
                  << e.what() << std::endl;
        reply(500, errorBody("Internal Server Error"));
    }
    entry.status = res.status;
    record(std::move(entry));
}

void StandInService::Impl::handleStore(const httplib::Request& req, httplib::Response& res)
{
    LoggedRequest entry = makeEntry(Listener::Store, req, req.method);
    // /sorvan-data/<scope>/<dataset>/<file>/<version>/<filename>
    std::vector<std::string> parts;
    {
        std::stringstream ss(req.path);
        std::string part;
        while (std::getline(ss, part, '/'))
            if (!part.empty())
                parts.push_back(part);
    }
    std::string key = parts.size() == 6 ? parts[3] + "/" + parts[4] : std::string();
    {
        std::lock_guard lock(mutex);
        ++storeHitsTotal;
        if (!key.empty())
            ++storeHitsByKey[key];
    }
    auto [delay, injected] = takeFaults(Listener::Store, req.path);
    wait(delay);
    auto fail = [&](int status, const std::string& code, const std::string& message) {
        res.status = status;
        res.set_content(storeError(code, message), "application/xml");
        entry.status = status;
        record(std::move(entry));
    };
    if (injected)
        return fail(injected, "InjectedFailure", "Injected failure");
    if (req.method != "GET")
        return fail(405, "MethodNotAllowed", "The specified method is not allowed");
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
    std::filesystem::path content;
    std::string etag;
    bool signatureOk = false;
    {
        std::lock_guard lock(mutex);
        signatureOk = sign(req.path, expiresMs) == *signature;
        if (signatureOk && parts.size() == 6) {
            int64_t version = 0;
            try {
                version = std::stoll(parts[4]);
            } catch (const std::exception&) {
            }
            for (FileVersion* f : state.fileVersions(lower(parts[3])))
                if (f->versionId == version && f->status == FileStatus::secured) {
                    content = f->content;
                    etag = f->etag.value_or("");
                }
        }
    }
    if (!signatureOk)
        return fail(403, "SignatureDoesNotMatch",
                    "The request signature we calculated does not match the signature you "
                    "provided");
    if (expiresMs <= nowMs())
        return fail(403, "AccessDenied", "Request has expired");
    if (content.empty())
        return fail(404, "NoSuchKey", "The specified key does not exist.");
    std::ifstream in(content, std::ios::binary);
    if (!in)
        return fail(404, "NoSuchKey", "The specified key does not exist.");
    auto data = std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>());
    bool abort = false;
    {
        std::lock_guard lock(mutex);
        if (abortsPending > 0) {
            --abortsPending;
            abort = true;
        }
    }
    if (!etag.empty())
        res.set_header("ETag", "\"" + etag + "\"");
    if (abort) {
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
        entry.status = 0;
    } else {
        res.set_content(*data, "application/octet-stream");
        entry.status = 200;
    }
    record(std::move(entry));
}

void StandInService::Impl::handleControl(const httplib::Request& req, httplib::Response& res,
                                         const std::string& method)
{
    auto reply = [&](int status, const Json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    };
    if (!options.controlEndpoint)
        return reply(404, Json{{"detail", "Not Found"}});
    Query q;
    size_t qpos = req.target.find('?');
    if (qpos != std::string::npos)
        q = parsePairs(std::string_view(req.target).substr(qpos + 1));
    auto num = [&](const char* name, int64_t fallback) -> int64_t {
        auto v = lookup(q, name);
        if (!v)
            return fallback;
        try {
            return std::stoll(*v);
        } catch (const std::exception&) {
            throw ApiError(422, std::string("\"") + name + "\" is not an integer");
        }
    };
    auto listener = [&] {
        return lookup(q, "listener").value_or("api") == "store" ? Listener::Store : Listener::Api;
    };
    std::string what = req.path.substr(std::string(kControlPrefix).size());
    if (!what.empty() && what.back() == '/')
        what.pop_back();
    try {
        if (what == "fail_next" && method == "POST") {
            addFault({listener(), lookup(q, "path").value_or(""), static_cast<int>(num("count", 1)),
                      static_cast<int>(num("status", 500)), std::chrono::milliseconds(0)});
        } else if (what == "delay_next" && method == "POST") {
            addFault({listener(), lookup(q, "path").value_or(""), static_cast<int>(num("count", 1)),
                      0, std::chrono::milliseconds(num("ms", 1000))});
        } else if (what == "delay" && method == "POST") {
            std::lock_guard lock(mutex);
            globalDelay = std::chrono::milliseconds(num("ms", 0));
        } else if (what == "abort_next_transfer" && method == "POST") {
            std::lock_guard lock(mutex);
            abortsPending += static_cast<int>(num("count", 1));
        } else if (what == "token_lifetime" && method == "POST") {
            std::lock_guard lock(mutex);
            options.accessTokenLifetime = std::chrono::seconds(num("seconds", 1800));
        } else if (what == "refresh_token_lifetime" && method == "POST") {
            std::lock_guard lock(mutex);
            options.refreshTokenLifetime = std::chrono::seconds(num("seconds", 7 * 24 * 3600));
        } else if (what == "link_lifetime" && method == "POST") {
            std::lock_guard lock(mutex);
            options.linkLifetime = std::chrono::milliseconds(num("ms", 3600 * 1000));
        } else if (what == "expire_tokens" && method == "POST") {
            std::lock_guard lock(mutex);
            for (auto& [t, info] : accessTokens)
                info.expiresMs = nowMs() - 1000;
        } else if (what == "expire_refresh_tokens" && method == "POST") {
            std::lock_guard lock(mutex);
            for (auto& [t, info] : refreshTokens)
                info.expiresMs = nowMs() - 1000;
        } else if (what == "file_status" && method == "POST") {
            auto status = fileStatusFromWire(lookup(q, "status").value_or(""));
            if (!status)
                throw ApiError(422, "\"status\" must be announced, pending or secured");
            std::lock_guard lock(mutex);
            bool found = false;
            for (FileVersion* f : state.fileVersions(lower(lookup(q, "uuid").value_or(""))))
                if (f->versionId == num("version_id", 1)) {
                    f->status = *status;
                    f->modified = DateTime::nowUtc();
                    found = true;
                }
            if (!found)
                throw ApiError(404, "File version not found");
        } else if (what == "reset" && method == "POST") {
            std::lock_guard lock(mutex);
            faults.clear();
            globalDelay = std::chrono::milliseconds(0);
            abortsPending = 0;
        } else if (what == "requests" && method == "GET") {
            std::lock_guard lock(mutex);
            Json out = Json::array();
            for (const LoggedRequest& e : log) {
                Json j = Json::object();
                j["listener"] = e.listener == Listener::Api ? "api" : "store";
                j["method"] = e.method;
                j["path"] = e.path;
                Json query = Json::array();
                for (const auto& [k, v] : e.query)
                    query.push_back(Json::array({k, v}));
                j["query"] = std::move(query);
                j["content_type"] = e.contentType;
                j["body"] = e.body;
                j["has_authorization"] = e.hasAuthorization;
                j["auth_state"] = e.authState;
                j["user"] = e.user;
                j["token_serial"] = e.tokenSerial;
                j["status"] = e.status;
                out.push_back(std::move(j));
            }
            return reply(200, out);
        } else if (what == "requests" && method == "DELETE") {
            std::lock_guard lock(mutex);
            log.clear();
        } else if (what == "store_hits" && method == "GET") {
            std::lock_guard lock(mutex);
            return reply(200, Json{{"total", storeHitsTotal}});
        } else {
            return reply(404, Json{{"detail", "Not Found"}});
        }
    } catch (const ApiError& e) {
        return reply(e.status, Json{{"detail", e.detail}});
    }
    reply(200, Json{{"ok", true}});
}

// ---- public face ----

StandInService::StandInService(StandInOptions options)
    : _impl(std::make_unique<Impl>(std::move(options)))
{}

StandInService::~StandInService()
{
    stop();
}

namespace {

void bindLoopback(LoopbackServer& server, int wanted, int& bound, const char* what)
{
    if (wanted > 0) {
        if (!server.bind_to_port("127.0.0.1", wanted))
            throw std::runtime_error(std::string("cannot listen for the ") + what +
                                     " on 127.0.0.1:" + std::to_string(wanted));
        bound = wanted;
    } else {
        bound = server.bind_to_any_port("127.0.0.1");
        if (bound <= 0)
            throw std::runtime_error(std::string("cannot listen for the ") + what +
                                     " on 127.0.0.1");
    }
}

void waitRunning(const LoopbackServer& server)
{
    for (int i = 0; i < 500 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

void StandInService::start(const std::filesystem::path& seedDir)
{
    if (isRunning())
        throw std::runtime_error("the stand-in service is already running");
    Impl& d = *_impl;
    ServiceState loaded = ServiceState::load(seedDir, DateTime::nowUtc());
    {
        std::lock_guard lock(d.mutex);
        d.seedDir = seedDir;
        d.state = std::move(loaded);
        d.accessTokens.clear();
        d.refreshTokens.clear();
        d.signingKey = randomHex(32);
        d.stopping = false;
    }
    d.api = std::make_unique<LoopbackServer>();
    d.store = std::make_unique<LoopbackServer>();
    Impl* self = &d;
    auto apiHandler = [self](const httplib::Request& req, httplib::Response& res) {
        self->handleApi(req, res);
    };
    auto storeHandler = [self](const httplib::Request& req, httplib::Response& res) {
        self->handleStore(req, res);
    };
    d.api->Get(".*", apiHandler).Post(".*", apiHandler).Put(".*", apiHandler);
    d.api->Patch(".*", apiHandler).Delete(".*", apiHandler);
    d.store->Get(".*", storeHandler).Post(".*", storeHandler).Put(".*", storeHandler);
    d.store->Delete(".*", storeHandler);
    bindLoopback(*d.api, d.options.port, d.apiPort, "service");
    try {
        bindLoopback(*d.store, d.options.storePort, d.storePortNo, "object store");
    } catch (...) {
        d.api.reset();
        throw;
    }
    d.apiThread = std::thread([self] { self->api->listen_after_bind(); });
    d.storeThread = std::thread([self] { self->store->listen_after_bind(); });
    waitRunning(*d.api);
    waitRunning(*d.store);
    d.running = true;
}

void StandInService::stop()
{
    Impl& d = *_impl;
    if (!d.running)
        return;
    {
        std::lock_guard lock(d.mutex);
        d.stopping = true;
    }
    d.stopCv.notify_all();
    d.api->stop();
    d.store->stop();
    if (d.apiThread.joinable())
        d.apiThread.join();
    if (d.storeThread.joinable())
        d.storeThread.join();
    d.api.reset();
    d.store.reset();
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
    return _impl->storePortNo;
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
    _impl->addFault(
        {listener, std::move(pathContains), count, status, std::chrono::milliseconds(0)});
}

void StandInService::delayNext(std::chrono::milliseconds delay, Listener listener,
                               std::string pathContains, int count)
{
    _impl->addFault({listener, std::move(pathContains), count, 0, delay});
}

void StandInService::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(_impl->mutex);
    _impl->globalDelay = delay;
}

void StandInService::abortNextTransfer(int count)
{
    std::lock_guard lock(_impl->mutex);
    _impl->abortsPending += count;
}

void StandInService::setAccessTokenLifetime(std::chrono::seconds lifetime)
{
    std::lock_guard lock(_impl->mutex);
    _impl->options.accessTokenLifetime = lifetime;
}

void StandInService::setRefreshTokenLifetime(std::chrono::seconds lifetime)
{
    std::lock_guard lock(_impl->mutex);
    _impl->options.refreshTokenLifetime = lifetime;
}

void StandInService::setLinkLifetime(std::chrono::milliseconds lifetime)
{
    std::lock_guard lock(_impl->mutex);
    _impl->options.linkLifetime = lifetime;
}

void StandInService::expireAccessTokens()
{
    std::lock_guard lock(_impl->mutex);
    for (auto& [t, info] : _impl->accessTokens)
        info.expiresMs = nowMs() - 1000;
}

void StandInService::expireRefreshTokens()
{
    std::lock_guard lock(_impl->mutex);
    for (auto& [t, info] : _impl->refreshTokens)
        info.expiresMs = nowMs() - 1000;
}

bool StandInService::setFileStatus(const std::string& fileUuid, int64_t versionId,
                                   const std::string& status)
{
    auto s = fileStatusFromWire(status);
    if (!s)
        return false;
    std::lock_guard lock(_impl->mutex);
    for (FileVersion* f : _impl->state.fileVersions(lower(fileUuid)))
        if (f->versionId == versionId) {
            if (*s == FileStatus::secured && f->content.empty())
                return false;
            f->status = *s;
            f->modified = DateTime::nowUtc();
            return true;
        }
    return false;
}

void StandInService::resetSwitches()
{
    std::lock_guard lock(_impl->mutex);
    _impl->faults.clear();
    _impl->globalDelay = std::chrono::milliseconds(0);
    _impl->abortsPending = 0;
}

std::vector<LoggedRequest> StandInService::requestLog() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->log;
}

void StandInService::clearRequestLog()
{
    std::lock_guard lock(_impl->mutex);
    _impl->log.clear();
}

int StandInService::storeHits() const
{
    std::lock_guard lock(_impl->mutex);
    return _impl->storeHitsTotal;
}

int StandInService::storeHits(const std::string& fileUuid, int64_t versionId) const
{
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->storeHitsByKey.find(lower(fileUuid) + "/" + std::to_string(versionId));
    return it == _impl->storeHitsByKey.end() ? 0 : it->second;
}

std::string StandInService::hashPassword(const std::string& password)
{
    return standin::hashPassword(password);
}

}  // namespace standin
