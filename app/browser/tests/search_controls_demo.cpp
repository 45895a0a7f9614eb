// Shows the search controls of the list panel in a window against a running service, for looking
// at them by eye (not run by CTest):
//
//   stand_in_service --demo DIR &     (prints "listening on http://127.0.0.1:PORT")
//   search_controls_demo --service-url http://127.0.0.1:PORT [--light] [--size 640x400]
//                        [--user demo_admin] [--password sorvan-demo] [--open-attributes]
//
// It keeps its database and preferences in a fresh temporary folder.

#include "app/browser/searchbar/search_bar_app.h"
#include "app/browser/tests/search_panel.h"
#include "app/core/api_client/api_client.h"
#include "app/core/api_client/http_clients.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "common/program_locale.h"
#include "service_client/http/http_client.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>

using namespace sorvan::app;

int main(int argc, char** argv)
{
    // The two variables are set before the QApplication exists, so any code that reads them during
    // start-up already points into the temporary folder. QTemporaryDir deletes that folder when it
    // goes out of scope at the end of main.
    QTemporaryDir home;
    qputenv("LOCALAPPDATA", (home.path() + QStringLiteral("/localappdata")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QApplication app(argc, argv);
    QCommandLineParser args;
    // Unlike the other valued options, the service URL has no default and must be given on the
    // command line.
    args.addOption(
        {QStringLiteral("service-url"), QStringLiteral("Service root"), QStringLiteral("url")});
    args.addOption({QStringLiteral("user"), QStringLiteral("Login"), QStringLiteral("name"),
                    QStringLiteral("demo_admin")});
    args.addOption({QStringLiteral("password"), QStringLiteral("Password"), QStringLiteral("pw"),
                    QStringLiteral("sorvan-demo")});
    args.addOption({QStringLiteral("size"), QStringLiteral("Window size"), QStringLiteral("WxH"),
                    QStringLiteral("640x400")});
    args.addOption({QStringLiteral("light"), QStringLiteral("Light theme")});
    args.addOption({QStringLiteral("open-attributes"), QStringLiteral("Open the attribute view")});
    args.addOption({QStringLiteral("calendar"), QStringLiteral("Calendar instead of the arrows")});
    // process() handles --help and unknown options itself by printing and exiting, before any
    // theme, login or window work.
    args.process(app);
    sorvan::applyProgramLocale();

    SettingsManager::init();
    // The theme is dark unless --light is given.
    ThemeNotifier theme(!args.isSet(QStringLiteral("light")));
    applyTheme(theme);
    // The base URL is set here because the login below is the first request sent to the service.
    serviceHttpClient()->options().baseUrl = args.value(QStringLiteral("service-url"));
    // runBlocking waits for the login task. A false result ends the program with code 1 before any
    // window is built.
    if (!sorvan::testkit::runBlocking(ApiClient::instance().login(
            args.value(QStringLiteral("user")), args.value(QStringLiteral("password")), false))) {
        std::cerr << "login failed" << std::endl;
        return 1;
    }

    QuerySelectionNotifier& selection = QuerySelectionNotifier::instance();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Search controls"));
    const QStringList size = args.value(QStringLiteral("size")).split(QLatin1Char('x'));
    // "640x400" splits into 640 and 400. A missing part reads as an empty string and becomes 0, so
    // "--size 800" gives a height of 0.
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    auto* body = new QHBoxLayout(&window);
    body->setContentsMargins(5, 5, 0, 0);
    const testing::SearchPanel panel =
        testing::buildSearchPanel(selection, args.isSet(QStringLiteral("calendar")), &window);
    // The panel sits at the top left and keeps its fixed width, because the stretch added next
    // takes all the remaining width.
    body->addWidget(panel.panel, 0, Qt::AlignTop);
    body->addStretch(1);
    window.show();
    if (args.isSet(QStringLiteral("open-attributes"))) {
        // The attribute view opens 800 ms after the event loop starts. Passing the search bar as
        // the context drops the call if the bar is destroyed first.
        QTimer::singleShot(800, panel.searchBar, &SearchBarApp::openAttributeView);
    }
    return app.exec();
}
