/*
 * Holds the service's in-memory users, schemas, scopes and datasets with their file versions,
 * loads them from a seed folder, and answers the lookups and dataset queries the endpoints need.
 * load reads seed.json through SeedObject, which checks each field's type and names the exact
 * position of any error. It builds records in dependency order so that every reference can be
 * checked against records already loaded. The file also keeps the wire names of user types, file
 * statuses and file types, the date-time parsing for seeds, and the ApiError that handlers throw.
 */
#include "tools/stand_in_service/service_state.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <set>

namespace standin {

// The exception message is the detail itself when the detail is a string, otherwise its compact
// JSON text; the full detail is kept for the response body.
ApiError::ApiError(int statusCode, Json detailBody)
    : std::runtime_error(detailBody.is_string() ? detailBody.get<std::string>()
                                                : detailBody.dump()),
      status(statusCode),
      detail(std::move(detailBody))
{}

ApiError validationError(std::vector<std::string> loc, std::string msg, std::string type)
{
    // Produces a 422 whose detail is a list holding one object with loc, msg and type, such as loc
    // ["body", "name"] for a bad name field.
    Json entry = Json::object();
    entry["loc"] = loc;
    entry["msg"] = std::move(msg);
    entry["type"] = std::move(type);
    return ApiError(422, Json::array({entry}));
}

namespace {

struct NamedUserType
{
    UserType type;
    const char* wire;
};
// Both directions of the user type mapping search this table, so adding a row here makes a type
// known to wireName and to userTypeFromWire alike.
constexpr NamedUserType kUserTypes[] = {{UserType::admin, "admin"},
                                        {UserType::scopeAdmin, "scope_admin"},
                                        {UserType::standardUser, "standard_user"},
                                        {UserType::superuser, "superuser"}};
// wireName(FileStatus) indexes this array by the enum's integer value and fileStatusFromWire casts
// indices back, so the order must match FileStatus and the loop bound of 3 must match the length.
constexpr const char* kFileStatuses[] = {"announced", "pending", "secured"};
// isFileType matches these exactly, so spelling and case in seeds must agree.
constexpr const char* kFileTypes[] = {"HDF5", "HDF5_NETCDF", "NDARRAY", "JSON", "TEXT", "UNKNOWN"};

// Reads one seed object; every complaint names where it sits in seed.json.
class SeedObject
{
public:
    // Only a reference to the JSON is held, so a SeedObject must not outlive the parsed root;
    // anything that is not an object fails right here.
    SeedObject(const Json& json, std::string where) : _json(json), _where(std::move(where))
    {
        if (!_json.is_object())
            fail("is not an object");
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw SeedError("seed.json: " + _where + ": " + what);
    }

    const std::string& where() const { return _where; }

    // A key set to null counts as absent in every reader, so "description": null behaves the same
    // as leaving the key out.
    bool has(const char* key) const { return _json.contains(key) && !_json.at(key).is_null(); }

