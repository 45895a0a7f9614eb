// The browser page as images, in both themes: the search controls and the dataset list on the
// left, three opened datasets in the tab strip (two opened by their tiles), the current one
// without a data file to plot and with its JSON panel open. Against the stand-in service and a real
// local database, under TZ=UTC. SORVAN_UPDATE_REFERENCES=1 writes new references.
#include "app/browser/browser_combo/browser_app.h"
#include "app/browser/browser_combo/file_selection_widget.h"
#include "app/browser/browser_combo/json_side_panel.h"
#include "app/browser/browser_combo/multi_tab.h"
#include "app/browser/browser_combo/plots_panel.h"
#include "app/browser/dates_picker/compact_date_picker.h"
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/browser/scope_dropdown.h"
#include "app/browser/tests/browser_seed.h"
#include "app/browser/tests/page_driver.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "testing/image_check.h"

#include <QSettings>
#include <QtTest>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;

class BrowserPageRenderTest : public QObject
{
    Q_OBJECT

    testkit::AppTestEnv _env;

private slots:
    void initTestCase()
    {
        testkit::useFixedRendering();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        _env.init(QStringLiteral("browserpage"), writeBrowserSeed);
        _env.startService();
        ApiClient::instance().setNavigator([](const QString&) {});
        QVERIFY(loginBrowserUser());
    }
    void cleanupTestCase() { _env.stopService(); }

    void page_data() { testkit::addThemeRows(); }
    void page()
    {
        QFETCH(bool, dark);
        // Local before the list is read, so that its tile looks the same in both rows.
        const DatasetDB jsonOnly = syncedDataset(3);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        sharedPreferences().setValue(QStringLiteral("dsListPanelWidth"), 300.0);
        sharedPreferences().setValue(QStringLiteral("jsonPanelWidth"), 330.0);
        QWidget window;
        auto* browser = placeBrowserPage(window, theme);
        window.resize(1200, 700);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(browser->scopeDropdown()->state(), ScopeDropdown::State::menu,
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(browser->compactDatePicker()->pendingRequests(), 0, 10000);

        // Two tabs opened by their tiles, the third without data file opened directly.
        for (int n : {1, 2}) {
            clickTile(*browser, datasetUuid(n));
            QTRY_COMPARE_WITH_TIMEOUT(browser->tabs()->tabCount(), n, 10000);
        }
        browser->openDataset(jsonOnly);
        std::vector<PlotsPanel*> panels;
        for (const auto& entry : browser->openedDatasets().openedDatasets()) {
            panels.push_back(qobject_cast<PlotsPanel*>(entry->tabContent()));
            QTRY_VERIFY_WITH_TIMEOUT(!panels.back()->isWaitingForFile(), 10000);
        }
        PlotsPanel* current = panels.back();
        current->setJsonPanelOpen(true);
        QTRY_VERIFY_WITH_TIMEOUT(!current->jsonExplorer()->store().displayNodes().empty(), 10000);
        QTRY_COMPARE(current->sidePanel()->geometry(), current->sidePanelTarget());
        current->setFocus();
        QVERIFY(testkit::checkImage(window, {1200, 700},
                                    QStringLiteral(SORVAN_BROWSER_TEST_REFERENCES),
                                    QStringLiteral("browser_page_") + testkit::themeName(dark)));
    }

    // Two files, the first in two versions and chosen: its drop-down shows "V0" and its arrow.
    void fileChips_data() { testkit::addThemeRows(); }
    void fileChips()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        std::vector<FileDBPtr> files = syncedDataset(2).getDataFiles();
        files.push_back(syncedDataset(1).getDataFiles().front());
        FileSelectionWidget chips(files);
        QVERIFY(testkit::checkImage(chips, {220, 40},
                                    QStringLiteral(SORVAN_BROWSER_TEST_REFERENCES),
                                    QStringLiteral("file_chips_") + testkit::themeName(dark)));
    }
};

QTEST_MAIN(BrowserPageRenderTest)
#include "browser_page_render_test.moc"
