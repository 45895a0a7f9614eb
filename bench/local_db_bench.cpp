// Local database benchmark: a file of N datasets (3 file versions and 5
// attributes each), then page 0 and page 2,000 of the joined search (20 per
// page) through our layer beside the same SQL in the sqlite3 shell, and the
// insertion throughput.
//
//   local_db_bench [--datasets 100000] [--dir /tmp/x] [--repeat 5] [--sqlite3 /usr/bin/sqlite3]
#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "local_db/dataset_dao.h"
#include "local_db/dataset_did_dao.h"
#include "local_db/record.h"
#include "local_db/scope_dao.h"
#include "local_db/sorvan_db.h"
#include "testing/run_task.h"

using namespace sorvan;
using namespace sorvan::db;
using Clock = std::chrono::steady_clock;

namespace {

using sorvan::benchkit::median;

using sorvan::testkit::runBlocking;

std::string uuidOf(int family, int n)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", family, n);
    return buf;
}

const DateTime kBase = DateTime::utc(2020, 1, 1);

DatasetScopeFileAttrCompanion bundleOf(int i)
{
    const DateTime collected = kBase.addMicroseconds(int64_t(i) * 60 * 1000000 + i % 1000);
    DatasetScopeFileAttrCompanion b;
    b.scope = {.uuid = uuidOf(1, 1),
               .created = kBase,
               .modified = kBase,
               .name = "bench scope",
               .description = "d",
               .archived = false};
    b.dataset = {.uuid = uuidOf(2, i),
                 .collected = collected,
                 .created = collected,
                 .modified = collected,
                 .name = "measurement " + std::to_string(i),
                 .creator = "bench",
                 .description = std::optional<std::string>("cooldown run"),
                 .keywords = std::vector<std::string>{"cold", "qubit"},
                 .ranking = int64_t(i % 7 == 0),
                 .synchronized = true};
    for (int v = 0; v < 3; ++v)
        b.files.push_back({.name = "data",
                           .filename = "data.h5",
                           .uuid = uuidOf(3, i),
                           .versionId = int64_t(v),
                           .creator = "bench",
                           .type = FileType::HDF5_NETCDF,
                           .collected = collected,
                           .created = collected,
                           .modified = collected,
                           .size = int64_t(1 << 20),
                           .status = FileStatus::unavailable});
    for (int k = 0; k < 5; ++k)
        b.attrs.push_back(
            {.key = "key" + std::to_string(k), .value = "value" + std::to_string((i + k) % 10)});
    return b;
}

// Everything in one transaction, through the same generic insert path and
// encodings as the data-access objects (get-or-create of scope and attributes).
void fill(SqliteConnection& c, int first, int count)
{
    // All of the inserts share one transaction, so the whole fill costs a single commit to disk at
    // the end.
    Transaction tx(c);
    std::vector<int64_t> attrIds;
    int64_t scopeId = 0;
    for (int i = first; i < first + count; ++i) {
        DatasetScopeFileAttrCompanion b = bundleOf(i);
        // Every bundle carries the same scope (uuidOf(1, 1)), so the scope is looked up or created
        // once, on the first bundle; zero marks "not yet fetched".
        if (!scopeId)
            scopeId = ScopeDao::getOrCreateOn(c, b.scope);
        b.dataset.scopeId = scopeId;
        // The search helper is derived from the dataset's own fields before the insert, as the
        // data-access path does, so the joined search sees the same column.
        b.dataset.searchHelper = DatasetDao::generateSearchHelper(b.dataset);
        const int64_t id = insertValues(c, b.dataset);
        for (auto& a : b.attrs) {
            a.scopeId = scopeId;
            // Attribute values are (i + k) % 10, so each of the five keys has only ten distinct
            // values; get-or-create reuses those rows, and each dataset adds only link rows.
            const int64_t attr = DatasetDIDDao::getOrCreateOn(c, a);
            insertValues(c, DsAttrLinksCompanion{.datasetId = id, .datasetAttrId = attr});
        }
        for (auto& f : b.files) {
            f.datasetId = id;
            f.scopeId = scopeId;
            // Three rows per dataset, versions 0 to 2, all sharing the file uuid uuidOf(3, i).
            insertValues(c, f);
        }
    }
    tx.commit();
}

