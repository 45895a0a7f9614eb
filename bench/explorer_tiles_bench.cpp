// The data explorer on files of many tiles, in a shown window (offscreen platform unless
// QT_QPA_PLATFORM says otherwise):
//
//   explorer_tiles_bench [--repeat N] [--cases A,B,...]
//       every case (or those named), each run in a fresh process, medians of N (3)
//   explorer_tiles_bench --case NAME       one run of one case
//   explorer_tiles_bench --next [--repeat N]
//       a small file's first picture (h5_writer demo: the time from its opening until its tiles
//       show), alone and right after a tab of the case 20000 was closed early (as soon as it was
//       listed, its check's child still walking it), each run in a fresh process, medians of N
//       (5); beside it how long the close took, and how long after it the large file's
//       descriptor went and its check's child ended
//
// Cases (files written to /tmp by the project's writer on the first run):
//   200, 1000, 2000, 20000
//                      that many plottable datasets (h5_writer many_tiles: lines of 256 values,
//                      every tenth a map of 256 x 8, over scales shared by runs of 1000)
//   own2000, own20000  the same, each dataset over scales of its own (twice the datasets in the
//                      root: a scale's path is not found by a look at a few of them)
//   links              20,000 soft links to one line of 100 values: 20,001 tiles
//   sources            one tile of a virtual dataset whose 10,000 mappings each show a small
//                      file of their own (h5_writer many_sources; a folder of 10,001 files)
//   external           2,000 external links, each to a tile of four values in a file of its
//                      own, and one tile of the file itself (h5_writer many_linked)
//   mapped_link        a virtual dataset of 200,000 one-value mappings behind an external link,
//                      and one tile of the file itself (h5_writer mappings_behind_link)
//   mapped_ub, mapped_len4, mapped_base, mapped_plain
//                      a virtual dataset "v" of 200,000 one-value mappings beside its source "d"
//                      and "sound", four values (h5_writer layout_mappings): behind a user block
//                      of 4096 bytes put before the file after writing, with 4-byte lengths,
//                      behind a version 0 superblock whose base address field was changed to 8,
//                      and as the library writes it by default
//   mappings           a virtual dataset of 100,000 one-value mappings and "sound" (h5_writer
//                      many_mappings)
//
// The 200,000-mapping cases run under an address limit of 4 GiB (the library would take about
// 4 GB to open such a dataset): the child lowers its own limit once its file is written, unless
// it was started under a lower one. For these and "mappings", every tile's outcome is printed
// too: the time from the opening until it settled, and whether it plotted or the words it shows.
//
// Printed per case: the idle floor (the stall meter's longest gap over 1 s with the window idle),
// the time until the tiles are listed and until every tile's data have settled and the tiles in
// view show their graphs, the longest event-loop stall while opening, while dragging the scroll
// bar through the whole grid (100 steps of 16 ms), while paging down 20 times (each page waited
// for until its graphs show) and while closing the explorer; the tiles made and the graphs built;
// the peak resident memory above the start over the raw size of the values the tiles hold (every
// tile's arrays, 8 bytes a value), once all is read and shown, and again after the paging; and
// the first peak per tile; and the most files the process held open at once while opening
// (its descriptors, looked at every 2 ms). Beside them the peak resident size and address space
// of the process, and the peak resident size of the structure check's child.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QThread>

#include "bench/bench_support.h"
#include "bench/qt_bench_support.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/data_explorer/tile_grid.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "testing/child_processes.h"
#include "testing/open_descriptors.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;

namespace {

using sorvan::benchkit::loadAverage;
using sorvan::benchkit::median;
using sorvan::benchkit::msSince;
using sorvan::benchkit::resetPeak;
using sorvan::benchkit::spinFor;
using sorvan::benchkit::StallMeter;
using sorvan::benchkit::statusMiB;
using sorvan::benchkit::waitFor;

const QStringList kCases{"200",       "1000",        "2000",        "20000",        "own2000",
                         "own20000",  "links",       "sources",     "external",     "mapped_link",
                         "mapped_ub", "mapped_len4", "mapped_base", "mapped_plain", "mappings"};

constexpr std::int64_t kLayoutMappings = 200000;
constexpr std::int64_t kManyMappings = 100000;
constexpr rlim_t kMappedAddressLimit = rlim_t{4} << 30;

bool isLayoutCase(const QString& name)
{
    return name == "mapped_ub" || name == "mapped_len4" || name == "mapped_base" ||
           name == "mapped_plain";
}

// The cases whose every tile's outcome is printed.
bool isMappingCase(const QString& name)
{
    return name == "mapped_link" || isLayoutCase(name) || name == "mappings";
}

// The address limit this process now has, in MiB; 0 for none.
double addressLimitMiB()
{
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) {
        return 0.0;
    }
    return static_cast<double>(r.rlim_cur) / (1024.0 * 1024.0);
}

