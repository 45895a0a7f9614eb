#include "app/program.h"

#include "app/core/console.h"
#include "app/core/models/part_file.h"
#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "app/library_runaway_notice.h"
#include "app/main_app.h"
#include "app/shell/icons.h"
#include "app/shell/main_window.h"
#include "app/shell/uncaught_errors.h"
#include "common/program_locale.h"
#include "plotting/core/data_explorer/h5_thread.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

#ifndef SORVAN_VERSION
#define SORVAN_VERSION "0.0.0"
#endif

namespace sorvan::app {

namespace {

int runWindow(int argc, char** argv)
{
    SorvanApplication app(argc, argv);
    applyProgramLocale();
    routeCoreTracesToConsole();
    QCoreApplication::setApplicationName(QStringLiteral("Sorvan Data Browser"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORVAN_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sorvan"));
    QApplication::setWindowIcon(applicationIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds, inspects and manages measurement datasets."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption serviceUrl(
        QStringLiteral("service-url"),
        QStringLiteral(
            "Root address of the dataset service for this run, e.g. http://127.0.0.1:8000."),
        QStringLiteral("url"));
    parser.addOption(serviceUrl);
    parser.process(app);
    if (parser.isSet(serviceUrl)) {
        // Read by the service connection when it is first made; not stored.
        qputenv("SORVAN_SERVICE_URL", parser.value(serviceUrl).toUtf8());
    }

    SettingsManager::init();
    // What downloads of a killed run left behind.
    removeLeftoverPartFilesInBackground();

    MainWindow window;
    window.prepare();

    installUncaughtErrorHooks();
    ThemeNotifier theme(SettingsManager::getIsDarkMode());
    auto* root = new MainApp(theme);
    window.setContent(root);
    window.show();
    const LibraryRunawayNotice runawayNotice(window);
    return app.exec();
}

}  // namespace

int runProgram(int argc, char** argv)
{
    const int code = runWindow(argc, argv);
    // What a close writes is written by now, the application's end routines included. A read
    // that stayed inside the HDF5 library was left on its thread, which may still use what the
    // exit would destroy, and holds the library's lock: the process ends without them.
    if (plot::H5Thread::leftJobBehind()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace sorvan::app