std::string literal(const SqlValue& v)
{
    // Produces an SQL literal for the shell: NULL, a single-quoted string with inner quotes
    // doubled (O'Brien becomes 'O''Brien'), or sqlValueText for the other kinds.
    if (isNull(v))
        return "NULL";
    if (auto s = std::get_if<std::string>(&v)) {
        std::string out = "'";
        for (char ch : *s)
            out += ch == '\'' ? std::string("''") : std::string(1, ch);
        return out + "'";
    }
    return sqlValueText(v);
}

// The statement with its parameters written in, for the shell.
std::string inlineParams(const SqlQuery& q)
{
    std::string out;
    size_t p = 0;
    // Each '?' takes the next parameter in order; q.params.at throws std::out_of_range if the
    // statement has more placeholders than parameters.
    for (char ch : q.sql) {
        if (ch == '?')
            out += literal(q.params.at(p++));
        else
            out += ch;
    }
    return out;
}

struct Times
{
    std::vector<double> wall, cpu;  // milliseconds
};

// Per-statement "Run Time: real ... user ... sys ..." figures of the shell.
Times shellTimes(const std::string& shell, const std::string& db, const std::string& sql,
                 int repeat, const std::string& dir)
{
    const std::string script = dir + "/bench.sql";
    {
        std::ofstream out(script);
        // .output /dev/null discards the result rows, so only the timer lines come back through
        // the pipe. The statement is written repeat + 1 times; the first run is a warm-up.
        out << ".timer on\n.output /dev/null\n";
        for (int i = 0; i < repeat + 1; ++i)
            out << sql << ";\n";
    }
    // The database and script paths are wrapped in single quotes for the shell.
    const std::string cmd = shell + " '" + db + "' < '" + script + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + shell);
    Times times;
    char line[512];
    // The timer reports seconds. Wall time is "real" × 1000, and CPU time is (user + sys) × 1000;
    // for example, user 0.010 and sys 0.002 give 12 ms.
    const std::regex re(R"(Run Time: real ([0-9.]+) user ([0-9.]+) sys ([0-9.]+))");
    while (fgets(line, sizeof line, pipe)) {
        std::cmatch m;
        if (std::regex_search(line, m, re)) {
            times.wall.push_back(std::stod(m[1].str()) * 1000.0);
            times.cpu.push_back((std::stod(m[2].str()) + std::stod(m[3].str())) * 1000.0);
        }
    }
    pclose(pipe);
    // The first figure is dropped as the warm-up, but only when more than one was read.
    if (times.wall.size() > 1) {  // warm-up
        times.wall.erase(times.wall.begin());
        times.cpu.erase(times.cpu.begin());
    }
    return times;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of the whole process (both threads), less sensitive to other load than wall time.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds are folded into milliseconds; for example, 1 s and 500,000 ns give
    // 1000.5.
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int datasets = 100000;
    int repeat = 5;
    std::string dir;
    std::string shell = "/usr/bin/sqlite3";
    // Options are read as flag/value pairs. An unknown flag skips its value, and a final flag
    // without a value is ignored. std::atoi yields 0 for non-numeric text.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--datasets")
            datasets = std::atoi(argv[i + 1]);
        else if (a == "--dir")
            dir = argv[i + 1];
        else if (a == "--repeat")
            repeat = std::atoi(argv[i + 1]);
        else if (a == "--sqlite3")
            shell = argv[i + 1];
    }
    bool ownDir = false;
    // Without --dir, mkdtemp replaces the XXXXXX in place and creates the directory. Only a
    // directory made this way is removed at the end.
    if (dir.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sorvan-dbbench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return 1;
        dir = pattern;
        ownDir = true;
    }
    const std::string path = dir + "/brannoc_db.sql";
    // Any earlier database file is removed, so the fill starts from an empty file.
    std::filesystem::remove(path);

    std::printf("local_db benchmark: %d datasets, 3 file versions and 5 attributes each\n",
                datasets);
    {
        SorvanDb db(openConnectionAt(path));
        const auto t0 = Clock::now();
        runBlocking(db.executor().run([datasets](SqliteConnection& c) {
            fill(c, 0, datasets);
            return 0;
        }));
        const double fillMs = ms(Clock::now() - t0);
        std::printf(
            "bulk fill (one transaction, generic insert path): %.0f ms, %.0f datasets/s "
            "(%.0f rows/s)\n",
            fillMs, datasets / (fillMs / 1000.0), datasets * 14 / (fillMs / 1000.0));

        // The public insertion: one transaction (and one commit to disk) per dataset.
        const int single = 500;
        // Setting failbit makes std::cout drop whatever the data-access calls print, while printf
        // output is unaffected. The clear() after the loop restores it.
        std::cout.setstate(std::ios::failbit);  // its console lines
        const auto t1 = Clock::now();
        for (int i = 0; i < single; ++i)
            runBlocking(db.datasetDao().addDatasetScopeFilesDIDs(bundleOf(datasets + i)));
        const double singleMs = ms(Clock::now() - t1);
        std::cout.clear();
        std::printf("addDatasetScopeFilesDIDs, one by one: %d in %.0f ms, %.0f datasets/s\n",
                    single, singleMs, single / (singleMs / 1000.0));

        for (int page : {0, 2000}) {
            // Page 2000 means offset 40,000 with 20 rows per page, which forces the search to step
            // past most of the table.
            const DatasetFilter filter{.scopeUuids = std::vector<std::string>{uuidOf(1, 1)},
                                       .limit = 20,
                                       .offset = int64_t(page) * 20};
            Times ours, theirs;
            size_t got = 0;
            // One untimed call first, so the first timed run doesn't pay for cold caches.
            runBlocking(db.datasetDao().getDatasetScopeFileAttrs(filter));  // warm-up
            // The shell runs exactly the statement the DAO builds for this filter, with its
            // parameters written in as literals.
            const std::string sql = inlineParams(DatasetDao::joinedQuery(filter));
            // Alternate the two so that a burst of other load hits both alike.
            for (int round = 0; round < 3; ++round) {
                for (int r = 0; r < repeat; ++r) {
                    const auto t = Clock::now();
                    // Process CPU time includes the executor's thread, where the query actually
                    // runs.
                    const double c = cpuMs();
                    got = runBlocking(db.datasetDao().getDatasetScopeFileAttrs(filter)).size();
                    ours.cpu.push_back(cpuMs() - c);
                    ours.wall.push_back(ms(Clock::now() - t));
                }
                Times shellRound = shellTimes(shell, path, sql, repeat, dir);
                theirs.wall.insert(theirs.wall.end(), shellRound.wall.begin(),
                                   shellRound.wall.end());
                theirs.cpu.insert(theirs.cpu.end(), shellRound.cpu.begin(), shellRound.cpu.end());
            }
            // If the shell could not run its statements or printed no timer lines, there is
            // nothing to compare, and the page is skipped.
            if (theirs.wall.empty()) {
                std::printf("page %d: sqlite3 shell gave no timing\n", page);
                continue;
            }
            // Ratios are taken between medians, so a few slow outliers on either side don't move
            // them. A ratio above 1 means our layer is slower than the shell.
            const double a = median(ours.wall), b = median(theirs.wall);
            const double ac = median(ours.cpu), bc = median(theirs.cpu);
            std::printf(
                "page %5d (%zu datasets): wall ours %.1f ms, sqlite3 shell %.1f ms, ratio "
                "%.3f; cpu ours %.1f ms, shell %.1f ms, ratio %.3f (target <= 1.2)\n",
                page, got, a, b, a / b, ac, bc, ac / bc);
        }
    }
    if (ownDir)
        std::filesystem::remove_all(dir);
    return 0;
}