// Lowers the address limit to `bytes`, keeping a lower one; false where the system refused.
bool holdAddressSpaceTo(rlim_t bytes)
{
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0) {
        return false;
    }
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur <= bytes) {
        return true;
    }
    r.rlim_cur = bytes;
    return setrlimit(RLIMIT_AS, &r) == 0;
}

std::string fileOf(const QString& name)
{
    if (name == "sources") {
        return "/tmp/sorvan_explorer_tiles_sources/many.h5";
    }
    if (name == "external" || name == "mapped_link") {
        return "/tmp/sorvan_explorer_tiles_" + name.toStdString() + "/a.h5";
    }
    return "/tmp/sorvan_explorer_tiles_" + name.toStdString() + ".h5";
}

// The most descriptors the process holds at once while it lives, looked at every 2 ms.
class FileCount
{
public:
    FileCount()
        : _thread([this] {
              while (!_stop.load()) {
                  std::int64_t n = 0;
                  std::error_code ec;
                  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end;
                       !ec && it != end; it.increment(ec)) {
                      ++n;
                  }
                  _most.store(std::max(_most.load(), n));
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {}
    ~FileCount()
    {
        _stop.store(true);
        _thread.join();
    }
    std::int64_t most() const { return _most.load(); }

private:
    std::atomic<bool> _stop{false};
    std::atomic<std::int64_t> _most{0};
    std::thread _thread;
};

// Written beside and renamed, so that a run stopped while writing leaves no half file.
void writeCase(const QString& name, const std::string& path)
{
    if (isLayoutCase(name) || name == "mappings") {
        const std::string part = path + ".part";
        plot::H5Thread::instance().runAndWait([&] {
            if (name == "mappings") {
                sorvan::h5w::writeManyMappings(part, kManyMappings);
                return;
            }
            sorvan::h5w::LayoutForm form;
            form.lengthSize = name == "mapped_len4" ? 4 : 8;
            sorvan::h5w::writeLayoutMappings(part, form, kLayoutMappings);
            if (name == "mapped_ub") {
                sorvan::h5w::addUserBlock(part, 4096);
            } else if (name == "mapped_base") {
                sorvan::h5w::setSuperblockBase(part, 8);
            }
        });
        std::filesystem::rename(part, path);
        return;
    }
    if (name == "sources" || name == "external" || name == "mapped_link") {
        const std::string part = std::filesystem::path(path).parent_path().string() + ".part";
        std::filesystem::remove_all(part);
        std::filesystem::create_directory(part);
        plot::H5Thread::instance().runAndWait([&] {
            if (name == "sources") {
                sorvan::h5w::writeManySources(part, 10000);
            } else if (name == "external") {
                sorvan::h5w::writeManyLinkedFiles(part, 2000);
            } else {
                sorvan::h5w::writeMappingsBehindLink(part, 200000);
            }
        });
        std::filesystem::rename(part, std::filesystem::path(path).parent_path());
        return;
    }
    const std::string part = path + ".part";
    plot::H5Thread::instance().runAndWait([&] {
        if (name == "links") {
            sorvan::h5w::writeSoftLinks(part, 20000, 100);
        } else if (name.startsWith("own")) {
            sorvan::h5w::writeManyTiles(part, name.mid(3).toLongLong(), 256, 0, 1);
        } else {
            sorvan::h5w::writeManyTiles(part, name.toLongLong(), 256);
        }
    });
    std::filesystem::rename(part, path);
}

// The case's file, written unless it is there already.
void writeCaseIfMissing(const QString& name)
{
    const std::string path = fileOf(name);
    if (!std::filesystem::exists(path)) {
        std::printf("writing %s ...\n", path.c_str());
        std::fflush(stdout);
        writeCase(name, path);
    }
}

// Every tile in view is made and shows its graph or error.
bool viewSettled(const plot::DataExplorer& explorer)
{
    const plot::ExplorerGrid::Range view = explorer.grid()->tilesInView();
    for (std::size_t i = view.first; i < view.last; ++i) {
        const plot::DisplayWidget* tile = explorer.tiles()[i];
        if (tile == nullptr || tile->graphWidget()->isLoading()) {
            return false;
        }
    }
    return true;
}

struct Counts
{
    std::size_t made = 0;
    std::size_t graphs = 0;
};

Counts countTiles(const plot::DataExplorer& explorer)
{
    Counts c;
    for (const plot::DisplayWidget* tile : explorer.tiles()) {
        if (tile != nullptr) {
            ++c.made;
            c.graphs += tile->graphWidget()->graph() != nullptr ? 1 : 0;
        }
    }
    return c;
}

// The values the tiles hold, in MiB.
double rawMiB(const plot::DataExplorer& explorer)
{
    double values = 0.0;
    for (const plot::DisplayWidgetData& d : explorer.tileData()) {
        QFuture<plot::GraphData> f = d.graphData;
        if (f.resultCount() > 0) {
            for (const sorvan::nd::ndarray& a : f.result().arrays) {
                values += static_cast<double>(a.size());
            }
        }
    }
    return values * 8.0 / (1024.0 * 1024.0);
}

// When each tile settled, in ms from the opening (-1 while it has not), and what it shows.
class TileOutcomes
{
public:
    void look(const plot::DataExplorer& explorer, double ms)
    {
        const std::vector<plot::DisplayWidget*>& tiles = explorer.tiles();
        _settledMs.resize(tiles.size(), -1.0);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const plot::GraphWidget* graph =
                tiles[i] != nullptr ? tiles[i]->graphWidget() : nullptr;
            if (_settledMs[i] < 0.0 && graph != nullptr && !graph->isLoading() &&
                (graph->graph() != nullptr || !graph->errorText().isEmpty())) {
                _settledMs[i] = ms;
            }
        }
    }

    void print(const plot::DataExplorer& explorer) const
    {
        const std::vector<plot::DisplayWidgetData>& data = explorer.tileData();
        const std::vector<plot::DisplayWidget*>& tiles = explorer.tiles();
        for (std::size_t i = 0; i < data.size(); ++i) {
            const plot::GraphWidget* graph =
                i < tiles.size() && tiles[i] != nullptr ? tiles[i]->graphWidget() : nullptr;
            const double ms = i < _settledMs.size() ? _settledMs[i] : -1.0;
            if (graph == nullptr) {
                std::printf("TILE %s: never made\n", data[i].datasetName.c_str());
            } else if (graph->graph() != nullptr) {
                std::printf("TILE %s: plotted at %.1f ms\n", data[i].datasetName.c_str(), ms);
            } else {
                // One line, so that the parent keeps it whole.
                std::printf("TILE %s: at %.1f ms says: %s\n", data[i].datasetName.c_str(), ms,
                            qPrintable(graph->errorText().replace('\n', " / ")));
            }
        }
    }

private:
    std::vector<double> _settledMs;
};

// Peak resident size by getrusage, in MiB: beside VmHWM, which the start's reset cleared. Of
// the children, the largest of those ended: the structure check's, which opens every dataset.
double maxRssMiB(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

int runCase(const QString& name)
{
    const std::string path = fileOf(name);
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "writing %s ...\n", path.c_str());
        writeCase(name, path);
    }
    // After the writing: the writer takes as much as the reader would.
    if (name == "mapped_link" || isLayoutCase(name)) {
        if (!holdAddressSpaceTo(kMappedAddressLimit)) {
            std::fprintf(stderr, "the address limit could not be lowered\n");
            return 1;
        }
    }
    const bool perTile = isMappingCase(name);
    TileOutcomes outcomes;
    QWidget window;
    window.resize(1400, 900);
    window.show();
    spinFor(200);
    StallMeter stalls;
    spinFor(1000);
    const double idleFloor = stalls.phase();

