// The plots panel of an opened dataset against the stand-in service and a real local database:
// its header, the first data file brought onto disk and plotted, the file chips choosing and
// downloading another version (and a broken transfer that keeps the plots), a dataset without
// data file, and the JSON side panel with its limits and stored width.
#include "app/browser/browser_combo/plots_panel.h"
#include "app/browser/browser_combo/file_selection_widget.h"
#include "app/browser/browser_combo/json_side_panel.h"
#include "app/browser/browser_combo/panel_resizer.h"
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/browser/tests/browser_seed.h"
#include "app/browser/tests/page_driver.h"
#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "app/shell/icons.h"
#include "app/shell/snack_bar.h"
#include "app/shell/theme_palette.h"
#include "common/bounded_text.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "testing/wait_bounds.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

class PlotsPanelTest : public QObject
{
    Q_OBJECT

    testkit::AppTestEnv _env;

    std::unique_ptr<PlotsPanel> panelOf(int n, QSize size = {1400, 800})
    {
        auto panel = std::make_unique<PlotsPanel>(syncedDataset(n), ApiClient::instance());
        panel->resize(size);
        panel->show();
        return panel;
    }
    bool plotted(PlotsPanel& panel) { return showsPlots(&panel); }
    QString seedFile(const char* name) const
    {
        return _env.seedDir + QStringLiteral("/files/") + QString::fromLatin1(name);
    }

private slots:
    void initTestCase()
    {
        _env.init(QStringLiteral("plotspanel"), writeBrowserSeed);
        _env.startService();
        ApiClient::instance().setNavigator([](const QString&) {});
        QVERIFY(loginBrowserUser());
    }
    void cleanupTestCase() { _env.stopService(); }
    void cleanup() { _env.service->resetSwitches(); }

    void plotsTheFirstDataFileUnderItsHeader()
    {
        const int hits = _env.service->storeHits(dataFileUuid(1), 1);
        auto panel = panelOf(1);
        QCOMPARE(panel->titleLabel()->text(), QStringLiteral("sweep one "));
        QCOMPARE(panel->titleLabel()->textFormat(), Qt::PlainText);
        // Collected at 10:00:07 UTC: local time in Berlin, as the list shows it.
        QCOMPARE(panel->collectedLabel()->text(), QStringLiteral("(Tue, 05-03-24 - 11:00:07)"));
        QCOMPARE(panel->copyButton()->toolTip(), QStringLiteral("Copy"));
        QVERIFY(!panel->fileSelection());  // one version: no chips

        QTRY_VERIFY_WITH_TIMEOUT(plotted(*panel), 10000);
        QVERIFY(panel->fileToPlot());
        const QString path = QString::fromStdString(*panel->fileToPlot());
        QVERIFY(path.startsWith(qEnvironmentVariable("LOCALAPPDATA")));
        QCOMPARE(bytesOf(path), bytesOf(seedFile("sweep.h5")));
        QCOMPARE(_env.service->storeHits(dataFileUuid(1), 1), hits + 1);
        QCOMPARE(panel->plottedFile()->versionId(), 1);
        // The JSON side panel has its file too.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->jsonExplorer()->store().displayNodes().empty(), 10000);
    }

