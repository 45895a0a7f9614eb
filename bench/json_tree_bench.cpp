// JSON tree benchmark, in two phases.
//
// 1. A generated metadata file of about 20 MB (about 300,000 nodes, nested 8 deep, long texts and
//    numbers). Decoding it into the tree model is timed against its floor: nlohmann's event (SAX)
//    parser over the same bytes, through the same input type, with a handler that only counts,
//    which is the parser the model is built on (the ratio is build time over that floor; target
//    2 x). Both sides must have seen the same document: the model's rows and texts are checked
//    against the counts. nlohmann's ordered DOM parse is printed beside it for reference. Then
//    opening everything, the panel's search (search, close all, open the paths) for a term with
//    10,000 matches, stepping to the next result, a frame of the list at random places of the
//    fully open tree, and the peak memory of the DOM and of the model.
// 2. Hostile files in the JSON panel, shown in a window: a 5 MB key, a 50 MB string, a 10 MB
//    value of words, an array nested 200,000 deep and objects nested 200,000 deep. The panel
//    opens each, expands all, searches a text found near the start and far behind what a row
//    shows, steps to the far match, scrolls to the end, resizes and hovers; the longest stall of
//    the event loop (the longest a frame was held up) is measured throughout, target 100 ms,
//    beside the processor time the window's thread spent in it (on a busy machine a stall can
//    be mostly waiting for a processor) and the same meter over an idle loop.
//
//   json_tree_bench [--repeat 5] [--write file.json] [--only model|long|build|floor]
// (--only model: the first phase, --only long: the second; build and floor repeat that one step
// alone, for a profiler). JSON_BENCH_FILE=n runs only the n-th hostile file; JSON_BENCH_STALLS=1 lists every
// stall over 20 ms.
#include "app/browser/json_tree/json_data_explorer.h"
#include "app/core/json_tree/data_explorer_store.h"

#include "app/browser/json_tree/json_explorer_widget.h"
#include "bench/bench_support.h"
#include "bench/qt_bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QTimer>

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

using namespace sorvan::app;
using Clock = std::chrono::steady_clock;