    resetPeak(true);
    const double startMiB = statusMiB("VmRSS");
    const FileCount files;
    QElapsedTimer clock;
    clock.start();
    auto* explorer = new plot::DataExplorer(QString::fromStdString(path), &window);
    explorer->setGeometry(window.rect());
    explorer->show();
    bool settled = false;
    QObject::connect(explorer, &plot::DataExplorer::tilesSettled, [&] { settled = true; });
    if (!waitFor([&] { return explorer->isReady(); }) || !explorer->setupError().isEmpty()) {
        std::fprintf(stderr, "the file was not listed: %s\n", qPrintable(explorer->setupError()));
        return 1;
    }
    const double listedMs = msSince(clock);
    if (!waitFor(
            [&] {
                if (perTile) {
                    outcomes.look(*explorer, msSince(clock));
                }
                return settled && viewSettled(*explorer);
            },
            600000)) {
        std::fprintf(stderr, "the tiles did not settle (%zu of %zu)\n", explorer->settledTiles(),
                     explorer->tileData().size());
        return 1;
    }
    const double shownMs = msSince(clock);
    if (perTile) {
        outcomes.look(*explorer, shownMs);
    }
    const double openStall = stalls.phase();
    const double raw = rawMiB(*explorer);
    const std::int64_t mostFiles = files.most();

