// JSON tree benchmark: a generated metadata file of about 20 MB (about 300,000 nodes, nested 8
// deep, long texts and numbers). Times decoding it into the tree model beside the decoder alone
// (nlohmann::ordered_json::parse of the same bytes, the floor), opening everything, the panel's
// search (search, close all, open the paths) for a term with 10,000 matches, stepping to the next
// result, and a frame of the list at random places of the fully open tree; peak memory of the
// decoder alone and of the model.
//
//   json_tree_bench [--repeat 5] [--write file.json]
#include "app/browser/json_tree/json_data_explorer.h"
#include "app/core/json_tree/data_explorer_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifdef __linux__
#include <malloc.h>
#endif

using namespace sorvan::app;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSections = 610;
constexpr int kMarked = 10000;
const char* kTerm = "zebrafish";

// Memory of the process in MB: now, and the peak since the last reset (Linux only).
long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + key.size());
        }
    }
    return -1;
}
void resetPeak()
{
#ifdef __linux__
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
#endif
}
double peakGrowthMb(long baseKb)
{
    return (statusKb("VmHWM") - baseKb) / 1024.0;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The floor: nlohmann's event parser over the same bytes, through the same input type as the
// model, with a handler that only counts what it is given.
struct CountingSax
{
    using Json = nlohmann::ordered_json;
    size_t values = 0;
    size_t keys = 0;
    size_t textBytes = 0;  // of keys and string values

    bool null() { return ++values; }
    bool boolean(bool) { return ++values; }
    bool number_integer(Json::number_integer_t) { return ++values; }
    bool number_unsigned(Json::number_unsigned_t) { return ++values; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return ++values; }
    bool string(Json::string_t& s)
    {
        textBytes += s.size();
        return ++values;
    }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return ++values; }
    bool key(Json::string_t& s)
    {
        textBytes += s.size();
        return ++keys;
    }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return ++values; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return false;
    }
};

CountingSax saxParse(std::string_view text)
{
    CountingSax counts;
    if (!nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &counts)) {
        std::fprintf(stderr, "the document does not parse\n");
        std::exit(1);
    }
    return counts;
}

double timeMedian(int repeat, const std::function<void()>& setup, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        setup();
        const auto t0 = Clock::now();
        run();
        times.push_back(ms(Clock::now() - t0));
    }
    return median(times);
}

// The document: 610 sections, each a tree of objects and arrays 8 levels deep; every level has
// texts of 20 to 200 characters, integers and reals. kMarked texts carry the search term (some in
// capitals), no other text does.
class Generator
{
public:
    std::string run()
    {
        _out.reserve(21 << 20);
        _out += "{";
        for (int s = 0; s < kSections; ++s) {
            if (s) {
                _out += ",";
            }
            _out += "\n\"section_" + std::to_string(s) + "\": ";
            object(1);
        }
        _out += "\n}\n";
        return std::move(_out);
    }
    int nodes = kSections;
    int texts = 0;

private:
    void text()
    {
        static const char* words[] = {"sweep",       "cooldown",   "resonator", "flux",  "bias",
                                      "calibration", "attenuator", "readout",   "pulse", "drive"};
        const int length = 20 + int(_rng() % 181);
        std::string t;
        while (int(t.size()) < length) {
            t += words[_rng() % 10];
            t += ' ';
        }
        ++texts;
        // Every 11th text is marked until all marks are placed.
        if (texts % 11 == 0 && _marked < kMarked) {
            t.insert(t.size() / 2, _marked % 5 == 0 ? " ZebraFish " : " zebrafish ");
            ++_marked;
        }
        _out += '"';
        _out += t;
        _out += '"';
    }
    void leaf(int i)
    {
        switch (i % 4) {
            case 0:
            case 1:
                text();
                break;
            case 2:
                _out += std::to_string(int64_t(_rng()) * 7919 - 123456789);
                break;
            default: {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.17g", double(_rng() % 1000000) / 997.0 * 1e-3);
                _out += buf;
            }
        }
    }
    void member(int depth, int i)
    {
        _out += "\"key_" + std::to_string(i) + "_d" + std::to_string(depth) + "\": ";
        value(depth, i);
    }
    void value(int depth, int i)
    {
        ++nodes;
        if (depth < 8 && i < 2) {
            if (i == 0) {
                object(depth + 1);
            } else {
                array(depth + 1);
            }
        } else {
            leaf(i + depth);
        }
    }
    void object(int depth)
    {
        _out += "{";
        for (int i = 0; i < 6; ++i) {
            if (i) {
                _out += ", ";
            }
            member(depth, i);
        }
        _out += "}";
    }
    void array(int depth)
    {
        // Item depth is one more than the array's; an object item's members one more again.
        _out += "[";
        for (int i = 0; i < 6; ++i) {
            if (i) {
                _out += ", ";
            }
            if (i == 0 && depth < 8) {
                ++nodes;
                object(depth + 1);
            } else {
                value(8, i + 2);
            }
        }
        _out += "]";
    }