    std::string text(const char* key) const
    {
        if (!has(key))
            fail(std::string("missing \"") + key + "\"");
        return optText(key).value();
    }
    std::optional<std::string> optText(const char* key) const
    {
        if (!has(key))
            return std::nullopt;
        const Json& v = _json.at(key);
        if (!v.is_string())
            fail(std::string("\"") + key + "\" is not a text");
        return v.get<std::string>();
    }
    // Fallbacks apply only to absent or null keys; a present value of the wrong type is an error,
    // so "ranking": "3" fails rather than becoming 0.
    int64_t integer(const char* key, int64_t fallback) const
    {
        if (!has(key))
            return fallback;
        const Json& v = _json.at(key);
        if (!v.is_number_integer())
            fail(std::string("\"") + key + "\" is not an integer");
        return v.get<int64_t>();
    }
    bool boolean(const char* key, bool fallback) const
    {
        if (!has(key))
            return fallback;
        const Json& v = _json.at(key);
        if (!v.is_boolean())
            fail(std::string("\"") + key + "\" is not true or false");
        return v.get<bool>();
    }
    // Relative texts such as "now-2d" are resolved against the now passed in, so a single load
    // gives every record the same base instant.
    std::optional<DateTime> optTime(const char* key, DateTime now) const
    {
        auto t = optText(key);
        if (!t)
            return std::nullopt;
        auto parsed = parseSeedDateTime(*t, now);
        if (!parsed)
            fail(std::string("\"") + key + "\" is not a date-time: " + *t);
        return parsed;
    }
    DateTime time(const char* key, DateTime fallback, DateTime now) const
    {
        return optTime(key, now).value_or(fallback);
    }
    std::vector<std::string> textList(const char* key) const
    {
        std::vector<std::string> out;
        if (!has(key))
            return out;
        const Json& v = _json.at(key);
        if (!v.is_array())
            fail(std::string("\"") + key + "\" is not a list");
        for (const Json& e : v) {
            if (!e.is_string())
                fail(std::string("\"") + key + "\" holds a value that is no text");
            out.push_back(e.get<std::string>());
        }
        return out;
    }
    // Uuids are kept in lower case so lookups need not care how a seed wrote them.
    std::string uuid(const char* key) const
    {
        std::string v = text(key);
        if (!isUuid(v))
            fail(std::string("\"") + key + "\" is not a uuid: " + v);
        // Lower-casing after the check means that upper- and lower-case spellings of one uuid name
        // the same record, and the duplicate checks treat them as one.
        return lower(v);
    }
    std::optional<std::string> optUuid(const char* key) const
    {
        if (!has(key))
            return std::nullopt;
        return uuid(key);
    }
    const Json& raw(const char* key) const { return _json.at(key); }
    // Each child gets a position built from its parent's, such as "datasets[0].files[2]"; at the
    // top level the dot is left out, giving "users[1]".
    std::vector<SeedObject> objects(const char* key) const
    {
        std::vector<SeedObject> out;
        if (!has(key))
            return out;
        const Json& v = _json.at(key);
        if (!v.is_array())
            fail(std::string("\"") + key + "\" is not a list");
        for (size_t i = 0; i < v.size(); ++i)
            out.emplace_back(
                v[i], _where + (_where.empty() ? "" : ".") + key + "[" + std::to_string(i) + "]");
        return out;
    }

private:
    const Json& _json;
    std::string _where;
};

// A path inside the seed folder; anything that could leave it is refused.
std::filesystem::path contentPath(const SeedObject& o, const std::filesystem::path& seedDir,
                                  const std::string& relative)
{
    // The literal text is checked first: absolute or empty paths and any ".." component are
    // refused before any file is looked for, so "data/../x" fails even when x exists. Only then
    // must the joined path name a regular file.
    std::filesystem::path p(relative);
    if (p.is_absolute() || relative.empty())
        o.fail("\"path\" must be relative to the seed folder");
    for (const auto& part : p)
        if (part == "..")
            o.fail("\"path\" must not contain \"..\"");
    std::filesystem::path full = seedDir / p;
    if (!std::filesystem::is_regular_file(full))
        o.fail("no file at " + full.string());
    return full;
}

std::string md5Hex(const std::filesystem::path& file)
{
    // A file that cannot be opened yields an empty string rather than an error; load calls this
    // only after contentPath has found a regular file.
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&f);
    return hash.result().toHex().toStdString();
}

bool containsNoCase(std::string_view haystack, const std::string& lowerNeedle)
{
    return lower(haystack).find(lowerNeedle) != std::string::npos;
}

}  // namespace

