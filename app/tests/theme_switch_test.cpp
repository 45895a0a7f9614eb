// A theme switch in the running program, by the caption bar's button: the root with the browser
// page and two opened datasets (plots and JSON panel), against the stand-in service and a real
// local database. After the switch the window, and the tab that was hidden during it, look as
// they look when the window is built in that theme; each widget is restyled once, not once for
// each of its ancestors; the fading picture is the window as it was shown.
#include "app/browser/browser_combo/browser_app.h"
#include "app/browser/browser_combo/json_side_panel.h"
#include "app/browser/browser_combo/multi_tab.h"
#include "app/browser/browser_combo/plots_panel.h"
#include "app/browser/dates_picker/compact_date_picker.h"
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/browser/scope_dropdown.h"
#include "app/browser/tests/browser_seed.h"
#include "app/browser/tests/page_driver.h"
#include "app/core/theme_notifier.h"
#include "app/main_app.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "testing/explorer_shown.h"
#include "testing/image_check.h"
#include "testing/widget_lookup.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;
using sorvan::testkit::buttonWithToolTip;

namespace {

// Counts the restyling events one widget receives.
class StyleChangeCounter : public QObject
{
public:
    explicit StyleChangeCounter(QWidget* watched) : _watched(watched)
    {
        qApp->installEventFilter(this);
    }
    ~StyleChangeCounter() override { qApp->removeEventFilter(this); }
    int count() const { return _count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _watched && event->type() == QEvent::StyleChange) {
            ++_count;
        }
        return false;
    }

private:
    QWidget* _watched;
    int _count = 0;
};

QWidget* deepestWidgetIn(QWidget* root)
{
    QWidget* deepest = root;
    int most = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        int depth = 0;
        for (QWidget* p = w; p && p != root; p = p->parentWidget()) {
            ++depth;
        }
        if (depth > most) {
            most = depth;
            deepest = w;
        }
    }
    return deepest;
}

bool plotsShown(PlotsPanel* panel)
{
    auto* explorer = qobject_cast<plot::DataExplorer*>(panel->plots());
    return explorer != nullptr && testkit::explorerShown(*explorer);
}

// The fading picture of the old theme, while the fade runs.
QLabel* fadingPicture(MainApp& root)
{
    for (auto* label : root.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect())) {
            return label;
        }
    }
    return nullptr;
}

}  // namespace

class ThemeSwitchTest : public QObject
{
    Q_OBJECT

    testkit::AppTestEnv _env;

    // The root in the given theme with datasets 1 and 2 opened by their tiles, each with its
    // plots and its JSON panel slid in; dataset 2 is the current tab.
    std::unique_ptr<MainApp> openTwoTabs(ThemeNotifier& theme)
    {
        auto root = std::make_unique<MainApp>(theme);
        root->resize(1200, 700);
        root->show();
        BrowserApp* page = nullptr;
        if (!QTest::qWaitFor(
                [&] { return page = qobject_cast<BrowserApp*>(root->router()->currentPage()); },
                15000)) {
            return nullptr;
        }
        if (!QTest::qWaitFor(
                [&] {
                    return page->scopeDropdown()->state() == ScopeDropdown::State::menu &&
                           page->compactDatePicker()->pendingRequests() == 0;
                },
                15000)) {
            return nullptr;
        }
        for (int n : {1, 2}) {
            clickTile(*page, datasetUuid(n));
            if (!QTest::qWaitFor([&] { return page->tabs()->tabCount() == n; }, 15000)) {
                return nullptr;
            }
            auto* panel = qobject_cast<PlotsPanel*>(
                page->openedDatasets().currentViewDataset()->tabContent());
            panel->setJsonPanelOpen(true);
            const bool ready = QTest::qWaitFor(
                [&] {
                    return plotsShown(panel) &&
                           !panel->jsonExplorer()->store().displayNodes().empty() &&
                           panel->sidePanel()->geometry() == panel->sidePanelTarget() &&
                           !panel->jsonExplorer()->tree()->hasPendingRows();
                },
                15000);
            if (!ready) {
                return nullptr;
            }
        }
        return root;
    }

