// Theme switch and the JSON panel's Expand All with five datasets open in the browser.
//
// The program's window and root (MainApp: its theme state, the caption bar, the browser page),
// shown at 1400 x 900, logged in to the in-process stand-in service serving its demo data (HDF5
// files with 1-D, 2-D and 3-D datasets shown as line plots and colour meshes, one JSON metadata
// file per dataset), with every JSON file grown by a calibration log to about --nodes nodes.
// Five datasets are opened by clicking their tiles; each shows its plots and has its JSON panel
// slid in. The stall meter (a 2 ms timer: the longest time the window could not react) measures
//  - the idle floor: the window left alone, a second at a time;
//  - a theme switch by the caption bar's button, dark to light and light to dark, from the
//    click until the fade has ended and everything the switch left behind has run;
//  - Expand All and Collapse All on the current tab's JSON panel, until the rows have shown
//    their content;
// each as the median of --rounds, and the peak memory above the start of the measurements.
// Target: at most 100 ms above the idle floor on an unloaded machine.
//
//   QT_QPA_PLATFORM=offscreen theme_switch_bench [--rounds 5] [--nodes 6000] [--tabs 5]
#include "app/browser/browser_combo/browser_app.h"
#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/browser/browser_combo/multi_tab.h"
#include "app/browser/browser_combo/plots_panel.h"
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/core/api_client/api_client.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/main_app.h"
#include "app/shell/main_window.h"
#include "app/shell/router.h"
#include "bench/bench_support.h"
#include "bench/qt_bench_support.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "testing/app_test_env.h"
#include "testing/dataset_seed.h"
#include "testing/explorer_shown.h"
#include "testing/image_check.h"
#include "testing/widget_lookup.h"
#include "tools/stand_in_service/demo_data.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace sorvan;
using namespace sorvan::app;
using sorvan::benchkit::median;
using sorvan::benchkit::spinFor;
using sorvan::benchkit::StallMeter;
using sorvan::benchkit::waitFor;
using sorvan::testkit::buttonWithToolTip;

namespace {

const char* kDemoPassword = "sorvan-demo";

// A calibration log appended to a demo metadata file: `entries` objects of ten members, one of
// them an object of two, so about 12 nodes an entry.
void growMetadata(const std::filesystem::path& file, int nodes)
{
    nlohmann::ordered_json meta;
    std::ifstream(file) >> meta;
    nlohmann::ordered_json log = nlohmann::ordered_json::array();
    const int entries = std::max(1, nodes / 12);
    for (int i = 0; i < entries; ++i) {
        log.push_back({{"step", i},
                       {"frequency_Hz", 4.2e9 + 1.5e5 * i},
                       {"power_dBm", -20 - i % 7},
                       {"temperature_mK", 12.5 + 0.01 * (i % 50)},
                       {"timestamp", "2024-03-05T10:" + std::to_string(10 + i / 600) + ":" +
                                         std::to_string(10 + i / 10 % 50) + "Z"},
                       {"accepted", i % 13 != 0},
                       {"operator", i % 2 ? "mkeller" : "jortiz"},
                       {"note", i % 11 ? "" : "re-measured after a flux jump at this step"},
                       {"fit", {{"q_loaded", 1.2e5 + 37 * i}, {"chi2", 0.8 + 0.001 * i}}},
                       {"links", nlohmann::ordered_json::array({i, i + 1})}});
    }
    meta["calibration_log"] = log;
    std::ofstream(file) << meta.dump(2);
}

void writeSeed(const QString& dir, int nodes)
{
    standin::DemoDataOptions options;
    options.password = kDemoPassword;
    options.datasets = 12;
    standin::writeDemoData(dir.toStdString(), options);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.toStdString())) {
        if (entry.path().filename() == "metadata.json") {
            growMetadata(entry.path(), nodes);
        }
    }
}

// The demo scope with most datasets, and its datasets, newest first as the list shows them.
struct DemoScope
{
    testkit::SeedScope scope;
    std::vector<std::string> datasets;
};

DemoScope demoScope(const QString& dir)
{
    nlohmann::json seed;
    std::ifstream((dir + QStringLiteral("/seed.json")).toStdString()) >> seed;
    DemoScope out;
    const auto& first = seed["scopes"][0];
    out.scope = {first["uuid"].get<std::string>(), first["name"].get<std::string>()};
    for (const auto& d : seed["datasets"]) {
        if (d["scope_uuid"] == out.scope.uuid) {
            out.datasets.push_back(d["uuid"].get<std::string>());
        }
    }
    return out;
}

// Clicks the dataset's tile, scrolling the list down until it is listed.
bool clickTile(BrowserApp& page, const std::string& uuid)
{
    MeasurementList& list = *page.measurementList();
    const bool listed = waitFor(
        [&] {
            if (page.datasetList().find(uuid)) {
                return true;
            }
            QScrollBar* bar = list.listView()->verticalScrollBar();
            bar->setValue(bar->maximum());
            return false;
        },
        20000);
    if (!listed) {
        return false;
    }
    list.listView()->scrollTo(list.model().index(list.model().rowOf(uuid)));
    if (!waitFor([&] { return list.partRect(uuid, TilePart::card).isValid(); }, 5000)) {
        return false;
    }
    const QPoint at = list.partRect(uuid, TilePart::card).center();
    QWidget* viewport = list.listView()->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    return true;
}

// The panel's plots have their data and its JSON tree is shown.
bool settled(PlotsPanel* panel)
{
    auto* explorer = qobject_cast<plot::DataExplorer*>(panel->plots());
    return explorer != nullptr && !panel->jsonExplorer()->store().displayNodes().empty() &&
           testkit::explorerShown(*explorer);
}