bool isAdmin(const User& u)
{
    // Superusers count as admins for every check built on isAdmin, isManager included.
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

bool isEnabled(const User& u, DateTime now)
{
    // A user is enabled only while active and, when disableOn is set, strictly before it: with
    // disableOn at 12:00, a check at 11:59 passes and one at 12:00 fails.
    return u.active && !(u.disableOn && !now.isBefore(*u.disableOn));
}

std::string lower(std::string_view text)
{
    std::string out(text);
    // Each byte is lowered on its own; the cast to unsigned char keeps bytes above 127 from
    // reaching std::tolower as negative values.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isUuid(std::string_view t)
{
    // Only the 8-4-4-4-12 layout passes: 36 characters, dashes at positions 8, 13, 18 and 23, and
    // hex digits of either case elsewhere, so braces or missing dashes fail.
    if (t.size() != 36)
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != '-' : !std::isxdigit(static_cast<unsigned char>(t[i])))
            return false;
    }
    return true;
}

std::string wireName(UserType type)
{
    for (const auto& t : kUserTypes)
        if (t.type == type)
            return t.wire;
    // A value that is not in kUserTypes is written as standard_user.
    return "standard_user";
}

std::string wireName(FileStatus status)
{
    return kFileStatuses[static_cast<int>(status)];
}

std::optional<UserType> userTypeFromWire(std::string_view text)
{
    for (const auto& t : kUserTypes)
        if (text == t.wire)
            return t.type;
    return std::nullopt;
}

std::optional<FileStatus> fileStatusFromWire(std::string_view text)
{
    for (int i = 0; i < 3; ++i)
        if (text == kFileStatuses[i])
            return static_cast<FileStatus>(i);
    return std::nullopt;
}

bool isFileType(std::string_view text)
{
    return std::find(std::begin(kFileTypes), std::end(kFileTypes), text) != std::end(kFileTypes);
}

std::string isoUtc(const DateTime& t)
{
    return t.toUtc().toIsoUtcString();
}

std::optional<DateTime> parseSeedDateTime(std::string_view text, DateTime now)
{
    // The relative form is "now" or "today" followed by signed amounts, each made of digits and
    // one unit: d, h, m or s.
    auto startsWith = [&](std::string_view p) { return text.substr(0, p.size()) == p; };
    if (startsWith("now") || startsWith("today")) {
        DateTime base = now.toUtc();
        size_t pos = 3;
        if (startsWith("today")) {
            // Local midnight, so that "today+9h" is nine in the morning where the demo runs.
            DateTime local = now.toLocal();
            // The local calendar day's midnight is converted back to UTC and becomes the base for
            // the offsets.
            base = DateTime::local(local.year(), local.month(), local.day()).toUtc();
            pos = 5;
        }
        int64_t us = 0;
        // A sign carries over to later amounts, so "now+1d2h" adds 26 hours and "now-1d+3h"
        // subtracts 21; an amount with no sign before it, as in "now5m", is refused.
        int sign = 0;
        while (pos < text.size()) {
            char c = text[pos];
            if (c == '+' || c == '-') {
                sign = c == '+' ? 1 : -1;
                ++pos;
                continue;
            }
            if (sign == 0 || !std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            int64_t n = 0;
            while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
                n = n * 10 + (text[pos++] - '0');
            // A number at the very end with no unit, as in "now+5", is refused.
            if (pos >= text.size())
                return std::nullopt;
            int64_t unit = 0;
            switch (text[pos++]) {
                case 'd':
                    unit = 86400000000LL;
                    break;
                case 'h':
                    unit = 3600000000LL;
                    break;
                case 'm':
                    unit = 60000000LL;
                    break;
                case 's':
                    unit = 1000000LL;
                    break;
                default:
                    return std::nullopt;
            }
            // Amounts are summed in microseconds; "today+9h" adds 9 × 3,600,000,000 to the base.
            us += sign * n * unit;
        }
        return base.addMicroseconds(us);
    }
    auto parsed = DateTime::tryParseIso(text);
    if (!parsed)
        return std::nullopt;
    if (parsed->isUtc())
        return parsed;
    // A text without zone is UTC on the service's side.
    auto f = parsed->fields();
    return DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond,
                         f.microsecond);
}