    // A drag of the scroll bar's handle from the top to the bottom.
    QScrollBar* bar = explorer->scrollArea()->verticalScrollBar();
    const int steps = 100;
    for (int k = 1; k <= steps; ++k) {
        bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * k / steps));
        spinFor(16);
    }
    waitFor([&] { return viewSettled(*explorer); });
    const double dragStall = stalls.phase();
    // Every tile's data held, the graphs of one view built.
    const double openPeak = statusMiB("VmHWM") - startMiB;

    // Back to the top, then page by page, each page looked at.
    bar->setValue(0);
    waitFor([&] { return viewSettled(*explorer); });
    stalls.phase();
    for (int k = 0; k < 20; ++k) {
        bar->setValue(bar->value() + bar->pageStep());
        if (!waitFor([&] { return viewSettled(*explorer); }, 60000)) {
            std::fprintf(stderr, "page %d did not show\n", k);
            return 1;
        }
    }
    const double pageStall = stalls.phase();
    const Counts counts = countTiles(*explorer);
    const double peakAbove = statusMiB("VmHWM") - startMiB;
    const std::size_t tiles = explorer->tileData().size();
    if (perTile) {
        outcomes.print(*explorer);
    }
    if (counts.graphs == 0 && !explorer->tiles().empty() && explorer->tiles()[0] != nullptr) {
        std::fprintf(stderr, "the first tile shows: %s\n",
                     qPrintable(explorer->tiles()[0]->graphWidget()->errorText()));
    }

    QElapsedTimer closing;
    closing.start();
    delete explorer;
    const double closeMs = msSince(closing);
    spinFor(300);
    const double closeStall = stalls.phase();

    std::printf(
        "RESULT tiles=%zu listed=%.1f shown=%.1f idle=%.1f open=%.1f drag=%.1f page=%.1f "
        "close=%.1f close_stall=%.1f made=%zu graphs=%zu raw=%.2f open_peak=%.2f "
        "peak=%.2f files=%lld hwm=%.1f maxrss=%.1f vmpeak=%.1f as_limit=%.0f child_maxrss=%.1f\n",
        tiles, listedMs, shownMs, idleFloor, openStall, dragStall, pageStall, closeMs, closeStall,
        counts.made, counts.graphs, raw, openPeak, peakAbove, static_cast<long long>(mostFiles),
        statusMiB("VmHWM"), maxRssMiB(RUSAGE_SELF), statusMiB("VmPeak"), addressLimitMiB(),
        maxRssMiB(RUSAGE_CHILDREN));
    return 0;
}

// The small file opened after the large one's tab was closed early.
const std::string kNextFile = "/tmp/sorvan_explorer_tiles_next.h5";