    std::string _out;
    std::mt19937_64 _rng{20240305};
    int _marked = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int repeat = 5;
    std::string writeTo;
    std::string only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--repeat") {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::string(argv[i]) == "--write") {
            writeTo = argv[++i];
        } else if (std::string(argv[i]) == "--only") {
            only = argv[++i];
        }
    }

    Generator generator;
    const std::string text = generator.run();
    if (!writeTo.empty()) {
        std::ofstream(writeTo, std::ios::binary) << text;
    }
    if (only == "build" || only == "floor") {
        // For a profiler: only the one step, `repeat` times.
        for (int i = 0; i < repeat; ++i) {
            if (only == "floor") {
                saxParse(text);
            } else {
                DataExplorerStore store;
                store.buildNodes(text);
            }
        }
        return 0;
    }
    std::printf("document: %.1f MB, %d nodes\n", text.size() / 1048576.0, generator.nodes);

    // Peak memory first, before anything else has grown the heap.
    double parsePeak = 0;
    double modelPeak = 0;
    {
        resetPeak();
        const long base = statusKb("VmRSS");
        {
            const auto doc = nlohmann::ordered_json::parse(text);
            parsePeak = peakGrowthMb(base);
        }
        resetPeak();
        const long base2 = statusKb("VmRSS");
        DataExplorerStore store;
        store.buildNodes(text);
        modelPeak = peakGrowthMb(base2);
        std::printf("model: %zu nodes, %zu displayed\n", store.allNodes().size(),
                    store.displayNodes().size());
    }

    const double floor = timeMedian(
        repeat, [] {}, [&] { saxParse(text); });
    nlohmann::ordered_json decoded;
    const double parse = timeMedian(
        repeat, [&] { decoded = nullptr; }, [&] { decoded = nlohmann::ordered_json::parse(text); });
    decoded = nullptr;
    std::unique_ptr<DataExplorerStore> built;
    const double build = timeMedian(
        repeat,
        [&] {
            built.reset();
            built = std::make_unique<DataExplorerStore>();
        },
        [&] { built->buildNodes(text); });
    DataExplorerStore& store = *built;

    const double expandAll = timeMedian(
        repeat, [&] { store.collapseAll(); }, [&] { store.expandAll(); });
    const double collapseAll = timeMedian(
        repeat, [&] { store.expandAll(); }, [&] { store.collapseAll(); });
    const double searchOnly = timeMedian(
        repeat, [&] { store.search({}); }, [&] { store.search(QString::fromLatin1(kTerm)); });
    const double panelSearch = timeMedian(
        repeat, [&] { store.search({}); },
        [&] {
            store.search(QString::fromLatin1(kTerm));
            store.collapseAll();
            store.expandSearchResults();
        });
    const size_t results = store.searchResults().size();
    const size_t shownAfterSearch = store.displayNodes().size();

    // Stepping: the next result and its row, as Enter does before it scrolls.
    std::vector<double> steps;
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = Clock::now();
        store.focusNextSearchResult();
        const auto row = store.displayIndexOf(store.focusedSearchResult()->node);
        steps.push_back(ms(Clock::now() - t0));
        if (!row) {
            std::printf("focused result not displayed\n");
            return 1;
        }
    }
    const double stepMax = *std::max_element(steps.begin(), steps.end());

    // The list over the fully open tree: a frame at random rows (layout of the rows on screen
    // and their painting), once the rows show their content.
    store.search({});
    store.expandAll();
    JsonDataExplorer view(store);
    view.resize(460, 820);
    view.show();
    std::mt19937 rng(7);
    std::vector<double> frames;
    size_t laidOut = 0;
    for (int i = 0; i < 20; ++i) {
        view.scrollToIndex(int(rng() % store.displayNodes().size()), false);
        QElapsedTimer wait;
        wait.start();
        while (view.hasPendingRows() && wait.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const auto t0 = Clock::now();
        view.resize(view.width() + (i % 2 ? 1 : -1), view.height());  // new width: new layouts
        const QPixmap frame = view.grab();
        frames.push_back(ms(Clock::now() - t0));
        laidOut = std::max(laidOut, view.placedRows().size());
    }

    std::printf("\n%-48s %10s\n", "step", "ms");
    std::printf("%-48s %10.1f\n", "nlohmann::ordered_json::parse (floor)", parse);
    std::printf("%-48s %10.1f  (%.2f x parse; target 3 x)\n", "decode and build the model", build,
                build / parse);
    std::printf("%-48s %10.1f  (%.2f x)\n", "sax floor", floor, build / floor);
    std::printf("%-48s %10.1f\n", "expand all", expandAll);
    std::printf("%-48s %10.1f\n", "collapse all", collapseAll);
    std::printf("%-48s %10.1f  (%zu results)\n", "search only", searchOnly, results);
    std::printf("%-48s %10.1f  (target 100; %zu rows shown)\n",
                "panel search: search, collapse all, open paths", panelSearch, shownAfterSearch);
    std::printf("%-48s %10.3f  (max %.3f; target 16)\n", "step to the next result (median)",
                median(steps), stepMax);
    std::printf("%-48s %10.1f  (at most %zu of %zu rows laid out)\n",
                "list frame at a random row (median)", median(frames), laidOut,
                store.displayNodes().size());
    std::printf("\npeak memory growth: decoder alone %.0f MB, model %.0f MB\n", parsePeak,
                modelPeak);
    return 0;
}