ServiceState ServiceState::load(const std::filesystem::path& seedDir, DateTime now)
{
    // now is normalised to UTC first, so every default timestamp taken from it is in UTC.
    now = now.toUtc();
    std::filesystem::path file = seedDir / "seed.json";
    std::ifstream in(file);
    if (!in)
        throw SeedError("cannot read " + file.string());
    Json root;
    try {
        root = Json::parse(in);
    } catch (const std::exception& e) {
        throw SeedError("seed.json is not valid JSON: " + std::string(e.what()));
    }
    // The top-level position is empty, so error positions begin with the list name.
    SeedObject top(root, "");
    ServiceState state;

    // Sections load in this order because scopes refer to users and schemas, and datasets refer to
    // scopes; each reference is checked against maps already filled. A missing section counts as
    // empty.
    for (const SeedObject& o : top.objects("users")) {
        User u;
        u.username = o.text("username");
        u.firstname = o.optText("firstname").value_or("");
        u.lastname = o.optText("lastname").value_or("");
        u.email = o.optText("email").value_or("");
        if (auto t = o.optText("user_type")) {
            auto type = userTypeFromWire(*t);
            if (!type)
                o.fail("unknown \"user_type\" " + *t);
            u.userType = *type;
        }
        u.disableOn = o.optTime("disable_on", now);
        // A missing created falls back to load time and a missing modified to created, so an
        // unseeded record reads as created and modified at the same instant.
        u.created = o.time("created", now, now);
        u.modified = o.time("modified", u.created, now);
        u.active = o.boolean("active", true);
        u.passwordHash = o.text("password_hash");
        // This check runs after all other fields are read, so a record with several problems
        // reports the first one in reading order.
        if (u.username.empty())
            o.fail("empty \"username\"");
        // emplace keeps the first record, and a second record with the same name fails the whole
        // load.
        if (!state.users.emplace(u.username, u).second)
            o.fail("user name used twice");
    }

    for (const SeedObject& o : top.objects("schemas")) {
        Schema s;
        s.uuid = o.uuid("uuid");
        s.name = o.text("name");
        s.description = o.optText("description");
        // The schema body may be any JSON value except null and is kept as written.
        if (!o.has("schema"))
            o.fail("missing \"schema\"");
        s.schema = o.raw("schema");
        s.created = o.time("created", now, now);
        s.modified = o.time("modified", s.created, now);
        if (!state.schemas.emplace(s.uuid, s).second)
            o.fail("schema uuid used twice");
    }

    for (const SeedObject& o : top.objects("scopes")) {
        Scope s;
        s.uuid = o.uuid("uuid");
        s.name = o.text("name");
        s.description = o.optText("description").value_or("");
        s.archived = o.boolean("archived", false);
        s.created = o.time("created", now, now);
        s.modified = o.time("modified", s.created, now);
        s.schemaUuid = o.optUuid("schema_uuid");
        if (s.schemaUuid && !state.schemas.count(*s.schemaUuid))
            o.fail("unknown \"schema_uuid\" " + *s.schemaUuid);
        // Every member must already be a user; repeats in the list are dropped rather than
        // reported.
        for (const std::string& m : o.textList("members")) {
            if (!state.users.count(m))
                o.fail("unknown member " + m);
            if (std::find(s.members.begin(), s.members.end(), m) == s.members.end())
                s.members.push_back(m);
        }
        if (!state.scopes.emplace(s.uuid, s).second)
            o.fail("scope uuid used twice");
    }

    // Dataset uuids and (file uuid, version id) pairs are tracked across all datasets, so a file
    // version cannot appear in two datasets either.
    std::set<std::string> datasetUuids;
    std::set<std::pair<std::string, int64_t>> versions;
    for (const SeedObject& o : top.objects("datasets")) {
        Dataset d;
        d.uuid = o.uuid("uuid");
        d.altUid = o.optText("alt_uid");
        // Time defaults cascade: collected falls back to now, created to collected and modified to
        // created; each file takes its collected and created from the dataset unless they are
        // given.
        d.collected = o.optTime("collected", now).value_or(now);
        d.name = o.text("name");
        d.creator = o.optText("creator").value_or("");
        d.description = o.optText("description");
        d.keywords = o.textList("keywords");
        d.ranking = o.integer("ranking", 0);
        d.created = o.time("created", d.collected, now);
        d.modified = o.time("modified", d.created, now);
        d.scopeUuid = o.uuid("scope_uuid");
        if (!state.scopes.count(d.scopeUuid))
            o.fail("unknown \"scope_uuid\" " + d.scopeUuid);
        // Attributes must be an object of text values; when the key is absent the optional stays
        // empty, which differs from an empty object.
        if (o.has("attributes")) {
            const Json& a = o.raw("attributes");
            if (!a.is_object())
                o.fail("\"attributes\" is not an object");
            std::map<std::string, std::string> attrs;
            for (auto it = a.begin(); it != a.end(); ++it) {
                if (!it.value().is_string())
                    o.fail("attribute " + it.key() + " is not a text");
                attrs[it.key()] = it.value().get<std::string>();
            }
            d.attributes = std::move(attrs);
        }
        for (const SeedObject& fo : o.objects("files")) {
            FileVersion f;
            f.uuid = fo.uuid("uuid");
            f.filename = fo.text("filename");
            // Files inherit where fields are left out: name from filename, creator from the
            // dataset, and version id 1.
            f.name = fo.optText("name").value_or(f.filename);
            f.fileGenerator = fo.optText("file_generator").value_or("");
            f.versionId = fo.integer("version_id", 1);
            f.creator = fo.optText("creator").value_or(d.creator);
            f.collected = fo.time("collected", d.collected, now);
            f.type = fo.optText("type").value_or("UNKNOWN");
            if (!isFileType(f.type))
                fo.fail("unknown \"type\" " + f.type);
            f.created = fo.time("created", d.created, now);
            f.modified = fo.time("modified", f.created, now);
            if (auto st = fo.optText("status")) {
                auto status = fileStatusFromWire(*st);
                if (!status)
                    fo.fail("unknown \"status\" " + *st);
                f.status = *status;
            }
            if (auto p = fo.optText("path"))
                f.content = contentPath(fo, seedDir, *p);
            // Only secured versions must have content; versions with other statuses may leave out
            // "path".
            if (f.status == FileStatus::secured && f.content.empty())
                fo.fail("a secured version needs a \"path\" to its content");
            // A seeded size wins, so a record can disagree with the bytes served.
            f.size = fo.has("size") || f.content.empty()
                         ? fo.integer("size", 0)
                         : static_cast<int64_t>(std::filesystem::file_size(f.content));
            // Without a seeded etag, the MD5 hex of the content is used; with neither an etag nor
            // content it stays unset.
            f.etag = fo.optText("etag");
            if (!f.etag && !f.content.empty())
                f.etag = md5Hex(f.content);
            // Uniqueness is on the pair, so one file uuid can carry several versions, such as 1
            // and 2.
            if (!versions.emplace(f.uuid, f.versionId).second)
                fo.fail("file version used twice");
            d.files.push_back(std::move(f));
        }
        // The dataset uuid is checked only after its files are read, so an error in a file of a
        // duplicate dataset is reported first.
        if (!datasetUuids.insert(d.uuid).second)
            o.fail("dataset uuid used twice");
        state.datasets.push_back(std::move(d));
    }
    return state;
}