    static BrowserApp* pageOf(MainApp& root)
    {
        return qobject_cast<BrowserApp*>(root.router()->currentPage());
    }
    static PlotsPanel* panelAt(MainApp& root, int index)
    {
        return qobject_cast<PlotsPanel*>(
            pageOf(root)->openedDatasets().openedDatasets().at(size_t(index))->tabContent());
    }

    // Shows the first tab and waits until it has painted its rows.
    static bool showFirstTab(MainApp& root)
    {
        pageOf(root)->tabs()->chooseTab(0);
        PlotsPanel* first = panelAt(root, 0);
        return QTest::qWaitFor(
            [&] {
                return first->isVisible() && !first->jsonExplorer()->tree()->hasPendingRows();
            },
            15000);
    }

private slots:
    void initTestCase()
    {
        testkit::useFixedRendering();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        _env.init(QStringLiteral("themeswitch"), writeBrowserSeed);
        _env.startService();
        // Remembered, so that the root finds the login and opens the browser.
        QVERIFY(testkit::runBlocking(ApiClient::instance().login(
            QString::fromLatin1(kBrowserUser), QString::fromLatin1(kBrowserPassword), true)));
        sharedPreferences().setValue(QStringLiteral("dsListPanelWidth"), 300.0);
        sharedPreferences().setValue(QStringLiteral("jsonPanelWidth"), 330.0);
    }
    void cleanupTestCase() { _env.stopService(); }

    void aSwitchedWindowLooksAsOneBuiltInItsTheme_data() { testkit::addThemeRows(); }
    void aSwitchedWindowLooksAsOneBuiltInItsTheme()
    {
        QFETCH(bool, dark);
        const QString reference = QStringLiteral("theme_switch_") + testkit::themeName(dark);

        ThemeNotifier theme(!dark);
        std::unique_ptr<MainApp> root = openTwoTabs(theme);
        QVERIFY(root);
        QWidget* hiddenDeep = deepestWidgetIn(panelAt(*root, 0));
        QVERIFY(!hiddenDeep->isVisible());
        root->repaint();  // the last moves of the slide on the screen
        const QImage before = root->grab().toImage();

        StyleChangeCounter restyled(hiddenDeep);
        QToolButton* button = buttonWithToolTip(
            root.get(), dark ? QStringLiteral("Dark Mode") : QStringLiteral("Bright mode"));
        QVERIFY(button);
        button->click();
        QCOMPARE(theme.isDark(), dark);
        // Restyled, and once or twice (a style sheet set on the window reaches a widget from
        // the window and from its parent), not once for each of its ancestors.
        QVERIFY2(restyled.count() >= 1 && restyled.count() <= 2,
                 qPrintable(QString::number(restyled.count())));

        // The fade starts from the window as it was shown.
        QLabel* picture = fadingPicture(*root);
        QVERIFY(picture);
        const QImage shown = picture->pixmap().toImage().convertToFormat(before.format());
        QCOMPARE(shown.size(), before.size());
        QCOMPARE(testkit::differingFraction(shown, before), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(!fadingPicture(*root), 5000);

        QVERIFY(showFirstTab(*root));
        QVERIFY(testkit::checkImage(*root, {1200, 700},
                                    QStringLiteral(SORVAN_APP_TEST_REFERENCES), reference));

        // The same window built in that theme.
        root.reset();
        ThemeNotifier fresh(dark);
        root = openTwoTabs(fresh);
        QVERIFY(root);
        QVERIFY(showFirstTab(*root));
        QVERIFY(testkit::checkImage(*root, {1200, 700},
                                    QStringLiteral(SORVAN_APP_TEST_REFERENCES), reference));
    }
};

QTEST_MAIN(ThemeSwitchTest)
#include "theme_switch_test.moc"