// One run of --next: the small file alone, or right after the tab of 20,000 tiles was closed
// as soon as it was listed.
int runNext(bool afterClose)
{
    const std::string big = fileOf("20000");
    QWidget window;
    window.resize(1400, 900);
    window.show();
    spinFor(200);
    double closeMs = 0.0;
    std::vector<pid_t> bigChecks;
    QElapsedTimer sinceClose;
    if (afterClose) {
        auto* explorer = new plot::DataExplorer(QString::fromStdString(big), &window);
        explorer->setGeometry(window.rect());
        explorer->show();
        if (!waitFor([&] { return explorer->isReady(); }) || !explorer->setupError().isEmpty()) {
            std::fprintf(stderr, "the large file was not listed: %s\n",
                         qPrintable(explorer->setupError()));
            return 1;
        }
        bigChecks = sorvan::testkit::childrenRunning("sorvan_h5_check");
        QElapsedTimer closing;
        closing.start();
        delete explorer;
        closeMs = msSince(closing);
        sinceClose.start();
    }
    QElapsedTimer clock;
    clock.start();
    auto* next = new plot::DataExplorer(QString::fromStdString(kNextFile), &window);
    next->setGeometry(window.rect());
    next->show();
    bool settled = false;
    QObject::connect(next, &plot::DataExplorer::tilesSettled, [&] { settled = true; });
    double shownMs = -1.0;
    double releasedMs = afterClose ? -1.0 : 0.0;
    double checkEndedMs = afterClose ? -1.0 : 0.0;
    const bool ended = waitFor(
        [&] {
            if (shownMs < 0.0 && next->isReady() && settled && viewSettled(*next)) {
                shownMs = msSince(clock);
            }
            if (releasedMs < 0.0 && !sorvan::testkit::fileOpenHere(big)) {
                releasedMs = msSince(sinceClose);
            }
            if (checkEndedMs < 0.0) {
                const std::vector<pid_t> now = sorvan::testkit::childrenRunning("sorvan_h5_check");
                if (std::none_of(bigChecks.begin(), bigChecks.end(), [&](pid_t pid) {
                        return std::find(now.begin(), now.end(), pid) != now.end();
                    })) {
                    checkEndedMs = msSince(sinceClose);
                }
            }
            return shownMs >= 0.0 && releasedMs >= 0.0 && checkEndedMs >= 0.0;
        },
        120000);
    if (!ended || !next->setupError().isEmpty()) {
        std::fprintf(stderr, "the small file did not show (%s), or the large one was not let go\n",
                     qPrintable(next->setupError()));
        return 1;
    }
    delete next;
    std::printf("RESULT next=%.1f close=%.1f released=%.1f check_ended=%.1f\n", shownMs, closeMs,
                releasedMs, checkEndedMs);
    return 0;
}

using Figures = std::map<std::string, double>;

Figures parse(const QString& line)
{
    Figures f;
    for (const QString& field : line.split(' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = field.indexOf('=');
        if (eq > 0) {
            f[field.left(eq).toStdString()] = field.mid(eq + 1).toDouble();
        }
    }
    return f;
}

// One run of this program in a fresh process: its figures (its line "RESULT ...") added to
// `runs`, and its whole output; nothing when it failed.
std::optional<QString> runFresh(const QString& self, const QStringList& args,
                                std::map<std::string, std::vector<double>>& runs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, args);
    child.waitForFinished(-1);
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const qsizetype at = out.indexOf("RESULT ");
    if (child.exitCode() != 0 || at < 0) {
        return std::nullopt;
    }
    for (const auto& [key, value] : parse(out.mid(at + 7).section('\n', 0, 0))) {
        runs[key].push_back(value);
    }
    return out;
}