const User* ServiceState::findUser(const std::string& username) const
{
    auto it = users.find(username);
    // Returns null on a miss; a pointer into std::map stays valid when other records are inserted
    // later.
    return it == users.end() ? nullptr : &it->second;
}

const Scope* ServiceState::findScope(const std::string& uuid) const
{
    auto it = scopes.find(uuid);
    return it == scopes.end() ? nullptr : &it->second;
}

const Schema* ServiceState::findSchema(const std::string& uuid) const
{
    auto it = schemas.find(uuid);
    return it == schemas.end() ? nullptr : &it->second;
}

// A linear search over the vector; the returned pointer can be invalidated by a later push_back to
// datasets.
Dataset* ServiceState::findDataset(const std::string& uuid)
{
    for (Dataset& d : datasets)
        if (d.uuid == uuid)
            return &d;
    return nullptr;
}

// Gathers the versions of one file uuid from every dataset in ascending versionId; the pointers
// point into the datasets' files vectors.
std::vector<FileVersion*> ServiceState::fileVersions(const std::string& fileUuid)
{
    std::vector<FileVersion*> out;
    for (Dataset& d : datasets)
        for (FileVersion& f : d.files)
            if (f.uuid == fileUuid)
                out.push_back(&f);
    std::sort(out.begin(), out.end(), [](const FileVersion* a, const FileVersion* b) {
        return a->versionId < b->versionId;
    });
    return out;
}