    void aChipPlotsTheChosenVersionDownloadingItFirst()
    {
        auto panel = panelOf(2);
        QTRY_VERIFY_WITH_TIMEOUT(plotted(*panel), 10000);
        FileSelectionWidget* chips = panel->fileSelection();
        QVERIFY(chips);
        QCOMPARE(chips->chipCount(), 1);  // one file in two versions
        FileChip* chip = chips->chip(0);
        QVERIFY(chip->isSelected());
        QCOMPARE(chip->versionBox()->count(), 2);
        QCOMPARE(chip->versionBox()->itemText(0), QStringLiteral("V0"));
        QCOMPARE(chip->versionBox()->itemText(1), QStringLiteral("V1"));
        QCOMPARE(chip->versionBox()->currentIndex(), 0);
        const QString first = QString::fromStdString(*panel->fileToPlot());
        const int hits = _env.service->storeHits(dataFileUuid(2), 2);

        QSignalSpy changed(panel.get(), &PlotsPanel::fileToPlotChanged);
        chip->versionBox()->setCurrentIndex(1);
        emit chip->versionBox()->activated(1);
        QVERIFY(panel->isWaitingForFile());
        QCOMPARE(chips->selectedFile()->versionId(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10000);
        QVERIFY(plotted(*panel));
        QCOMPARE(panel->plottedFile()->versionId(), 2);
        const QString second = QString::fromStdString(*panel->fileToPlot());
        QVERIFY(second != first);
        QCOMPARE(bytesOf(second), bytesOf(seedFile("sweep_v2.h5")));
        QCOMPARE(_env.service->storeHits(dataFileUuid(2), 2), hits + 1);
        QCOMPARE(chip->versionBox()->currentIndex(), 1);

        // A tap on the chip reports the version its drop-down shows: nothing new to plot.
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->nameBox().center());
        QCOMPARE(panel->plottedFile()->versionId(), 2);
        QVERIFY(!panel->isWaitingForFile());

        // Back to the first version: it is on disk, no transfer.
        const int storeHits = _env.service->storeHits();
        emit chip->versionBox()->activated(0);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 10000);
        QCOMPARE(panel->plottedFile()->versionId(), 1);
        QCOMPARE(QString::fromStdString(*panel->fileToPlot()), first);
        QCOMPARE(_env.service->storeHits(), storeHits);
    }

    void aBrokenTransferKeepsThePlotsAndSaysWhy()
    {
        auto panel = panelOf(5);
        QTRY_VERIFY_WITH_TIMEOUT(plotted(*panel), 10000);
        QWidget* plots = panel->plots();
        FileChip* chip = panel->fileSelection()->chip(0);
        QSignalSpy failed(panel.get(), &PlotsPanel::plotFailed);
        _env.service->abortNextTransfer(standin::kUntilReset);
        emit chip->versionBox()->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        _env.service->resetSwitches();
        const QString message = failed.front().front().toString();
        QVERIFY2(message.startsWith(QStringLiteral("Could not plot sweep.h5 (version 2): ")),
                 qPrintable(message));
        QVERIFY(SnackBar::current(panel.get()));
        QCOMPARE(SnackBar::current(panel.get())->text(), message);
        // Long enough to read it: 4 s, and 60 ms a character, at most 15 s.
        QCOMPARE(SnackBar::current(panel.get())->durationMs(),
                 std::min(4000 + 60 * int(message.size()), 15000));
        // The plots of version 1 stay, and the chip says so.
        QCOMPARE(panel->plots(), plots);
        QCOMPARE(panel->plottedFile()->versionId(), 1);
        QCOMPARE(panel->fileSelection()->selectedFile()->versionId(), 1);
        QCOMPARE(chip->versionBox()->currentIndex(), 0);

        // Chosen again, it is downloaded and plotted.
        QSignalSpy changed(panel.get(), &PlotsPanel::fileToPlotChanged);
        emit chip->versionBox()->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 10000);
        QCOMPARE(panel->plottedFile()->versionId(), 2);
        QCOMPARE(bytesOf(QString::fromStdString(*panel->fileToPlot())),
                 bytesOf(seedFile("sweep_v2.h5")));
    }

    void withoutADataFileItSaysSo_data()
    {
        QTest::addColumn<int>("dataset");
        QTest::addColumn<QString>("why");
        QTest::newRow("only a JSON file") << 3 << "The dataset has no data file to plot.";
        QTest::newRow("an announced data file") << 4 << "the file is not available yet";
    }
    void withoutADataFileItSaysSo()
    {
        QFETCH(int, dataset);
        QFETCH(QString, why);
        auto panel = panelOf(dataset);
        QTRY_COMPARE_WITH_TIMEOUT(panel->plots(), panel->noFileLabel(), 10000);
        QCOMPARE(panel->noFileLabel()->text(), QStringLiteral("No File found.\n") + why);
        QVERIFY(!panel->fileToPlot());
        QVERIFY(!panel->fileSelection());
    }

    void theJsonPanelSlidesAndKeepsItsWidth()
    {
        QVERIFY(!SettingsManager::getJsonPanelWidth());
        auto panel = panelOf(1);
        JsonSidePanel* side = panel->sidePanel();
        // Closed: only the 35-pixel handle shows.
        QVERIFY(!panel->jsonPanelOpen());
        QCOMPARE(panel->jsonPanelWidth(), 400.0);
        QCOMPARE(side->geometry(), QRect(1400 - 35, 0, 435, 800));

        QTest::mouseClick(side->handle(), Qt::LeftButton);
        QVERIFY(panel->jsonPanelOpen());
        QTRY_COMPARE(side->geometry(), QRect(1400 - 435, 0, 435, 800));

        // Dragging the strip to the left widens the panel up to 1000, to the right down to 220.
        dragHorizontally(side->resizeStrip(), -900);
        QCOMPARE(panel->jsonPanelWidth(), 1000.0);
        QCOMPARE(side->geometry(), QRect(1400 - 1035, 0, 1035, 800));
        dragHorizontally(side->resizeStrip(), 1200);
        QCOMPARE(panel->jsonPanelWidth(), 220.0);
        QCOMPARE(side->geometry(), QRect(1400 - 255, 0, 255, 800));
        dragHorizontally(side->resizeStrip(), -80);
        QCOMPARE(panel->jsonPanelWidth(), 300.0);
        QTRY_COMPARE(SettingsManager::getJsonPanelWidth(), std::optional<double>(300.0));

        // A later panel starts at the stored width; the open one keeps its own.
        auto later = panelOf(1, {600, 500});
        QCOMPARE(later->jsonPanelWidth(), 300.0);
        dragHorizontally(side->resizeStrip(), -100);
        QCOMPARE(panel->jsonPanelWidth(), 400.0);
        QCOMPARE(later->jsonPanelWidth(), 300.0);
        // Never wider than the panel beside the handle.
        QTest::mouseClick(later->sidePanel()->handle(), Qt::LeftButton);
        dragHorizontally(later->sidePanel()->resizeStrip(), -900);
        QCOMPARE(later->jsonPanelWidth(), 1000.0);
        QCOMPARE(later->shownJsonPanelWidth(), 565.0);
        QTRY_COMPARE(later->sidePanel()->geometry(), QRect(0, 0, 600, 500));
        QCOMPARE(panel->jsonPanelWidth(), 400.0);

        // Escape closes the side panel, and is consumed also when it is closed.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &escape);
        QVERIFY(escape.isAccepted());
        QVERIFY(!panel->jsonPanelOpen());
        QTRY_COMPARE(side->geometry(), QRect(1400 - 35, 0, 435, 800));
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &again);
        QVERIFY(again.isAccepted());
        QVERIFY(!panel->jsonPanelOpen());
        // Escape typed in the JSON search field reaches the panel too.
        QTest::mouseClick(side->handle(), Qt::LeftButton);
        QTest::keyClick(panel->jsonExplorer()->searchField(), Qt::Key_Escape);
        QVERIFY(!panel->jsonPanelOpen());
    }

    // The side panel takes the pointer only on its handle and its body: the rest of the column
    // of the handle, over the plots' right edge and their scroll bar, leaves the pointer to them.
    void theSidePanelLeavesThePlotsEdgeToThem()
    {
        auto panel = panelOf(1, {900, 300});
        QTRY_VERIFY_WITH_TIMEOUT(plotted(*panel), 10000);
        auto* explorer = qobject_cast<plot::DataExplorer*>(panel->plots());
        QVERIFY(explorer);
        QScrollBar* bar = explorer->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        JsonSidePanel* side = panel->sidePanel();
        const auto takenBySide = [&](QPoint at) {
            QWidget* w = panel->childAt(at);
            return w && (w == side || side->isAncestorOf(w));
        };
        const QPoint onBar = bar->mapTo(panel.get(), bar->rect().center() + QPoint(0, 40));
        QVERIFY(onBar.x() >= side->x());  // under the handle's column
        QCOMPARE(panel->childAt(onBar), static_cast<QWidget*>(bar));
        const QPoint onHandle = side->handle()->mapTo(panel.get(), side->handle()->rect().center());
        QCOMPARE(panel->childAt(onHandle), static_cast<QWidget*>(side->handle()));

        // A click on the bar below its handle pages down.
        const int before = bar->value();
        QTest::mouseClick(panel->window()->windowHandle(), Qt::LeftButton, {},
                          panel->window()->mapFromGlobal(bar->mapToGlobal(QPoint(
                              bar->width() / 2, bar->height() - bar->width() - 4))));
        QTRY_VERIFY(bar->value() > before);

        // Open, the body takes the pointer; beside the handle's box the plots still do.
        panel->setJsonPanelOpen(true);
        QTRY_COMPARE(side->x(), 900 - int(panel->shownJsonPanelWidth()) - 35);
        QVERIFY(takenBySide(QPoint(side->x() + 35 + 20, 150)));
        QVERIFY(!takenBySide(QPoint(side->x() + 10, 150)));
        QCOMPARE(panel->childAt(onHandle - QPoint(900 - side->x() - 35, 0)),
                 static_cast<QWidget*>(side->handle()));
    }

    // A name of a megabyte shows cut, so the header's layout stays small.
    void aLongNameShowsCut()
    {
        const DatasetDB synced = syncedDataset(3);
        QVERIFY(synced.localDataset());
        db::DatasetScopeFileAttr local = *synced.localDataset();
        local.dataset.name = std::string(1000000, 'n');
        PlotsPanel panel(DatasetDB::fromLocalDataset(local), ApiClient::instance());
        const QString title = panel.titleLabel()->text();
        QVERIFY2(title.size() <= sorvan::kShownTextLength + 1, qPrintable(QString::number(title.size())));
        QVERIFY(title.trimmed().endsWith(QChar(0x2026)));
        QVERIFY(title.startsWith(QStringLiteral("nnnn")));

        // So does a file's name on its chip.
        db::File file;
        file.name = std::string(1000000, 'f');
        file.filename = file.name + ".h5";
        file.uuid = "f1000000-0000-4000-8000-000000000001";
        file.versionId = 1;
        FileChip chip({FileDB::fromLocalFile(file)}, true);
        QVERIFY(chip.nameBox().width() < 5000);
        QCOMPARE(chip.toolTip().size(), sorvan::kShownTextLength);
    }

    // Names of thousands of characters, the dataset's and its file's, are cut in the header, on
    // the chips and in the texts that quote them: the window needs no more width than with
    // short names, and never more than the screen has.
    void longNamesNeverWidenTheWindow_data()
    {
        QTest::addColumn<int>("dataset");
        QTest::newRow("one data file") << 1;
        QTest::newRow("two versions on chips") << 2;
    }
    void longNamesNeverWidenTheWindow()
    {
        QFETCH(int, dataset);
        const DatasetDB synced = syncedDataset(dataset);
        QVERIFY(synced.localDataset());
        const db::DatasetScopeFileAttr local = *synced.localDataset();
        db::DatasetScopeFileAttr named = local;
        named.dataset.name = std::string(5000, 'n');
        for (db::File& file : named.files) {
            file.name = std::string(5000, 'f');
            file.filename = file.name + ".h5";
        }
        // The panel as its tab holds it: filling a window's layout.
        struct Hosted
        {
            QWidget window;
            PlotsPanel* panel;
            static DatasetDB withFiles(const db::DatasetScopeFileAttr& d)
            {
                DatasetDB dataset = DatasetDB::fromLocalDataset(d);
                dataset.mergeLocalRemoteFileList();
                return dataset;
            }
            explicit Hosted(const db::DatasetScopeFileAttr& d)
                : panel(new PlotsPanel(withFiles(d), ApiClient::instance(), &window))
            {
                auto* layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(panel);
                window.setAttribute(Qt::WA_DontShowOnScreen);
                window.resize(1400, 800);
                window.show();
            }
        };
        Hosted plain(local);
        Hosted longNames(named);
        // What the wait for the file said, its name cut in the middle.
        const QString waiting = longNames.panel->waitingLabel()->text();
        QVERIFY2(waiting.size() <= kShownTextLength, qPrintable(QString::number(waiting.size())));
        QVERIFY2(waiting.startsWith(QStringLiteral("Looking for ffff")) &&
                     waiting.endsWith(QStringLiteral("fff.h5 (version 1) ...")) &&
                     waiting.contains(QChar(0x2026)),
                 qPrintable(waiting.left(40) + QStringLiteral(" .. ") + waiting.right(40)));
        QVERIFY(longNames.panel->waitingLabel()->toolTip().size() > waiting.size());
        QTRY_VERIFY_WITH_TIMEOUT(
            !plain.panel->isWaitingForFile() && !longNames.panel->isWaitingForFile(),
            testkit::kSlowWorkWaitMs);

        const QSize least = longNames.window.minimumSizeHint();
        QVERIFY2(least.width() <= longNames.window.screen()->availableGeometry().width(),
                 qPrintable(QString::number(least.width())));
        if (!longNames.panel->fileSelection()) {
            QCOMPARE(least, plain.window.minimumSizeHint());
        }
    }

    // The open panel's handle shows the selected colour of the theme in use.
    void theOpenHandleFollowsTheTheme()
    {
        ThemeNotifier dark(true);
        applyTheme(dark);
        auto panel = panelOf(1);
        IconButton* handle = panel->sidePanel()->handle();
        QCOMPARE(handle->glyphColor(), QColor());
        panel->setJsonPanelOpen(true);
        const QColor darkPrimary = currentColorScheme().primary;
        QCOMPARE(handle->glyphColor(), darkPrimary);
        ThemeNotifier light(false);
        applyTheme(light);
        QVERIFY(currentColorScheme().primary != darkPrimary);
        QTRY_COMPARE(handle->glyphColor(), currentColorScheme().primary);
        panel->setJsonPanelOpen(false);
        QCOMPARE(handle->glyphColor(), QColor());
    }
};

QTEST_MAIN(PlotsPanelTest)
#include "plots_panel_test.moc"