namespace {

using sorvan::benchkit::median;
using sorvan::benchkit::resetPeak;
using sorvan::benchkit::spinFor;
using sorvan::benchkit::StallMeter;
using sorvan::benchkit::statusMiB;
using sorvan::benchkit::waitFor;

constexpr int kSections = 610;
constexpr int kMarked = 10000;
const char* kTerm = "zebrafish";

// How far the peak since the last reset rose above `baseMiB` (Linux only).
double peakGrowthMb(double baseMiB)
{
    return statusMiB("VmHWM") - baseMiB;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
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


// The model's side of the check that both sides saw the same document: its rows (every value
// but the document object, as no array of this document holds an array directly) and the
// length of its member names and string values.
struct ModelCounts
{
    size_t rows = 0;
    size_t textUnits = 0;
    bool hasNestedLists = false;
};

ModelCounts countsOf(const DataExplorerStore& store)
{
    ModelCounts c;
    c.rows = store.allNodes().size();
    for (const NodeViewModelState& n : store.allNodes()) {
        const NodeViewModelState* parent = n.parent();
        if (!parent || parent->isClass()) {
            c.textUnits += size_t(n.key().size());
        }
        if (n.kind() == JsonValueKind::string) {
            c.textUnits += size_t(n.valueText().size());
        }
        c.hasNestedLists = c.hasNestedLists || n.kind() == JsonValueKind::list;
    }
    return c;
}

// A text of words with the search term near its start and near its end.
std::string wordsWithNeedles(size_t bytes, bool spaces)
{
    static const char* words[] = {"sweep", "cooldown", "resonator", "flux", "bias"};
    std::string t = spaces ? "start needle " : "startneedle";
    for (size_t i = 0; t.size() < bytes; ++i) {
        t += words[i % 5];
        if (spaces) {
            t += ' ';
        }
    }
    t += spaces ? " needle end" : "needleend";
    return t;
}

struct Hostile
{
    const char* name;
    std::string text;
    const char* term;
};

std::vector<Hostile> hostileFiles()
{
    std::vector<Hostile> files;
    files.push_back({"a 5 MB key", "{\"" + wordsWithNeedles(5u << 20, false) + "\": 1}",
                     "needle"});
    files.push_back(
        {"a 50 MB string", "{\"s\": \"" + wordsWithNeedles(50u << 20, false) + "\"}", "needle"});
    files.push_back({"a 10 MB value of words",
                     "{\"notes\": \"" + wordsWithNeedles(10u << 20, true) + "\", \"n\": 1}",
                     "needle"});
    constexpr int kDepth = 200000;
    files.push_back({"an array nested 200,000 deep",
                     std::string(kDepth, '[') + "\"needle\"" + std::string(kDepth, ']'),
                     "needle"});
    std::string objects;
    objects.reserve(size_t(kDepth) * 12);
    for (int i = 0; i < kDepth; ++i) {
        objects += "{\"level\": ";
    }
    objects += "\"needle\"" + std::string(kDepth, '}');
    files.push_back({"objects nested 200,000 deep", std::move(objects), "needle"});
    return files;
}

// One hostile file in a shown panel: open, expand all, search, step to the last match, scroll to
// the end, resize, hover. Returns false when the panel did not get through it.
bool runHostile(const Hostile& file, const std::string& path, bool& busyWithin)
{
    {
        std::ofstream(path, std::ios::binary) << file.text;
    }
    JsonExplorerWidget panel;
    panel.resize(460, 820);
    panel.show();
    spinFor(50);
    StallMeter stalls;
    if (std::getenv("JSON_BENCH_STALLS")) {
        stalls.listStallsOver(20);
    }
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    QObject::connect(&panel, &JsonExplorerWidget::fileShown, [&] { shown = true; });
    JsonDataExplorer* tree = panel.tree();
    auto settled = [&] { return !tree->hasPendingRows() && !tree->isAnimating(); };

    stalls.setStep("open");
    panel.setFile(QString::fromStdString(path));
    if (!waitFor([&] { return shown; }) || !panel.errorText().isEmpty()) {
        std::printf("%-30s could not be shown: %s\n", file.name,
                    qPrintable(panel.errorText()));
        busyWithin = false;
        return false;
    }
    waitFor(settled);
    const double shownMs = clock.elapsed();

    stalls.setStep("expand all");
    panel.expandAllButton()->click();
    waitFor(settled);

    stalls.setStep("search");
    bool searched = false;
    QObject::connect(&panel, &JsonExplorerWidget::searchApplied, [&] { searched = true; });
    panel.searchField()->setText(QString::fromLatin1(file.term));
    waitFor([&] { return searched; });
    waitFor(settled);
    const size_t results = panel.store().searchResults().size();

    stalls.setStep("step to the last match");
    for (size_t i = 1; i < results; ++i) {
        emit panel.searchField()->returnPressed();
        waitFor(settled);
    }

    stalls.setStep("scroll to the end");
    tree->scrollToIndex(int(panel.store().displayNodes().size()) - 1);
    waitFor(settled);
    tree->scrollToIndex(0);
    waitFor(settled);

    stalls.setStep("resize");
    panel.resize(520, 820);
    waitFor(settled);

    stalls.setStep("hover");
    for (int y = 10; y < 700; y += 40) {
        const QPointF at(60, y);
        QMouseEvent move(QEvent::MouseMove, at, tree->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
        spinFor(5);
    }
    panel.grab();
    spinFor(20);

    std::printf("%-30s %8.1f %8.1f %8.0f  %-22s %zu of %zu rows, %zu results\n", file.name,
                stalls.longestMs(), stalls.longestBusyMs(), shownMs, stalls.where(),
                panel.store().displayNodes().size(), panel.store().allNodes().size(), results);
    busyWithin = stalls.longestBusyMs() <= 100;
    return stalls.longestMs() <= 100;
}

int runHostileFiles()
{
    std::printf("\nhostile files in the panel (460 x 820): the longest stall of the event loop, the\n"
                "most of it the window's thread was busy, and the time until the tree showed\n");
    std::printf("%-30s %8s %8s %8s  %-22s\n", "file", "stall ms", "busy ms", "shown ms",
                "(stall in step)");
    const std::string path = "/tmp/sorvan_json_tree_bench_hostile.json";
    {
        // What the machine itself costs: the same meter over an idle event loop for 3 s.
        StallMeter idle;
        idle.setStep("idle");
        spinFor(3000);
        std::printf("%-30s %8.1f %8.1f\n", "(nothing: an idle loop, 3 s)", idle.longestMs(),
                    idle.longestBusyMs());
    }
    bool allWithin = true;
    bool allBusyWithin = true;
    const char* one = std::getenv("JSON_BENCH_FILE");  // only the file with this number, from 1
    int number = 0;
    for (const Hostile& file : hostileFiles()) {
        if (!one || std::atoi(one) == ++number) {
            bool busyWithin = true;
            allWithin = runHostile(file, path, busyWithin) && allWithin;
            allBusyWithin = allBusyWithin && busyWithin;
        }
    }
    std::remove(path.c_str());
    std::printf("every stall within 100 ms: %s\n", allWithin ? "yes" : "NO");
    std::printf("the busy part within 100 ms: %s\n", allBusyWithin ? "yes" : "NO");
    return allBusyWithin ? 0 : 1;
}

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
    if (only == "long") {
        return runHostileFiles();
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
        resetPeak(true);
        const double base = statusMiB("VmRSS");
        {
            const auto doc = nlohmann::ordered_json::parse(text);
            parsePeak = peakGrowthMb(base);
        }
        resetPeak(true);
        const double base2 = statusMiB("VmRSS");
        DataExplorerStore store;
        store.buildNodes(text);
        modelPeak = peakGrowthMb(base2);
    }

    // The floor and the build alternate, so that both meet the same load of the machine.
    std::vector<double> floors;
    std::vector<double> builds;
    CountingSax counts;
    std::unique_ptr<DataExplorerStore> built;
    for (int i = 0; i < repeat; ++i) {
        auto t0 = Clock::now();
        counts = saxParse(text);
        floors.push_back(ms(Clock::now() - t0));
        built.reset();
        built = std::make_unique<DataExplorerStore>();
        t0 = Clock::now();
        built->buildNodes(text);
        builds.push_back(ms(Clock::now() - t0));
    }
    const double floor = median(floors);
    const double build = median(builds);
    DataExplorerStore& store = *built;
    const ModelCounts model = countsOf(store);
    if (model.hasNestedLists || model.rows + 1 != counts.values ||
        model.textUnits != counts.textBytes || int(model.rows) != generator.nodes) {
        std::printf("the model and the floor saw different documents: %zu rows for %zu values, "
                    "%zu text units for %zu bytes\n",
                    model.rows, counts.values, model.textUnits, counts.textBytes);
        return 1;
    }
    std::printf("model: %zu rows (the parser saw %zu values), %zu text units (%zu bytes), "
                "%zu displayed\n",
                model.rows, counts.values, model.textUnits, counts.textBytes,
                store.displayNodes().size());

    nlohmann::ordered_json decoded;
    const double parse = timeMedian(
        repeat, [&] { decoded = nullptr; }, [&] { decoded = nlohmann::ordered_json::parse(text); });
    decoded = nullptr;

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
    std::printf("%-48s %10.1f\n", "floor: nlohmann SAX parse, counting handler", floor);
    std::printf("%-48s %10.1f  (%.2f x floor; target 2 x)\n", "decode and build the model", build,
                build / floor);
    std::printf("%-48s %10.1f  (for reference)\n", "nlohmann::ordered_json::parse (DOM)", parse);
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
    std::printf("\npeak memory growth: DOM %.0f MB, model %.0f MB\n", parsePeak, modelPeak);
    if (only != "model") {
        return runHostileFiles();
    }
    return 0;
}