// Returns the first dataset holding any version of the file, or null.
const Dataset* ServiceState::datasetOfFile(const std::string& fileUuid) const
{
    for (const Dataset& d : datasets)
        for (const FileVersion& f : d.files)
            if (f.uuid == fileUuid)
                return &d;
    return nullptr;
}

std::vector<const Dataset*> ServiceState::select(const DatasetFilter& filter,
                                                 const std::vector<std::string>& visibleScopes,
                                                 const std::string* ignoreAttribute) const
{
    // The search text is lower-cased once; an empty searchQuery turns text matching off.
    std::string needle = lower(filter.searchQuery);
    auto in = [](const std::vector<std::string>& list, const std::string& v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    std::vector<const Dataset*> out;
    for (const Dataset& d : datasets) {
        if (!in(visibleScopes, d.scopeUuid))
            continue;
        // An empty scope filter means every visible scope; a non-empty one narrows within the
        // visible ones.
        if (!filter.scopeUuids.empty() && !in(filter.scopeUuids, d.scopeUuid))
            continue;
        // startDate is inclusive and endDate exclusive, so a dataset collected exactly at endDate
        // is left out.
        if (filter.startDate && d.collected.isBefore(*filter.startDate))
            continue;
        if (filter.endDate && !d.collected.isBefore(*filter.endDate))
            continue;
        // An absent ranking, or a ranking of 0, applies no ranking filter.
        if (filter.ranking && *filter.ranking != 0 && d.ranking != *filter.ranking)
            continue;
        bool attributesMatch = true;
        // Within one attribute any listed value matches, and across attributes all must match:
        // {"site": ["a", "b"]} keeps a dataset with site "b" and drops one with no site. Empty
        // value lists and ignoreAttribute are skipped.
        for (const auto& [name, values] : filter.attributes) {
            if (values.empty() || (ignoreAttribute && *ignoreAttribute == name))
                continue;
            const std::string* have = nullptr;
            if (d.attributes) {
                auto it = d.attributes->find(name);
                if (it != d.attributes->end())
                    have = &it->second;
            }
            if (!have || !in(values, *have)) {
                attributesMatch = false;
                break;
            }
        }
        if (!attributesMatch)
            continue;
        if (!needle.empty()) {
            // The search is a case-insensitive substring match over name, creator, uuid, altUid,
            // description and every keyword.
            bool hit = containsNoCase(d.name, needle) || containsNoCase(d.creator, needle) ||
                       containsNoCase(d.uuid, needle) ||
                       (d.altUid && containsNoCase(*d.altUid, needle)) ||
                       (d.description && containsNoCase(*d.description, needle));
            for (const std::string& k : d.keywords)
                hit = hit || containsNoCase(k, needle);
            if (!hit)
                continue;
        }
        out.push_back(&d);
    }
    // Newest collected first, with equal instants ordered by uuid ascending, so repeated calls
    // give the same order.
    std::stable_sort(out.begin(), out.end(), [](const Dataset* a, const Dataset* b) {
        if (!a->collected.sameInstant(b->collected))
            return a->collected.isAfter(b->collected);
        return a->uuid < b->uuid;
    });
    return out;
}

}  // namespace standin