int runAll(const QString& self, const QStringList& cases, int repeat)
{
    std::printf("load average before: %s (%d cores)\n", loadAverage().c_str(),
                QThread::idealThreadCount());
    std::printf(
        "%-12s %6s %7s %7s | %5s %5s %5s %5s %5s %5s | %5s %6s | %6s %6s %5s %6s %5s "
        "%6s | %6s\n",
        "case", "tiles", "listed", "shown", "idle", "open", "drag", "page", "close", "c.stl",
        "made", "graphs", "raw", "o.peak", "x raw", "peak", "x raw", "KiB/t", "files");
    std::printf(
        "%-12s %6s %7s %7s | %5s %5s %5s %5s %5s %5s | %5s %6s | %6s %6s %5s %6s %5s "
        "%6s | %6s\n",
        "", "", "ms", "ms", "ms", "ms", "ms", "ms", "ms", "ms", "", "", "MiB", "MiB", "", "MiB", "",
        "", "");
    int failures = 0;
    for (const QString& name : cases) {
        std::map<std::string, std::vector<double>> runs;
        QStringList tileLines;
        for (int r = 0; r < repeat; ++r) {
            const std::optional<QString> out = runFresh(self, {"--case", name}, runs);
            if (!out) {
                std::printf("%-12s failed\n", qPrintable(name));
                ++failures;
                break;
            }
            tileLines.clear();
            for (const QString& line : out->split('\n')) {
                if (line.startsWith("TILE ")) {
                    tileLines << line.mid(5);
                }
            }
        }
        if (runs.empty()) {
            continue;
        }
        auto m = [&](const char* key) { return median(runs[key]); };
        std::printf(
            "%-12s %6.0f %7.0f %7.0f | %5.1f %5.1f %5.1f %5.1f %5.1f %5.1f | %5.0f %6.0f | "
            "%6.1f %6.1f %5.2f %6.1f %5.2f %6.2f | %6.0f\n",
            qPrintable(name), m("tiles"), m("listed"), m("shown"), m("idle"), m("open"), m("drag"),
            m("page"), m("close"), m("close_stall"), m("made"), m("graphs"), m("raw"),
            m("open_peak"), m("open_peak") / m("raw"), m("peak"), m("peak") / m("raw"),
            m("open_peak") * 1024.0 / m("tiles"), m("files"));
        if (!tileLines.isEmpty()) {
            std::printf(
                "    last run: peak resident %.1f MiB, address space %.1f MiB (limit %s), "
                "the structure check's peak resident %.1f MiB\n",
                runs["hwm"].back(), runs["vmpeak"].back(),
                runs["as_limit"].back() > 0.0
                    ? qPrintable(QString::number(runs["as_limit"].back()) + " MiB")
                    : "none",
                runs["child_maxrss"].back());
            for (const QString& line : tileLines) {
                std::printf("    %s\n", qPrintable(line));
            }
        }
    }
    std::printf("load average after: %s; medians of %d runs\n", loadAverage().c_str(), repeat);
    std::printf(
        "stalls: the longest gap of the event loop while opening (until every tile's data "
        "settled), dragging the scroll bar, paging (each page's graphs built), closing "
        "(c.stl: the deletion and 300 ms after it; close: the deletion alone)\n"
        "o.peak: peak above the start once all is read and one view built; peak: after "
        "paging too (every graph built stays; a hidden line plot lets its image go); KiB/t: "
        "o.peak per tile; files: the most open at once while opening\n"
        "targets: stalls at most 100 ms above the idle floor; peak at most 2.5 x raw\n");
    return failures == 0 ? 0 : 1;
}

int runAllNext(const QString& self, int repeat)
{
    std::printf("load average before: %s (%d cores)\n", loadAverage().c_str(),
                QThread::idealThreadCount());
    int failures = 0;
    for (const char* mode : {"alone", "after_close"}) {
        std::map<std::string, std::vector<double>> runs;
        for (int r = 0; r < repeat; ++r) {
            if (!runFresh(self, {"--next-run", QString::fromLatin1(mode)}, runs)) {
                std::printf("%-12s failed\n", mode);
                ++failures;
                break;
            }
        }
        if (runs.empty()) {
            continue;
        }
        auto m = [&](const char* key) { return median(runs[key]); };
        std::printf(
            "%-12s next file shown %7.1f ms | large tab closed in %6.1f ms, its file "
            "let go %7.1f ms and its check ended %7.1f ms after\n",
            mode, m("next"), m("close"), m("released"), m("check_ended"));
    }
    std::printf("load average after: %s; medians of %d runs\n", loadAverage().c_str(), repeat);
    return failures == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString only;
    QStringList cases = kCases;
    int repeat = 3;
    if (args.size() == 3 && args[1] == "--next-run") {
        return runNext(args[2] == "after_close");
    }
    bool next = false;
    bool repeatGiven = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--next") {
            next = true;
        } else if (i + 1 == args.size()) {
            break;
        } else if (args[i] == "--case") {
            only = args[++i];
        } else if (args[i] == "--cases") {
            cases = args[++i].split(',', Qt::SkipEmptyParts);
        } else if (args[i] == "--repeat") {
            repeat = std::max(1, args[++i].toInt());
            repeatGiven = true;
        }
    }
    if (next) {
        writeCaseIfMissing("20000");
        plot::H5Thread::instance().runAndWait([] { sorvan::h5w::writeDemo(kNextFile); });
        return runAllNext(QCoreApplication::applicationFilePath(), repeatGiven ? repeat : 5);
    }
    if (!only.isEmpty()) {
        if (!kCases.contains(only)) {
            std::fprintf(stderr, "unknown case %s\n", qPrintable(only));
            return 2;
        }
        return runCase(only);
    }
    for (const QString& name : cases) {
        if (!kCases.contains(name)) {
            std::fprintf(stderr, "unknown case %s\n", qPrintable(name));
            return 2;
        }
    }
    // The files first, so that no timed run writes one.
    for (const QString& name : cases) {
        writeCaseIfMissing(name);
    }
    return runAll(QCoreApplication::applicationFilePath(), cases, repeat);
}