// Runs the event loop for the given time.
// The longest stall from the action until `settleMs` after it.
template <typename Action>
double stallOf(StallMeter& meter, Action action, int settleMs)
{
    meter.phase();
    action();
    spinFor(settleMs);
    return meter.phase();
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5, nodes = 6000, tabs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) {
            rounds = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--nodes")) {
            nodes = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--tabs")) {
            tabs = std::atoi(argv[i + 1]);
        }
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvan-no-bus");
    QApplication app(argc, argv);
    testkit::useFixedRendering();

    testkit::AppTestEnv env;
    env.init(QStringLiteral("theme-bench"), [&](const QString& dir) { writeSeed(dir, nodes); });
    env.startService();
    const DemoScope demo = demoScope(env.seedDir);
    if (int(demo.datasets.size()) < tabs) {
        std::fprintf(stderr, "the demo scope has only %zu datasets\n", demo.datasets.size());
        return 1;
    }
    if (!testkit::runBlocking(ApiClient::instance().login(
            QString::fromStdString(standin::demoLogins().front().username),
            QString::fromLatin1(kDemoPassword), true))) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }

    // The program's window, frameless and translucent, with the root in it.
    MainWindow window;
    window.resize(1400, 900);
    ThemeNotifier theme(true);
    auto* root = new MainApp(theme);
    window.setContent(root);
    window.show();
    BrowserApp* page = nullptr;
    if (!waitFor([&] { return page = qobject_cast<BrowserApp*>(root->router()->currentPage()); },
                 20000)) {
        std::fprintf(stderr, "the browser page did not show\n");
        return 1;
    }
    QuerySelectionNotifier::instance().updateScope(testkit::seedScopeRead(demo.scope));

    std::vector<PlotsPanel*> panels;
    for (int i = 0; i < tabs; ++i) {
        const std::string& uuid = demo.datasets[size_t(i)];
        if (!clickTile(*page, uuid) ||
            !waitFor([&] { return page->openedDatasets().getDatasetIfOpened(uuid) != nullptr; },
                     30000)) {
            std::fprintf(stderr, "dataset %s did not open\n", uuid.c_str());
            return 1;
        }
        auto* panel = qobject_cast<PlotsPanel*>(
            page->openedDatasets().getDatasetIfOpened(uuid)->tabContent());
        panel->setJsonPanelOpen(true);
        if (!waitFor([&] { return settled(panel); }, 60000)) {
            std::fprintf(stderr, "dataset %s did not show its plots and JSON file\n",
                         uuid.c_str());
            return 1;
        }
        panels.push_back(panel);
    }
    spinFor(1000);
    const auto& nodesOf = panels.back()->jsonExplorer()->store().allNodes();
    std::printf("%d tabs open, %zu widgets in the window; JSON file of the current tab: %zu "
                "nodes\n",
                tabs, size_t(window.findChildren<QWidget*>().size()), nodesOf.size());
    std::printf("load average: %s (%ld processors)\n", benchkit::loadAverage().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));

    benchkit::resetPeak(true);
    const double startMiB = benchkit::statusMiB("VmRSS");
    StallMeter meter;

    std::vector<double> idle;
    for (int r = 0; r < rounds; ++r) {
        idle.push_back(stallOf(meter, [] {}, 1000));
    }

    const int settleMs = MainApp::kThemeAnimationMs + 800;
    std::vector<double> toLight, toDark, switchCpu;
    for (int r = 0; r < rounds; ++r) {
        for (auto* series : {&toLight, &toDark}) {
            QToolButton* button = buttonWithToolTip(
                page, theme.isDark() ? QStringLiteral("Bright mode") : QStringLiteral("Dark Mode"));
            if (!button) {
                std::fprintf(stderr, "no theme button\n");
                return 1;
            }
            series->push_back(stallOf(
                meter,
                [&] {
                    const double cpu = benchkit::threadCpuMs();
                    button->click();
                    switchCpu.push_back(benchkit::threadCpuMs() - cpu);
                },
                settleMs));
        }
    }

    JsonExplorerWidget* json = panels.back()->jsonExplorer();
    std::vector<double> expand, collapse;
    for (int r = 0; r < rounds; ++r) {
        expand.push_back(stallOf(meter, [&] { json->expandAllButton()->click(); }, 800));
        if (!json->store().areAllExpanded()) {
            std::fprintf(stderr, "Expand All did not open the tree\n");
            return 1;
        }
        collapse.push_back(stallOf(meter, [&] { json->collapseAllButton()->click(); }, 800));
    }
    const double peakMiB = benchkit::statusMiB("VmHWM") - startMiB;

    const double floor = median(idle);
    std::printf("idle floor (longest stall of the window left alone): %.1f ms\n", floor);
    auto line = [&](const char* what, const std::vector<double>& v) {
        std::printf("%-34s longest stall %7.1f ms median (min %.1f, max %.1f), %+.1f ms above "
                    "the floor (target 100)\n",
                    what, median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()), median(v) - floor);
    };
    line("theme switch, dark to light:", toLight);
    line("theme switch, light to dark:", toDark);
    std::printf("%-34s %7.1f ms median of the window thread's processor time\n",
                "theme switch, the click itself:", median(switchCpu));
    line("Expand All:", expand);
    line("Collapse All:", collapse);
    std::printf("peak memory above the start: %.1f MiB; medians of %d\n", peakMiB, rounds);
    std::printf("load average: %s (%ld processors)\n", benchkit::loadAverage().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));
    env.stopService();
    return 0;
}
