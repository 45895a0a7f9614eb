#include "bench/first_picture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>

#include "bench/qt_bench_support.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/plots/color_map.h"
#include "tools/h5_writer/h5_writer.h"

extern char** environ;

namespace sorvan::benchkit {

namespace {

constexpr const char* kBenchFlag = "--first-picture";
constexpr const char* kChildFlag = "--first-picture-child";
constexpr int kWidth = 1300;
constexpr int kHeight = 860;

// Marks the end of the first flush of the window after the map was painted with its image: the
// paint and the flush happen inside the top level's update request (or expose).
class OnScreenWatch : public QObject
{
public:
    bool done = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (done) {
            return false;
        }
        if (event->type() == QEvent::Paint) {
            auto* map = qobject_cast<plot::ColorMap*>(object);
            _mapPainted = _mapPainted || (map != nullptr && map->hasImage());
            return false;
        }
        if (_inside ||
            (event->type() != QEvent::UpdateRequest && event->type() != QEvent::Expose)) {
            return false;
        }
        _inside = true;
        object->event(event);
        _inside = false;
        if (_mapPainted) {
            done = true;
            printMark("on screen");
            QCoreApplication::quit();
        }
        return true;
    }

private:
    bool _inside = false;
    bool _mapPainted = false;
};

void childMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category != nullptr && std::strcmp(context.category, "sorvan.plot.picture") == 0) {
        std::printf("%s\n", qPrintable(message));
        return;
    }
    if (type != QtDebugMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// One fresh process: the data explorer on the file in a shown window, until the map is on
// screen.
int child(int argc, char** argv, const std::string& file)
{
    printMark("main");
    qInstallMessageHandler(&childMessages);
    QLoggingCategory::setFilterRules(QStringLiteral("sorvan.plot.picture.debug=true"));
    QApplication app(argc, argv);
    OnScreenWatch watch;
    app.installEventFilter(&watch);
    plot::DataExplorer explorer(QString::fromStdString(file));
    explorer.resize(kWidth, kHeight);
    explorer.show();
    // As the program runs: the event loop waits for events, it does not poll.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    app.exec();
    if (!watch.done) {
        std::fprintf(stderr, "the map was not painted\n");
        return 1;
    }
    const auto* map = explorer.findChild<plot::ColorMap*>();
    std::printf("area %dx%d\n", map->width(), map->height());
    std::fflush(stdout);
    return 0;
}

struct Run
{
    bool ok = false;
    double onScreenMs = 0.0;
    // Each step's first mark, in ms after the exec, in the order they came.
    std::vector<std::pair<std::string, double>> steps;
    std::string area;
};

// Runs the program with its standard output read back; the times are counted from just before
// the spawn.
Run spawn(const std::vector<std::string>& args)
{
    Run run;
    int fds[2];
    if (pipe(fds) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const long long start = monotonicMicros();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
        return run;
    }
    std::size_t from = 0;
    while (from < out.size()) {
        std::size_t to = out.find('\n', from);
        if (to == std::string::npos) {
            to = out.size();
        }
        const std::string line = out.substr(from, to - from);
        from = to + 1;
        const std::size_t at = line.rfind(" @ ");
        if (line.rfind("area ", 0) == 0) {
            run.area = line.substr(5);
        } else if (at != std::string::npos) {
            const std::string step = line.substr(0, at);
            const double ms = (std::atoll(line.c_str() + at + 3) - start) / 1000.0;
            const bool seen = std::any_of(run.steps.begin(), run.steps.end(),
                                          [&](const auto& s) { return s.first == step; });
            if (!seen) {
                run.steps.emplace_back(step, ms);
            }
            if (step == "on screen") {
                run.onScreenMs = ms;
                run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
        }
    }
    return run;
}

// Medians of each step over the runs, in the order of the medians (steps on two threads come in
// either order).
void printSteps(const char* title, const std::vector<Run>& runs)
{
    std::printf("%s (median ms after the exec):\n", title);
    std::map<std::string, std::vector<double>> times;
    for (const Run& r : runs) {
        for (const auto& [step, ms] : r.steps) {
            times[step].push_back(ms);
        }
    }
    std::vector<std::pair<double, std::string>> order;
    for (const auto& [step, ignored] : runs.front().steps) {
        order.emplace_back(median(times[step]), step);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double previous = 0.0;
    for (const auto& [at, step] : order) {
        std::printf("  %-34s %8.1f  (+%.1f)\n", step.c_str(), at, at - previous);
        previous = at;
    }
}

// The time of a run's mark; absent when the run lacks it.
std::optional<double> markAt(const Run& run, const std::string& name)
{
    if (name == "exec") {
        return 0.0;
    }
    for (const auto& [step, ms] : run.steps) {
        if (step == name) {
            return ms;
        }
    }
    return std::nullopt;
}

// The time of the marks a span's end names: "a|b" the first of them the run has, "a&b" the
// later of the two. Absent when the run lacks one it needs.
std::optional<double> marksAt(const Run& run, const std::string& names)
{
    if (const std::size_t both = names.find('&'); both != std::string::npos) {
        const std::optional<double> a = marksAt(run, names.substr(0, both));
        const std::optional<double> b = marksAt(run, names.substr(both + 1));
        if (!a || !b) {
            return std::nullopt;
        }
        return std::max(*a, *b);
    }
    std::size_t begin = 0;
    while (begin <= names.size()) {
        std::size_t end = names.find('|', begin);
        if (end == std::string::npos) {
            end = names.size();
        }
        if (const std::optional<double> t = markAt(run, names.substr(begin, end - begin))) {
            return t;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

// A span of a run between two of its marks (each as marksAt reads it); "exec" is the spawn.
std::optional<double> span(const Run& run, const std::string& from, const std::string& to)
{
    const auto at = [&](const std::string& names) { return marksAt(run, names); };
    const std::optional<double> a = at(from);
    const std::optional<double> b = at(to);
    if (!a || !b) {
        return std::nullopt;
    }
    return *b - *a;
}

using Spans = std::vector<std::pair<std::string, std::string>>;

// A step both programs take on the way to the picture: in each, the sum of the spans between
// its marks that hold the step.
struct SharedStep
{
    const char* name;
    Spans explorer;
    Spans floor;
};

const std::vector<SharedStep>& sharedSteps()
{
    static const std::vector<SharedStep> steps = {
        {"start-up, until the values' read",
         {{"exec", "read: scales read"}},
         {{"exec", "dataset opened"}}},
        {"values read, lowest and highest",
         {{"read: scales read", "read: values read"}},
         {{"dataset opened", "min/max"}}},
        {"values coloured into an image",
         {{"mesh: preparing", "mesh: codes and histogram made|mesh: values read"},
          {"image: colouring", "image: coloured"}},
         {{"min/max", "table pass"}}},
        // The floor's window may be exposed only after its picture is ready: it paints from then.
        {"image painted and on screen",
         {{"image: coloured", "on screen"}},
         {{"table pass&window exposed", "on screen"}}},
        {"exec until on screen", {{"exec", "on screen"}}, {{"exec", "on screen"}}},
    };
    return steps;
}

// A run's time at a step: the sum of its spans; absent when the run lacks a mark.
std::optional<double> stepTime(const Run& run, const Spans& spans)
{
    double sum = 0.0;
    for (const auto& [from, to] : spans) {
        const std::optional<double> t = span(run, from, to);
        if (!t) {
            return std::nullopt;
        }
        sum += *t;
    }
    return sum;
}

// The median over the runs of a step's time; absent when no run has its marks.
std::optional<double> stepMedian(const std::vector<Run>& runs, const Spans& spans)
{
    std::vector<double> times;
    for (const Run& r : runs) {
        if (const std::optional<double> t = stepTime(r, spans)) {
            times.push_back(*t);
        }
    }
    if (times.empty()) {
        return std::nullopt;
    }
    return median(times);
}

// The median over the explorer's runs of its time outside the steps both take (all of it less
// the parts): hand-overs between threads, the graph and its tile.
std::optional<double> explorerOwnMedian(const std::vector<Run>& runs)
{
    const std::vector<SharedStep>& steps = sharedSteps();
    std::vector<double> times;
    for (const Run& r : runs) {
        std::optional<double> rest = stepTime(r, steps.back().explorer);
        for (std::size_t k = 0; rest && k + 1 < steps.size(); ++k) {
            const std::optional<double> t = stepTime(r, steps[k].explorer);
            rest = t ? std::optional<double>(*rest - *t) : std::nullopt;
        }
        if (rest) {
            times.push_back(*rest);
        }
    }
    if (times.empty()) {
        return std::nullopt;
    }
    return median(times);
}

// The explorer over its floor, step by step. A floor slower than the explorer at a step is no
// floor there: that is said in words, without a ratio. Returns whether the floor was slower at
// any step.
bool printSharedSteps(const std::vector<Run>& programRuns, const std::vector<Run>& floorRuns)
{
    std::printf("steps both take (median ms)          explorer     floor  explorer over floor\n");
    bool floorSlower = false;
    for (const SharedStep& step : sharedSteps()) {
        const std::optional<double> p = stepMedian(programRuns, step.explorer);
        const std::optional<double> f = stepMedian(floorRuns, step.floor);
        if (!p || !f) {
            std::printf(
                "  %-34s %s\n", step.name,
                !p ? "the explorer's runs lack its marks" : "the floor's runs lack its marks");
            continue;
        }
        if (*f > *p) {
            std::printf(
                "  %-34s %8.1f  %8.1f  no ratio: the floor is slower than the explorer "
                "here, %.1f ms more\n",
                step.name, *p, *f, *f - *p);
            floorSlower = true;
            continue;
        }
        if (*f <= 0.0) {
            std::printf("  %-34s %8.1f  %8.1f  no ratio: the floor took no time\n", step.name, *p,
                        *f);
            continue;
        }
        std::printf("  %-34s %8.1f  %8.1f  %8.2f x\n", step.name, *p, *f, *p / *f);
    }
    if (const std::optional<double> own = explorerOwnMedian(programRuns)) {
        std::printf("  %-34s %8.1f  (hand-overs, the graph and its tile)\n",
                    "explorer outside those steps", *own);
    }
    return floorSlower;
}

std::string runsText(const std::vector<Run>& runs)
{
    std::string text;
    for (const Run& r : runs) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%.0f", text.empty() ? "" : " ", r.onScreenMs);
        text += buf;
    }
    return text;
}

int bench(int argc, char** argv)
{
    std::string file = "/tmp/sorvan_explorer_map_4096_f32.h5";
    int pairs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--file") == 0) {
            file = argv[++i];
        } else if (std::strcmp(argv[i], "--pairs") == 0) {
            pairs = std::max(1, std::atoi(argv[++i]));
        }
    }
    if (!std::filesystem::exists(file)) {
        std::printf("writing %s ...\n", file.c_str());
        h5w::writeExplorerMap(file, 4096, true);
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string floorExe = (self.parent_path() / "first_picture_floor").string();
    const std::vector<std::string> program = {self.string(), kChildFlag, file};

    const std::string loadBefore = loadAverage();
    // Once each, not counted: the file in the page cache, the libraries loaded; and the size of
    // the map's area, which the floor blits to.
    const Run warm = spawn(program);
    if (!warm.ok) {
        std::fprintf(stderr, "the explorer did not show the map\n");
        return 1;
    }
    const std::vector<std::string> floor = {floorExe, file, "/map", "--area", warm.area};
    if (!spawn(floor).ok) {
        std::fprintf(stderr, "the floor did not show the map (%s)\n", floorExe.c_str());
        return 1;
    }
    std::vector<Run> programRuns;
    std::vector<Run> floorRuns;
    std::vector<double> ratios;
    for (int k = 0; k < pairs; ++k) {
        // In turns which goes first.
        Run f;
        Run p;
        if (k % 2 == 0) {
            f = spawn(floor);
            p = spawn(program);
        } else {
            p = spawn(program);
            f = spawn(floor);
        }
        if (!f.ok || !p.ok) {
            std::fprintf(stderr, "pair %d failed\n", k);
            return 1;
        }
        floorRuns.push_back(f);
        programRuns.push_back(p);
        ratios.push_back(p.onScreenMs / f.onScreenMs);
    }
    std::vector<double> programMs;
    std::vector<double> floorMs;
    for (int k = 0; k < pairs; ++k) {
        programMs.push_back(programRuns[k].onScreenMs);
        floorMs.push_back(floorRuns[k].onScreenMs);
    }
    const double p = median(programMs);
    const double f = median(floorMs);
    std::printf("load average                      %s before, %s after (%u cores)\n",
                loadBefore.c_str(), loadAverage().c_str(), std::thread::hardware_concurrency());
    std::printf("platform                          %s, window %dx%d, map area %s\n",
                platform != nullptr ? platform : "xcb", kWidth, kHeight, warm.area.c_str());
    std::printf(
        "first picture of %s (4096 x 4096 float32 map), from the exec of a fresh process "
        "until its pixels are on screen, medians of %d interleaved pairs:\n",
        file.c_str(), pairs);
    std::printf("  explorer                        %8.1f ms (%s)\n", p,
                runsText(programRuns).c_str());
    std::printf("  floor                           %8.1f ms (%s)\n", f,
                runsText(floorRuns).c_str());
    if (f > p) {
        std::printf(
            "  explorer over floor             no ratio: the floor is slower than the "
            "explorer, %.1f ms more (target 2.5)\n",
            f - p);
    } else {
        std::printf(
            "  explorer over floor             %8.2f x (median of the pairs' ratios %.2f; "
            "target 2.5)\n",
            p / f, median(ratios));
    }
    if (printSharedSteps(programRuns, floorRuns)) {
        std::printf(
            "the floor is slower than the explorer at a step both take: there it is "
            "no floor\n");
    }
    printSteps("explorer steps", programRuns);
    printSteps("floor steps", floorRuns);
    return 0;
}

}  // namespace

bool wantsFirstPicture(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kBenchFlag) == 0 || std::strcmp(argv[i], kChildFlag) == 0) {
            return true;
        }
    }
    return false;
}

int firstPicture(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], kChildFlag) == 0) {
            int childArgc = 1;
            return child(childArgc, argv, argv[i + 1]);
        }
    }
    return bench(argc, argv);
}

}  // namespace sorvan::benchkit
