/*
 * Builds a demo seed folder. It contains seed.json, listing users, attribute schemas, scopes and
 * datasets, and under files/<dataset uuid> a metadata.json plus one or two HDF5 files written by
 * the h5_writer demo generator. Every uuid comes from one mt19937_64 with a fixed seed, drawn in a
 * fixed order, so the same options give the same uuids; adding or moving a demoUuid call shifts
 * every uuid after it. Times are written as relative expressions such as today-60d+9h rather than
 * absolute values. seed.json is written last, and demoDataPresent looks only for it.
 */
#include "tools/stand_in_service/demo_data.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tools/h5_writer/h5_writer.h"
#include "tools/stand_in_service/password_hash.h"

namespace standin {

namespace {

using Json = nlohmann::ordered_json;

// Fixed uuids, so that a demo folder made again describes the same records.
std::string demoUuid(std::mt19937_64& rng)
{
    // Two 64-bit draws give the 128 bits. The masks force the version nibble of a to 4 and the top
    // two bits of b to binary 10.
    uint64_t a = rng(), b = rng();
    a = (a & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
    b = (b & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // variant 1
    char text[40];
    // Laid out as 8-4-4-4-12 hex digits. The upper 32 bits and the two lower 16-bit halves of a
    // give the first three groups, the top 16 bits of b give the fourth, and the low 48 bits give
    // the fifth. %x prints lower case.
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return text;
}

// Creates missing parent folders and replaces any existing file. The stream state is checked only
// after writing, so a failed open and a failed write both throw the same error.
void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// One schema document per scope, with four attributes, all searchable. hasDefaultValues and
// hasRegexValidation follow from whether defaults or a regex were given, so an empty regex string
// means no validation.
Json attributeSchema(const std::string& name, const std::vector<std::string>& instruments)
{
    auto attr = [](const std::string& n, bool required, std::vector<std::string> defaults,
                   std::string regex) {
        Json a = Json::object();
        a["name"] = n;
        a["hasDefaultValues"] = !defaults.empty();
        a["isRequired"] = required;
        a["isSearchable"] = true;
        a["hasRegexValidation"] = !regex.empty();
        a["defaultValues"] = defaults;
        a["regexValidation"] = regex;
        return a;
    };
    Json s = Json::object();
    s["name"] = name;
    s["description"] = "Attributes every measurement of this scope carries.";
    // instrument takes its defaults from the scope's instruments, so each scope offers only its
    // own two.
    s["attributes"] =
        Json::array({attr("sample", true, {}, "^[A-Z]{2}-[0-9]{2}$"),
                     attr("operator", true, {}, ""), attr("instrument", true, instruments, ""),
                     attr("temperature_mK", false, {"10", "15", "20"}, "^[0-9]+$")});
    return s;
}

// Fixed text used as the notes of every dataset's metadata.
const char* kLoremNotes =
    "The sample was cooled down overnight and left to thermalise for at least four hours "
    "before the first sweep. Cabling was checked with a room-temperature reference before "
    "the cool-down; the attenuation budget of the input line is documented on the wiki page "
    "linked below. During the run the pulse-tube compressor tripped once, which shows as a "
    "short temperature excursion in the mixing-chamber trace; the affected rows were kept "
    "but flagged. Data were acquired with the standard acquisition script, version pinned "
    "in the processing section, and no online averaging beyond the instrument's own IF "
    "bandwidth. Please contact the operator before re-using the calibration values for "
    "other cool-downs, since the coupler was replaced in between.";

}  // namespace

const std::vector<DemoLogin>& demoLogins()
{
    // A function-local static, built on the first call. Its usernames and types match the first
    // four accounts writeDemoData creates.
    static const std::vector<DemoLogin> logins = {{"demo_admin", "admin"},
                                                  {"demo_scope_admin", "scope_admin"},
                                                  {"demo_user", "standard_user"},
                                                  {"demo_superuser", "superuser"}};
    return logins;
}

bool demoDataPresent(const std::filesystem::path& dir)
{
    // Only the seed file is checked, since it is written after every other file; a folder holding
    // data files but no seed.json counts as absent.
    return std::filesystem::is_regular_file(dir / "seed.json");
}

void writeDemoData(const std::filesystem::path& dir, const DemoDataOptions& options)
{
    // Fixed seed: every uuid depends on it and on the exact sequence of demoUuid calls below.
    std::mt19937_64 rng(20240305);
    std::filesystem::create_directories(dir / "files");
    Json seed = Json::object();

    // Accounts: the demo logins plus two colleagues who only fill member lists.
    Json users = Json::array();
    // Each row holds username, first name, last name, email and user type. The last two are
    // standard users that appear only in member lists and as operators.
    const std::vector<std::array<std::string, 5>> people = {
        {"demo_admin", "Ada", "Admin", "ada.admin@example.org", "admin"},
        {"demo_scope_admin", "Sam", "Scopes", "sam.scopes@example.org", "scope_admin"},
        {"demo_user", "Uma", "User", "uma.user@example.org", "standard_user"},
        {"demo_superuser", "Sol", "Super", "sol.super@example.org", "superuser"},
        {"mkeller", "Mara", "Keller", "m.keller@example.org", "standard_user"},
        {"jortiz", "Jon", "Ortiz", "j.ortiz@example.org", "standard_user"}};
    for (const auto& p : people) {
        Json u = Json::object();
        u["username"] = p[0];
        u["firstname"] = p[1];
        u["lastname"] = p[2];
        u["email"] = p[3];
        u["user_type"] = p[4];
        u["active"] = true;
        u["created"] = "today-60d+9h";
        u["modified"] = "today-30d+9h";
        // Every account is hashed from the same options.password, so all six log in with one
        // password.
        u["password_hash"] = hashPassword(options.password);
        users.push_back(u);
    }
    seed["users"] = users;

    struct ScopeInfo
    {
        std::string uuid, schemaUuid, name, description;
        std::vector<std::string> instruments;
    };
    // Elements of a braced list are initialised left to right, so the draws run scope uuid, schema
    // uuid, then scope uuid, schema uuid of the second scope.
    std::vector<ScopeInfo> scopes = {
        {demoUuid(rng),
         demoUuid(rng),
         "Cryo lab",
         "Dilution-fridge measurements of superconducting circuits.",
         {"VNA-1", "Fridge-A"}},
        {demoUuid(rng),
         demoUuid(rng),
         "Microwave bench",
         "Room-temperature characterisation of couplers and resonators.",
         {"VNA-2", "SA-1"}}};

    Json schemas = Json::array();
    Json scopeList = Json::array();
    for (const ScopeInfo& s : scopes) {
        Json schema = Json::object();
        schema["uuid"] = s.schemaUuid;
        schema["name"] = s.name + " attributes";
        schema["description"] = "Attribute definitions of " + s.name;
        schema["schema"] = attributeSchema(s.name + " attributes", s.instruments);
        schema["created"] = "today-50d+10h";
        schema["modified"] = "today-20d+10h";
        schemas.push_back(schema);
        Json scope = Json::object();
        scope["uuid"] = s.uuid;
        scope["name"] = s.name;
        scope["description"] = s.description;
        scope["archived"] = false;
        scope["created"] = "today-45d+11h";
        scope["modified"] = "today-10d+11h";
        scope["schema_uuid"] = s.schemaUuid;
        scope["members"] = Json::array({"demo_admin", "demo_scope_admin", "demo_user",
                                        "demo_superuser", &s == &scopes[0] ? "mkeller" : "jortiz"});
        scopeList.push_back(scope);
    }
    seed["schemas"] = schemas;
    seed["scopes"] = scopeList;

    const std::vector<std::string> samples = {"SQ-01", "SQ-02", "RS-07", "CP-12", "TW-03"};
    const std::vector<std::string> operators = {"mkeller", "jortiz", "demo_user"};
    Json datasets = Json::array();
    // A datasets option of zero or less writes no datasets, but seed.json is still written.
    for (int i = 0; i < options.datasets; ++i) {
        // Datasets alternate between the scopes: even i goes to the first scope, odd i to the
        // second.
        const ScopeInfo& scope = scopes[static_cast<size_t>(i % 2)];
        std::string uuid = demoUuid(rng);
        std::string sample = samples[static_cast<size_t>(i) % samples.size()];
        // The operator changes every two datasets and the instrument every three. For i = 7: scope
        // 1, sample samples[2], operator operators[0] (7/2 = 3, 3 % 3 = 0), instrument
        // instruments[0] (7/3 = 2, 2 % 2 = 0).
        std::string op = operators[static_cast<size_t>(i / 2) % operators.size()];
        // For the collected time below, i = 2 gives now-5h20m and i = 7 gives today-2d+11h49m (1 +
        // 4/3 = 2 days, 8 + 3·(4 % 3) = 11 h, 49 % 60 = 49 min).
        std::string instrument = scope.instruments[static_cast<size_t>(i / 3) % 2];
        // Three datasets earlier today, the rest spread over the last nine days.
        std::string collected =
            i < 3 ? "now-" + std::to_string(1 + 2 * i) + "h" + std::to_string(10 * i) + "m"
                  : "today-" + std::to_string(1 + (i - 3) / 3) + "d+" +
                        std::to_string(8 + 3 * ((i - 3) % 3)) + "h" + std::to_string((7 * i) % 60) +
                        "m";
        // Odd i gives a resonator sweep, even i qubit spectroscopy. The suffix 100 + i makes every
        // name unique and equals the sequence_number in the metadata.
        std::string name = (i % 2 ? "resonator_sweep_" : "qubit_spectroscopy_") + sample + "_" +
                           std::to_string(100 + i);
        // Relative to dir; the same prefix becomes each file's stored path in the seed.
        std::string dsDir = "files/" + uuid;

        Json meta = Json::object();
        meta["measurement"] = {
            {"name", name}, {"uuid", uuid}, {"scope", scope.name}, {"sequence_number", 100 + i}};
        // Settings vary with i. For i = 7: if_bandwidth_Hz is 3000, power_dBm is -35, averages is
        // 16 << 1 = 32, and calibrated is true because 7 % 3 is not 0.
        meta["instrument"] = {
            {"name", instrument},
            {"manual", "https://example.org/instruments/" + instrument + "/manual.pdf"},
            {"settings",
             {{"if_bandwidth_Hz", 1000 * (1 + i % 5)},
              {"power_dBm", -20 - 5 * (i % 4)},
              {"averages", 16 << (i % 3)},
              {"ports", Json::array({1, 2})},
              {"calibrated", i % 3 != 0}}}};
        // The sample carries nested layer objects, and substrate_supplier is written as JSON null.
        meta["sample"] = {{"id", sample},
                          {"layers", Json::array({{{"material", "Al"}, {"thickness_nm", 100}},
                                                  {{"material", "AlOx"}, {"thickness_nm", 2}},
                                                  {{"material", "Si"}, {"thickness_nm", 525000}}})},
                          {"substrate_supplier", nullptr}};
        meta["operator"] = {{"username", op}, {"profile", "https://example.org/people/" + op}};
        meta["notes"] = kLoremNotes;
        meta["references"] =
            Json::array({"https://example.org/wiki/cooldown-" + std::to_string(40 + i / 4),
                         "https://doi.org/10.5555/demo." + std::to_string(1000 + i)});
        meta["processing"] = {
            {"script", "acquire_sweep.py"},
            {"version", "2.3." + std::to_string(i % 4)},
            {"steps",
             Json::array(
                 {{{"step", 1}, {"action", "background subtraction"}, {"window", 15}},
                  {{"step", 2}, {"action", "phase unwrapping"}, {"enabled", i % 2 == 0}},
                  {{"step", 3}, {"action", "export"}, {"formats", Json::array({"h5", "png"})}}})}};
        // Writing metadata.json also creates files/<uuid>, before the dataset's record exists in
        // the seed.
        writeText(dir / dsDir / "metadata.json", meta.dump(2));

        Json files = Json::array();
        Json metaFile = Json::object();
        // Unlike the data versions, the metadata file record has no created or modified member.
        metaFile["uuid"] = demoUuid(rng);
        metaFile["name"] = "metadata";
        metaFile["filename"] = "metadata.json";
        metaFile["file_generator"] = "acquire_sweep.py";
        metaFile["version_id"] = 1;
        metaFile["type"] = "JSON";
        metaFile["status"] = "secured";
        metaFile["path"] = dsDir + "/metadata.json";
        files.push_back(metaFile);

        // Every version of the data file shares one uuid, so versions differ only by version_id
        // and path.
        std::string dataUuid = demoUuid(rng);
        // Only i = 2, 7, 12 and so on (i % 5 == 2) get two secured versions.
        int versions = i % 5 == 2 ? 2 : 1;
        for (int v = 1; v <= versions; ++v) {
            std::string rel = dsDir + "/v" + std::to_string(v) + "/" + name + ".h5";
            std::filesystem::create_directories((dir / rel).parent_path());
            sorvan::h5w::DemoOptions h5;
            h5.seed = static_cast<std::uint64_t>(1 + i);
            // The content seed 1 + i differs per dataset, and the variant cycles through 0 to 7,
            // so a second version differs from the first.
            h5.variant = (i + v - 1) % 8;
            sorvan::h5w::writeDemo((dir / rel).string(), h5);
            Json f = Json::object();
            f["uuid"] = dataUuid;
            f["name"] = "data";
            f["filename"] = name + ".h5";
            f["file_generator"] = "acquire_sweep.py";
            f["version_id"] = v;
            f["type"] = "HDF5_NETCDF";
            f["created"] = collected;
            f["modified"] = collected;
            f["status"] = "secured";
            f["path"] = rel;
            files.push_back(f);
        }
        // A newer version still on its way to the store.
        if (i % 7 == 3) {
            // The pending entry has the same uuid, the next version_id, no path or timestamps, and
            // size 0. For example, i = 3 gives version 2, announced (odd i); i = 10 gives version
            // 2, pending (even i); i = 17 gives version 3, announced.
            Json f = Json::object();
            f["uuid"] = dataUuid;
            f["name"] = "data";
            f["filename"] = name + ".h5";
            f["file_generator"] = "acquire_sweep.py";
            f["version_id"] = versions + 1;
            f["type"] = "HDF5_NETCDF";
            f["status"] = i % 2 ? "announced" : "pending";
            f["size"] = 0;
            files.push_back(f);
        }

        Json d = Json::object();
        d["uuid"] = uuid;
        // alt_uid is M followed by 240000 + 17·i, for example M240119 for i = 7.
        d["alt_uid"] = "M" + std::to_string(240000 + 17 * i);
        d["collected"] = collected;
        d["name"] = name;
        d["creator"] = op;
        d["description"] = (i % 2 ? "Transmission of resonator " : "Two-tone spectroscopy of ") +
                           sample + " on " + instrument + ".";
        d["keywords"] = Json::array({i % 2 ? "resonator" : "qubit", sample, instrument});
        // Only i = 1 is ranked 1, so with fewer than two datasets no dataset is ranked.
        d["ranking"] = i == 1 ? 1 : 0;
        d["created"] = collected;
        d["modified"] = collected;
        d["scope_uuid"] = scope.uuid;
        // The keys match the schema's four names. temperature_mK cycles through 10, 15 and 20,
        // which are the schema defaults and pass its digits-only regex, and every sample id fits
        // its two-letters-dash-two-digits pattern.
        d["attributes"] = {{"sample", sample},
                           {"operator", op},
                           {"instrument", instrument},
                           {"temperature_mK", std::to_string(10 + 5 * (i % 3))}};
        d["files"] = files;
        datasets.push_back(d);
    }
    seed["datasets"] = datasets;
    // Last, so that a folder cut short is made again on the next start.
    writeText(dir / "seed.json", seed.dump(2));
}

}  // namespace standin
