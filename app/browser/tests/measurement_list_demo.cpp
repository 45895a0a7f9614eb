// Shows the dataset list in a window, for looking at it by eye (not run by CTest). It starts the
// stand-in service in-process with generated demo datasets (some also in a fresh local database),
// signs in and selects the scope; then optional steps run one after the other:
//
//   measurement_list_demo [--light] [--size 340x860] [--datasets 300] [--open 2]
//                         [--favourite 1] [--download 4] [--slow-store MS] [--scroll PX]
//
// --open marks a row as the current tab's dataset, --favourite toggles a row's heart, --download
// presses a row's cloud (with --slow-store the store answers late, so the progress shows),
// --scroll scrolls down by that many pixels (pages load as the end comes near). Each step waits
// 700 ms after the one before; "ready" is printed when they are done.

#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/browser/tests/list_seed.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/async_utils.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "testing/app_test_env.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <iostream>

using namespace sorvan;
using namespace sorvan::app;
using testkit::SeedDataset;

namespace {

const testkit::SeedScope kScope{testkit::seedUuid(0x5c0e0100, 0), "Cryo lab"};

std::vector<SeedDataset> demoDatasets(int count)
{
    static const char* kinds[] = {"Resonator sweep",       "T1 measurement", "Rabi oscillation",
                                  "Two-tone spectroscopy", "Flux map",       "Ramsey fringes"};
    static const char* samples[] = {"QB-07", "QB-11", "RS-2", "W-14"};
    std::vector<SeedDataset> out;
    const DateTime start = DateTime::nowUtc().addMicroseconds(-600'000'000LL);
    for (int i = 0; i < count; ++i) {
        SeedDataset d(testkit::seedUuid(0xde000000, i),
                      std::string(kinds[i % 6]) + " " + std::to_string(count - i), kScope.uuid,
                      start.addMicroseconds(-int64_t(i) * 37 * 60'000'000LL));
        d.attributes = {{"sample", samples[i % 4]},
                        {"cooldown", "CD" + std::to_string(40 + i / 25)},
                        {"fridge", i % 3 ? "Triton" : "Bluefors"}};
        d.ranking = i % 7 == 3 ? 1 : 0;
        d.dataBytes = i % 5 == 4 ? 4'000'000 : 0;
        d.altUid = "M-" + std::to_string(9000 + i);
        out.push_back(d);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    auto option = [&](const char* name, const char* help, const char* value = nullptr,
                      const char* fallback = nullptr) {
        if (value) {
            args.addOption({QString::fromLatin1(name), QString::fromLatin1(help),
                            QString::fromLatin1(value),
                            fallback ? QString::fromLatin1(fallback) : QString()});
        } else {
            args.addOption({QString::fromLatin1(name), QString::fromLatin1(help)});
        }
    };
    option("light", "Light theme");
    option("size", "Window size", "WxH", "340x860");
    option("datasets", "Datasets on the service", "n", "300");
    option("open", "Row shown as the current tab's", "row");
    option("favourite", "Row whose heart is toggled", "row");
    option("download", "Row whose download button is pressed", "row");
    option("slow-store", "Delay of the store's answers", "ms", "0");
    option("scroll", "Pixels to scroll down", "px");
    args.process(app);

    const std::vector<SeedDataset> remote = demoDatasets(args.value("datasets").toInt());
    std::vector<SeedDataset> local;
    for (size_t i = 0; i < remote.size(); i += 3) {
        local.push_back(remote[i]);  // every third also here
    }
    for (int j = 0; j < 40; ++j) {
        SeedDataset d(
            testkit::seedUuid(0xdf000000, j), "Local calibration " + std::to_string(j), kScope.uuid,
            DateTime::nowUtc().addMicroseconds(-int64_t(j) * 101 * 60'000'000LL - 1200'000'000LL));
        local.push_back(d);
    }
    testkit::AppTestEnv env;
    env.init(QStringLiteral("list-demo"),
             [&](const QString& dir) { testkit::writeDatasetSeed(dir, {kScope}, remote); });
    env.startService();
    if (const int ms = args.value("slow-store").toInt(); ms > 0) {
        env.service->delayNext(std::chrono::milliseconds(ms), standin::Listener::Store, {}, 100);
    }
    if (!testkit::loginSeedUser()) {
        std::cerr << "login failed" << std::endl;
        return 1;
    }
    testkit::runBlocking(LocalDbManager::instance().executor().run(
        [&](db::SqliteConnection& c) { testkit::insertLocalDatasets(c, {kScope}, local); }));

    ThemeNotifier theme(!args.isSet("light"));
    applyTheme(theme);
    QuerySelectionNotifier::instance().setScopeSilently(testkit::seedScopeRead(kScope));

    DsListNotifier datasets;
    testing::Tabs tabs;
    MeasurementList list(datasets);
    list.setOpenedDatasets(&tabs);
    list.setWindowTitle(QStringLiteral("Dataset list"));
    const QStringList size = args.value("size").split(QLatin1Char('x'));
    list.resize(size.value(0).toInt(), size.value(1).toInt());
    list.show();

    auto uuidAt = [&](const QString& row) {
        const DatasetDB* d = list.model().datasetAt(row.toInt());
        return d ? d->uuid() : std::string();
    };
    std::vector<std::function<void()>> steps;
    if (args.isSet("open")) {
        steps.push_back([&] {
            tabs.current = uuidAt(args.value("open"));
            list.openedDatasetsChanged();
        });
    }
    if (args.isSet("favourite")) {
        steps.push_back(
            [&] { startDetached(list.tiles().toggleFavourite(uuidAt(args.value("favourite")))); });
    }
    if (args.isSet("download")) {
        steps.push_back([&] { list.tiles().download(uuidAt(args.value("download"))); });
    }
    if (args.isSet("scroll")) {
        steps.push_back([&] {
            QScrollBar* bar = list.listView()->verticalScrollBar();
            bar->setValue(bar->value() + args.value("scroll").toInt());
        });
    }
    steps.push_back([] { std::cout << "ready" << std::endl; });
    int delay = 1500;
    for (const auto& step : steps) {
        QTimer::singleShot(delay, &list, step);
        delay += 700;
    }
    const int code = app.exec();
    env.stopService();
    return code;
}
