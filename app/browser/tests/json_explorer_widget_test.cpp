// The JSON file panel driven like a user: typing with the debounce, stepping through results
// with Enter and the arrows, the buttons, taps on rows and links, and the errors of bad files.
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/core/theme_notifier.h"
#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"
#include "testing/image_check.h"
#include "testing/user_folders.h"

#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace sorvan::app;

namespace {

// Keys of the rows displayed now.
QStringList displayedKeys(const DataExplorerStore& store)
{
    QStringList keys;
    // Display order, top to bottom, so list comparisons check order as well as which keys are
    // shown.
    for (const NodeViewModelState* n : store.displayNodes()) {
        keys << n->key().toString();
    }
    return keys;
}

// What the code writes on the standard output while `action` runs.
QByteArray printedBy(const std::function<void()>& action)
{
    // The file that receives descriptor 1 while the action runs.
    QTemporaryFile file;
    if (!file.open()) {
        // An empty result makes the caller's comparison fail instead of writing to a closed
        // stream.
        return {};
    }
    // Flushed first, so text buffered before the action is not captured.
    std::fflush(stdout);
    // Keeps a copy of the real standard output to restore afterwards.
    const int saved = dup(STDOUT_FILENO);
    // From here, both stdio writes and raw writes to descriptor 1 go into the file.
    dup2(file.handle(), STDOUT_FILENO);
    action();
    // Flushed again before restoring, or text the action printed could still sit in the buffer and
    // go to the real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Writes through the shared descriptor left the position at the end, so it is rewound before
    // reading.
    file.seek(0);
    return file.readAll();
}

}  // namespace

class JsonExplorerWidgetTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    // Main fixture: five top-level keys, three "needle" matches in different cases, and one value
    // per link case.
    QString _fixture;
    // Fixture of oversized texts and deep nesting, built in initTestCase.
    QString _longFixture;
    // An existing file that the "path" link points at, so that link can be opened.
    QString _localFile;
    // Theme applied for the whole run; some tests apply their own theme on top of it.
    std::unique_ptr<ThemeNotifier> _theme;

    // Writes into the temporary folder and returns the path; reused names such as "bad.json" are
    // replaced, since WriteOnly truncates.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = _dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Shows the file and waits until it is read.
    static void showFile(JsonExplorerWidget& panel, const QString& path)
    {
        // The spy exists before setFile, so a report sent during the call is counted; otherwise it
        // waits up to 20 s.
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        panel.setFile(path);
        QVERIFY(shown.count() > 0 || shown.wait(20000));
    }

    // Loads before showing, then waits for exposure and settled rows, so callers read final
    // geometry.
    std::unique_ptr<JsonExplorerWidget> shownPanel(const QString& path, QSize size = {420, 560})
    {
        auto panel = std::make_unique<JsonExplorerWidget>();
        showFile(*panel, path);
        panel->resize(size);
        panel->show();
        // A panel that never reports exposure only warns, and the test goes on.
        if (!QTest::qWaitForWindowExposed(panel.get())) {
            qWarning("panel not exposed");
        }
        waitSettled(*panel);
        return panel;
    }

    static void waitSettled(JsonExplorerWidget& panel)
    {
        // Rows still waiting for layout or a running animation would give stale positions and
        // attributes.
        QTRY_VERIFY(!panel.tree()->hasPendingRows() && !panel.tree()->isAnimating());
    }

    // The centre of the displayed row with this key, in viewport coordinates.
    static QPoint rowCentre(JsonExplorerWidget& panel, const QString& key, int x = 40)
    {
        // Only ready rows are compared, because placeholder rows have no content yet.
        for (const auto& row : panel.tree()->placedRows()) {
            if (row.ready && panel.tree()->attributeOf(row.index).node().key() == key) {
                // x defaults to 40, on the key; callers pass 200 to land on the value.
                return QPoint(x, int(row.y + row.height / 2));
            }
        }
        // The key is not on screen. Clicking this point hits nothing.
        return QPoint(-1, -1);
    }

    static void typeSearch(JsonExplorerWidget& panel, const QString& text)
    {
        QSignalSpy applied(&panel, &JsonExplorerWidget::searchApplied);
        // Clearing also edits the field, but it falls in the same debounce window as the typing,
        // so one application covers both.
        panel.searchField()->clear();
        QTest::keyClicks(panel.searchField(), text);
        // Nothing before the debounce has passed.
        QCOMPARE(applied.count(), 0);
        // The debounce restarts with each key, so only one application follows the whole text.
        QVERIFY(applied.wait(2000));
        QCOMPARE(applied.count(), 1);
    }

private slots:
    void initTestCase()
    {
        // Settings and data go to isolated folders, not the user's own.
        sorvan::testkit::isolateUserFolders(QStringLiteral("jsonpanel"));
        // Rendering is fixed so reference images compare the same on every machine.
        sorvan::testkit::useFixedRendering();
        _theme = std::make_unique<ThemeNotifier>(true);
        applyTheme(*_theme);
        QVERIFY(_dir.isValid());
        _localFile = write(QStringLiteral("notes.txt"), "local notes");
        // A block with 60 members holds two of the three matches, so that the second can be
        // moved to the top of the list.
        QByteArray block;
        // Keys f0 to f59, except index 4 and index 30. The first match is spelled "Needle", so the
        // three-match count later also shows the search ignores case.
        for (int i = 0; i < 60; ++i) {
            const QByteArray key = i == 4    ? QByteArray("first_Needle")
                                   : i == 30 ? QByteArray("second_needle")
                                             : "f" + QByteArray::number(i);
            // A comma before every member but the first.
            block += (i ? ", \"" : "\"") + key + "\": " + QByteArray::number(i);
        }
        // Top-level keys in order: block, list, links, third, tail. The links object holds one
        // value for each row of the link test.
        _fixture = write(QStringLiteral("fixture.json"),
                         "{\"block\": {" + block +
                             "},"
                             " \"list\": [1, {\"x\": 2}],"
                             " \"links\": {\"web\": \"https://example.org/manual.pdf\","
                             "   \"bare\": \"https://example.org\","
                             "   \"script\": \"javascript:alert(1)\","
                             "   \"fileScheme\": \"file://" +
                             _localFile.toUtf8() +
                             "\","
                             "   \"path\": \"" +
                             _localFile.toUtf8() +
                             "\"},"
                             " \"third\": {\"deep\": \"a NEEDLE here\"},"
                             " \"tail\": \"<b>bold?</b>\"}");

        // A long value of words with a match near its start and one far behind what a row
        // shows, a long key, an array nested 200,000 deep (one leaf: an array in an array) and
        // objects nested 2,000 deep.
        QByteArray words;
        // At least 200,000 bytes of repeated words.
        while (words.size() < 200000) {
            words += "sweep cooldown resonator flux bias ";
        }
        QByteArray deep;
        for (int i = 0; i < 2000; ++i) {
            deep += "{\"level\": ";
        }
        deep += "\"bottom\"" + QByteArray(2000, '}');
        // "needle" sits at byte 100, after words.left(100), and again at the very end. The
        // 200,000-deep array is element "0" of "nested", and "deep" holds 2,000 objects keyed
        // "level" around "bottom".
        _longFixture = write(QStringLiteral("long.json"),
                             "{\"long_value\": \"" + words.left(100) + "needle " + words +
                                 "needle\", \"" + QByteArray(20000, 'k') +
                                 "\": 1, \"nested\": [" + QByteArray(200000, '[') + "1" +
                                 QByteArray(200000, ']') + "], \"deep\": " + deep + "}");
    }

    // The row of the displayed node with this key.
    static int rowOf(JsonExplorerWidget& panel, QStringView key)
    {
        // Unlike rowCentre, this needs no row on screen, and gives -1 when the key is not
        // displayed.
        const auto& rows = panel.store().displayNodes();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->key() == key) {
                return int(i);
            }
        }
        return -1;
    }

    // A searched panel with a focused match, a hovered object and a link, in both themes.
    void looks_data() { sorvan::testkit::addThemeRows(); }
    // Each data row paints the same state in one theme and compares it with its reference image.
    void looks()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        const QString file = write(
            QStringLiteral("looks.json"),
            R"({"measurement": {"name": "resonator_sweep_SQ-01_101", "sequence_number": 101,)"
            R"( "ratio": 0.25, "started": 1e-7},)"
            R"( "instrument": {"name": "VNA-2",)"
            R"( "manual": "https://example.org/instruments/VNA-2/manual.pdf",)"
            R"( "settings": {"power_dBm": -25, "ports": [1, 2], "calibrated": true}},)"
            R"( "sample": {"layers": [{"material": "Al", "thickness_nm": 100}, [1, "two", null]],)"
            R"( "substrate_supplier": null},)"
            R"( "notes": "Cooled down overnight. The Sweep was repeated twice; each sweep took)"
            R"( four hours and the second sweep was kept.", "empty": {}})");
        auto panel = shownPanel(file);
        // Four matches, counted per occurrence and ignoring case: one in the name, and "Sweep",
        // "sweep" and "sweep" in the notes.
        typeSearch(*panel, QStringLiteral("sweep"));
        QTest::keyClick(panel->searchField(), Qt::Key_Return);
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("2 of 4"));
        QWidget* viewport = panel->tree()->viewport();
        waitSettled(*panel);
        // Opens "instrument" and then "settings", waiting between clicks so each click finds its
        // row placed.
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          rowCentre(*panel, QStringLiteral("instrument")));
        waitSettled(*panel);
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          rowCentre(*panel, QStringLiteral("settings")));
        waitSettled(*panel);
        // Read again after the clicks, because opening rows moved it.
        const QPoint settings = rowCentre(*panel, QStringLiteral("settings"));
        // The pointer may already stand there, from the row before: move it in.
        QTest::mouseMove(viewport, settings + QPoint(0, 40));
        QTest::mouseMove(viewport, settings);
        // Hovering focuses the row under the pointer, which the image should show.
        QTRY_VERIFY(panel->tree()->attributeOf(panel->tree()->rowAt(settings)).node().isFocused());
        QVERIFY(sorvan::testkit::checkImage(
            *panel, panel->size(), QStringLiteral(SORVAN_BROWSER_TEST_REFERENCES),
            QStringLiteral("json_panel_") + sorvan::testkit::themeName(dark)));
    }

    // A cut text: a long value whose focused match lies behind the part a row shows ends in a
    // marked "…".
    void looksCut_data() { sorvan::testkit::addThemeRows(); }
    void looksCut()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        QByteArray notes = "Sweep repeated after the needle valve was opened.";
        // Grows the text past 6,000 bytes, so the second "needle", appended last, lies far behind
        // what the row shows.
        while (notes.size() < 6000) {
            notes += " The resonator was cooled again, biased, driven and read out.";
        }
        notes += " The needle stayed.";
        auto panel = shownPanel(
            write(QStringLiteral("cut.json"), "{\"notes\": \"" + notes + "\", \"after\": 1}"),
            QSize(420, 520));
        typeSearch(*panel, QStringLiteral("needle"));
        QTest::keyClick(panel->searchField(), Qt::Key_Return);
        // Enter moved the focus to the second match, the one behind the cut.
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("2 of 2"));
        waitSettled(*panel);
        QVERIFY(sorvan::testkit::checkImage(
            *panel, panel->size(), QStringLiteral(SORVAN_BROWSER_TEST_REFERENCES),
            QStringLiteral("json_panel_cut_") + sorvan::testkit::themeName(dark)));
    }

    void followsTheTheme()
    {
        ThemeNotifier dark(true);
        applyTheme(dark);
        auto panel = shownPanel(_fixture);
        // Captured under the dark theme, to compare after the switch.
        const DataExplorerTheme before = panel->tree()->theme();
        QCOMPARE(before, jsonPanelTheme(currentColorScheme()));
        ThemeNotifier light(false);
        applyTheme(light);
        // Lets the theme change reach the panel before it is read.
        QCoreApplication::processEvents();
        QCOMPARE(panel->tree()->theme(), jsonPanelTheme(currentColorScheme()));
        QVERIFY(panel->tree()->theme() != before);
        // The hash differs too, not only equality.
        QVERIFY(qHash(panel->tree()->theme()) != qHash(before));
    }

    void emptyPanelHasBothButtonsDisabled()
    {
        JsonExplorerWidget panel;
        panel.show();
        QVERIFY(panel.store().displayNodes().empty());
        QVERIFY(!panel.expandAllButton()->isEnabled());
        QVERIFY(!panel.collapseAllButton()->isEnabled());
        QVERIFY(!panel.resultCounter()->isVisible());
        QVERIFY(!panel.nextResultButton()->isVisible());
        QCOMPARE(panel.errorText(), QString());
        // No file: the search and step controls are hidden, and neither tree button can act.
        QCOMPARE(panel.searchField()->placeholderText(), QStringLiteral("Json keyword"));
    }

    void searchCountsStepsAndScrolls()
    {
        auto panel = shownPanel(_fixture);
        // Only the top level is open after loading.
        QCOMPARE(displayedKeys(panel->store()),
                 QStringList({"block", "list", "links", "third", "tail"}));
        typeSearch(*panel, QStringLiteral("needle"));
        // first_Needle, second_needle and "a NEEDLE here".
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("1 of 3"));
        QVERIFY(panel->resultCounter()->isVisible());
        QVERIFY(panel->previousResultButton()->isVisible());
        // The paths to the matches are open; the list did not move.
        const QStringList keys = displayedKeys(panel->store());
        // 5 top-level rows, plus 60 members of the opened "block", plus "deep" under the opened
        // "third", is 66.
        QCOMPARE(keys.size(), 5 + 60 + 1);
        // block 0, its members 1 to 60, list 61, links 62, third 63, deep 64.
        QCOMPARE(keys.indexOf(QStringLiteral("deep")), 64);
        // Focusing the first match does not scroll.
        QCOMPARE(panel->tree()->topRow(), 0);

        // Enter: the second match, whose row goes to the top.
        QTest::keyClick(panel->searchField(), Qt::Key_Return);
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("2 of 3"));
        // Checked at once: the step scrolls by animation.
        QVERIFY(panel->tree()->isScrolling());
        QTRY_VERIFY(!panel->tree()->isScrolling());
        // second_needle is member 30 of block, which sits at row 0, so it is row 31.
        QCOMPARE(panel->tree()->topRow(), 1 + 30);
        QCOMPARE(panel->tree()->topOffset(), 0.0);
        // The search field keeps focus unless the window is not active, as on a display without
        // focus.
        QVERIFY(panel->searchField()->hasFocus() || !panel->isActiveWindow());

        QTest::mouseClick(panel->nextResultButton(), Qt::LeftButton);
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("3 of 3"));
        // Next and Enter at the last match stay there; the counter does not wrap.
        QTest::mouseClick(panel->nextResultButton(), Qt::LeftButton);
        QTest::keyClick(panel->searchField(), Qt::Key_Return);
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("3 of 3"));
        QTest::mouseClick(panel->previousResultButton(), Qt::LeftButton);
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("2 of 3"));

        // The focused match is marked in the focused style, the other in the match style.
        waitSettled(*panel);
        // Row 31 is second_needle: its key splits into the text before, the match and the text
        // after.
        const auto& second = panel->tree()->attributeOf(31);
        QCOMPARE(second.node().key(), QStringLiteral("second_needle"));
        QCOMPARE(second.key().text().pieces().size(), size_t(3));
        QCOMPARE(second.key().text().pieces()[1].kind, detail::HighlightPiece::focused);
        // Row 5 is first_Needle, member 4 of block: a match, but not the focused one.
        QCOMPARE(panel->tree()->attributeOf(5).key().text().pieces()[1].kind,
                 detail::HighlightPiece::match);

        // Clearing: only the top rows, no counter, no marks.
        QSignalSpy applied(panel.get(), &JsonExplorerWidget::searchApplied);
        // Clearing goes through the same debounce, so it is awaited like typing.
        panel->searchField()->clear();
        QVERIFY(applied.wait(2000));
        QCOMPARE(displayedKeys(panel->store()),
                 QStringList({"block", "list", "links", "third", "tail"}));
        QVERIFY(!panel->resultCounter()->isVisible());
        QVERIFY(!panel->nextResultButton()->isVisible());
        waitSettled(*panel);
        // Row 0 "block" is a single unmarked piece again.
        QCOMPARE(panel->tree()->attributeOf(0).key().text().pieces().size(), size_t(1));
    }

    void enterWithoutResultsOnlyFocuses()
    {
        auto panel = shownPanel(_fixture);
        typeSearch(*panel, QStringLiteral("nowhere"));
        QVERIFY(!panel->resultCounter()->isVisible());
        // Enter with no matches neither steps nor scrolls.
        QTest::keyClick(panel->searchField(), Qt::Key_Return);
        QCOMPARE(panel->tree()->topRow(), 0);
        QVERIFY(!panel->tree()->isScrolling());
    }

    void expandAndCollapseAll()
    {
        auto panel = shownPanel(_fixture);
        QVERIFY(panel->expandAllButton()->isEnabled());
        // Nothing is open at first, so there is nothing to collapse.
        QVERIFY(!panel->collapseAllButton()->isEnabled());
        QTest::mouseClick(panel->expandAllButton(), Qt::LeftButton);
        // Expanding all displays every node the store holds.
        QCOMPARE(panel->store().displayNodes().size(), panel->store().allNodes().size());
        QVERIFY(!panel->expandAllButton()->isEnabled());
        QVERIFY(panel->collapseAllButton()->isEnabled());
        QTest::mouseClick(panel->collapseAllButton(), Qt::LeftButton);
        // Back to the five top-level rows.
        QCOMPARE(panel->store().displayNodes().size(), size_t(5));
        QVERIFY(!panel->collapseAllButton()->isEnabled());
    }

    void tapsOpenAndCloseObjects()
    {
        auto panel = shownPanel(_fixture);
        QWidget* viewport = panel->tree()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(*panel, QStringLiteral("third")));
        QCOMPARE(displayedKeys(panel->store()),
                 QStringList({"block", "list", "links", "third", "deep", "tail"}));
        waitSettled(*panel);
        // A plain leaf does nothing.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(*panel, QStringLiteral("deep")));
        QCOMPARE(panel->store().displayNodes().size(), size_t(6));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(*panel, QStringLiteral("third")));
        QCOMPARE(displayedKeys(panel->store()),
                 QStringList({"block", "list", "links", "third", "tail"}));
    }

    void hoverMarksTheSubtreeAndShowsTheCopyButton()
    {
        auto panel = shownPanel(_fixture);
        // Opens "list" through the store, with its index found in allNodes, not by a click.
        panel->store().expandNode(panel->store().allNodes()[size_t(
            std::find_if(panel->store().allNodes().begin(), panel->store().allNodes().end(),
                         [](const auto& n) { return n.key() == QLatin1String("list"); }) -
            panel->store().allNodes().begin())]);
        waitSettled(*panel);
        QWidget* viewport = panel->tree()->viewport();
        QTest::mouseMove(viewport, rowCentre(*panel, QStringLiteral("list")));
        // Hover marks the row and its shown children, rows 2 and 3, but only the hovered row is
        // focused.
        QTRY_VERIFY(panel->tree()->attributeOf(1).node().isHighlighted());
        for (int row : {2, 3}) {
            QVERIFY(panel->tree()->attributeOf(row).node().isHighlighted());
            QVERIFY(!panel->tree()->attributeOf(row).node().isFocused());
        }
        QVERIFY(panel->tree()->attributeOf(1).node().isFocused());
        QVERIFY(!panel->tree()->attributeOf(0).node().isHighlighted());
        // A row that can open shows the pointing hand.
        QCOMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(viewport, rowCentre(*panel, QStringLiteral("block")));
        // Leaving the row clears the marks.
        QTRY_VERIFY(!panel->tree()->attributeOf(1).node().isHighlighted());
        QVERIFY(!panel->tree()->attributeOf(2).node().isHighlighted());
    }

    void linksOpenOnlyWebAddressesAndFiles_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QUrl>("opened");  // empty: nothing is opened
        QTest::newRow("web address")
            << "web" << QUrl(QStringLiteral("https://example.org/manual.pdf"));
        // An existing local path opens as a file URL. An address without a path, a script scheme
        // and a file: scheme open nothing.
        QTest::newRow("existing file") << "path" << QUrl::fromLocalFile(_localFile);
        QTest::newRow("address without path") << "bare" << QUrl();
        QTest::newRow("javascript") << "script" << QUrl();
        QTest::newRow("file scheme") << "fileScheme" << QUrl();
    }

    void linksOpenOnlyWebAddressesAndFiles()
    {
        QFETCH(QString, key);
        QFETCH(QUrl, opened);
        auto panel = shownPanel(_fixture);
        QList<QUrl> calls;
        // Records the calls instead of opening anything, and reports success.
        panel->setLinkOpener([&](const QUrl& url) {
            calls << url;
            return true;
        });
        QWidget* viewport = panel->tree()->viewport();
        // The links object starts closed; its members appear only after this click.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(*panel, QStringLiteral("links")));
        waitSettled(*panel);
        const QPoint at = rowCentre(*panel, key, 200);
        QVERIFY(at.y() >= 0);
        // Hovered before the click, so the cursor reflects this value.
        QTest::mouseMove(viewport, at);
        const int row = panel->tree()->rowAt(at);
        const auto& value = *panel->tree()->attributeOf(row).value();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        if (opened.isEmpty()) {
            QCOMPARE(calls, QList<QUrl>());
            // A value that cannot open stays an arrow and is not interactive.
            QTRY_COMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
            QVERIFY(!panel->tree()->attributeOf(row).isInteractive());
        } else {
            QCOMPARE(calls, QList<QUrl>({opened}));
            QTRY_COMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
        }
        (void)value;
    }

    void copyButtonPrintsTheNode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("printed");
        // Objects print "class" and arrays "array"; a leaf prints its value as it is.
        QTest::newRow("array") << "list" << QByteArray("list: array\n");
        QTest::newRow("object") << "third" << QByteArray("third: class\n");
        QTest::newRow("leaf") << "tail" << QByteArray("tail: <b>bold?</b>\n");
    }

    void copyButtonPrintsTheNode()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, printed);
        auto panel = shownPanel(_fixture);
        QWidget* viewport = panel->tree()->viewport();
        const QPoint at = rowCentre(*panel, key);
        // Moves in from one pixel below, so a hover event reaches the row.
        QTest::mouseMove(viewport, at + QPoint(0, 1));
        QTest::mouseMove(viewport, at);
        const int row = panel->tree()->rowAt(at);
        // The copy button appears on the focused row.
        QTRY_VERIFY(panel->tree()->attributeOf(row).node().isFocused());
        // actionRect is in row coordinates, so it is shifted by the row's top into viewport
        // coordinates.
        const QPoint button = panel->tree()
                                  ->attributeOf(row)
                                  .actionRect(viewport->width())
                                  .translated(0, panel->tree()->rowRect(row)->top())
                                  .center()
                                  .toPoint();
        const size_t rows = panel->store().displayNodes().size();
        // The copy prints to standard output, which printedBy captures.
        QCOMPARE(printedBy([&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, button); }),
                 printed);
        // The button does not also open or close the row.
        QCOMPARE(panel->store().displayNodes().size(), rows);
    }

    void markupIsShownAsText()
    {
        auto panel = shownPanel(_fixture);
        // Row 4 is "tail", the last top-level row.
        const auto& tail = panel->tree()->attributeOf(4);
        QCOMPARE(tail.node().key(), QStringLiteral("tail"));
        QCOMPARE(tail.value()->text().text(), QStringLiteral("<b>bold?</b>"));
        // The markup is shown as literal text in one piece, not rendered.
        QCOMPARE(tail.value()->text().pieces().size(), size_t(1));
    }

    void badFilesShowAShortError_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // The missing colon is on the second line.
        QTest::newRow("not json") << QByteArray("{\"a\": 1,\n \"b\" 2}")
                                  << "The JSON file could not be decoded: parse error at line 2";
        // An invalid UTF-8 sequence inside a string.
        QTest::newRow("not utf-8") << QByteArray("{\"a\": \"\xC3\x28\"}")
                                   << "The JSON file could not be decoded: parse error at line 1";
        QTest::newRow("empty") << QByteArray() << "The JSON file could not be decoded";
        // Only whitespace may follow the value; the decoder alone takes a NUL for the end.
        QTest::newRow("NUL and more after the value")
            << QByteArray("{\"a\": 1}\0garbage", 17)
            << "The JSON file could not be decoded: parse error at line 1, column 9";
        // Markers, not content: the test maps them to a path that does not exist and to a folder.
        QTest::newRow("missing") << QByteArray("<missing>")
                                 << "The JSON file could not be read: " +
                                        _dir.filePath(QStringLiteral("none.json")) +
                                        " does not exist";
        QTest::newRow("folder") << QByteArray("<folder>")
                                << "The JSON file could not be read: it is a folder";
    }

    void badFilesShowAShortError()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // Maps the two markers to paths, and writes any other bytes to a file.
        const QString path = bytes == "<missing>"  ? _dir.filePath(QStringLiteral("none.json"))
                             : bytes == "<folder>" ? _dir.path()
                                                   : write(QStringLiteral("bad.json"), bytes);
        // A panel that showed a good file first shows no stale tree either.
        JsonExplorerWidget panel(_fixture);
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        panel.show();
        QVERIFY(shown.wait(20000));
        QVERIFY(!panel.store().displayNodes().empty());
        showFile(panel, path);
        QVERIFY2(panel.errorText().startsWith(expected), qPrintable(panel.errorText()));
        // Errors stay short, whatever the parser or path gives.
        QVERIFY(panel.errorText().size() < 200);
        QVERIFY(panel.store().displayNodes().empty());
        QVERIFY(!panel.expandAllButton()->isEnabled());
        // An error hides the tree.
        QVERIFY(!panel.tree()->isVisible());
        // A good file again replaces the error.
        showFile(panel, _fixture);
        QCOMPARE(panel.errorText(), QString());
        QVERIFY(panel.tree()->isVisible());
    }

    // A missing file at a long path: the path is cut in the middle and the reason stays.
    void aLongMissingPathKeepsTheReason()
    {
        // A 3,000-character path component.
        const QString path =
            _dir.path() + QLatin1Char('/') + QString(3000, QLatin1Char('p')) + "/none.json";
        JsonExplorerWidget panel(path);
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        panel.show();
        QVERIFY(shown.count() > 0 || shown.wait(20000));
        const QString error = panel.errorText();
        // At most 256 characters, cut in the middle with "…": the start of the path and the reason
        // at the end remain.
        QVERIFY2(error.size() <= 256, qPrintable(QString::number(error.size())));
        QVERIFY2(error.startsWith("The JSON file could not be read: " + _dir.path()) &&
                     error.endsWith("ppp/none.json does not exist") &&
                     error.contains(QChar(0x2026)),
                 qPrintable(error));
    }

    void searchStaysWhenAFileIsShownAgain()
    {
        auto panel = shownPanel(_fixture);
        typeSearch(*panel, QStringLiteral("needle"));
        showFile(*panel, _fixture);
        // Reloading keeps the search text and applies it to the new tree.
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("1 of 3"));
        QCOMPARE(panel->searchField()->text(), QStringLiteral("needle"));
    }

    // A row lays out only what it can show: a prefix of a long text, ending in "…"; deep rows
    // keep room for their content.
    void longTextsShowWhatARowCan()
    {
        auto panel = shownPanel(_longFixture);
        // Expands all, so the nested array and the deepest object are displayed.
        panel->store().expandAll();
        waitSettled(*panel);
        JsonDataExplorer* tree = panel->tree();
        const qreal width = tree->viewport()->width();
        // A cut row may be at most the maximum number of shown lines tall.
        const qreal lines = detail::HighlightedText::kMaxShownLines *
                            QFontMetricsF(jsonTreeFont(14, true)).lineSpacing();
        const QString ellipsis(QChar(0x2026));
        struct Cut
        {
            QString key;
            bool inKey;
        };
        // A long value, a 20,000-character key, and the deep array shown as the value of element
        // "0".
        for (const Cut& c : {Cut{QStringLiteral("long_value"), false},
                             Cut{QString(20000, QLatin1Char('k')), true},
                             Cut{QStringLiteral("0"), false}}) {
            const int row = rowOf(*panel, c.key);
            QVERIFY(row >= 0);
            const auto& attribute = tree->attributeOf(row);
            const detail::HighlightedText& text =
                c.inKey ? attribute.key().text() : attribute.value()->text();
            QVERIFY(text.isCut());
            // The 2 leaves room for the "…" and, in a key, the ":".
            QVERIFY(text.text().size() <= detail::HighlightedText::kMaxShownLength + 2);
            // A cut key ends in "…:", because the colon follows the key.
            QVERIFY(text.text().endsWith(c.inKey ? ellipsis + QLatin1Char(':') : ellipsis));
            QVERIFY2(attribute.height() <= lines + 2, qPrintable(QString::number(attribute.height())));
        }
        const auto& nested = tree->attributeOf(rowOf(*panel, u"0")).value()->text();
        // The nested array shows as its opening brackets.
        QVERIFY(nested.text().startsWith(QStringLiteral("[[[[")));
        // The deepest row: its key still within the row.
        tree->scrollToIndex(int(panel->store().displayNodes().size()) - 1, false);
        waitSettled(*panel);
        const auto& bottom = tree->attributeOf(int(panel->store().displayNodes().size()) - 1);
        // The last row is 2,000 levels deep.
        QCOMPARE(bottom.node().treeDepth(), 2000);
        QCOMPARE(bottom.value()->text().text(), QStringLiteral("bottom"));
        // Despite indentation for 2,000 levels, the key stays inside the viewport.
        QVERIFY(bottom.keyRect().left() < width - 100);
        QVERIFY(bottom.keyRect().right() <= width);
        // Painting the deep rows stops at their guides' room too.
        QVERIFY(!panel->grab().toImage().isNull());
    }

    // The search finds text anywhere in a value: a match behind the shown part counts, can be
    // stepped to, and marks the "…".
    void searchFindsMatchesBehindTheShownPart()
    {
        auto panel = shownPanel(_longFixture);
        typeSearch(*panel, QStringLiteral("needle"));
        // Both matches count, though the second lies behind the cut.
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("1 of 2"));
        waitSettled(*panel);
        const int row = rowOf(*panel, u"long_value");
        auto pieces = panel->tree()->attributeOf(row).value()->text().pieces();
        // The first match starts at byte 100 with the six letters of "needle", and is focused.
        QCOMPARE(pieces[1], (detail::HighlightPiece{100, 6, detail::HighlightPiece::focused}));
        // The "…" is marked because a match lies behind it.
        QCOMPARE(pieces.back().kind, detail::HighlightPiece::match);  // the "…"
        QTest::keyClick(panel->searchField(), Qt::Key_Return);
        QCOMPARE(panel->resultCounter()->text(), QStringLiteral("2 of 2"));
        QTRY_VERIFY(!panel->tree()->isScrolling());
        // Stepping scrolls the long value's row to the top.
        QCOMPARE(panel->tree()->topRow(), row);
        waitSettled(*panel);
        pieces = panel->tree()->attributeOf(row).value()->text().pieces();
        QCOMPARE(pieces[1].kind, detail::HighlightPiece::match);
        // Now the one-character "…" carries the focus.
        QCOMPARE(pieces.back().kind, detail::HighlightPiece::focused);
        QCOMPARE(pieces.back().length, 1);
    }

    // Copying a long value copies all of it.
    void copyPrintsAWholeLongValue()
    {
        auto panel = shownPanel(_longFixture);
        QWidget* viewport = panel->tree()->viewport();
        const QPoint at = rowCentre(*panel, QStringLiteral("long_value"));
        QTest::mouseMove(viewport, at + QPoint(0, 1));
        QTest::mouseMove(viewport, at);
        const int row = panel->tree()->rowAt(at);
        QTRY_VERIFY(panel->tree()->attributeOf(row).node().isFocused());
        const QPoint button = panel->tree()
                                  ->attributeOf(row)
                                  .actionRect(viewport->width())
                                  .translated(0, panel->tree()->rowRect(row)->top())
                                  .center()
                                  .toPoint();
        const QByteArray printed =
            printedBy([&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, button); });
        QVERIFY(printed.startsWith("long_value: sweep cooldown"));
        QVERIFY(printed.endsWith(" needle\n"));
        // 12 for "long_value: ", then the whole value, then the newline.
        QCOMPARE(printed.size(),
                 qsizetype(12 + panel->store().allNodes()[0].valueText().size() + 1));
    }

    // What Python's json.dumps writes for a lone surrogate, and a number beyond a double, show
    // like the rest of the file instead of failing it.
    void numbersBeyondADoubleAndLoneSurrogatesShow()
    {
        auto panel = shownPanel(write(QStringLiteral("python.json"),
                                      R"({"big": 1e400, "name": "probe \ud800 A", "n": 2})"));
        QCOMPARE(panel->errorText(), QString());
        QCOMPARE(displayedKeys(panel->store()), QStringList({"big", "name", "n"}));
        waitSettled(*panel);
        // 1e400 exceeds a double, so it is kept as its text.
        QCOMPARE(panel->tree()->attributeOf(0).value()->text().text(), QStringLiteral("1e400"));
        QCOMPARE(panel->tree()->attributeOf(1).value()->text().text(),
                 QStringLiteral("probe ") + QChar(0xFFFD) + QStringLiteral(" A"));
    }

    // The file is read on a worker thread; a newer file wins over one still being read, and a
    // panel closed while it reads is no trouble.
    void aNewerFileReplacesOneBeingRead()
    {
        JsonExplorerWidget panel;
        QSignalSpy shown(&panel, &JsonExplorerWidget::fileShown);
        panel.setFile(_longFixture);
        // setFile returns before the worker thread has read the file.
        QVERIFY(panel.store().allNodes().empty());  // not yet: it is being read
        showFile(panel, _fixture);
        {
            // Destroyed while its read is still running.
            JsonExplorerWidget closed(_longFixture);
        }
        // Both reads end, and the late one's report reaches the panel (its watcher goes once it
        // has reported) and shows nothing.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        // Each watcher is removed once it has reported, so none left means every report arrived.
        QTRY_VERIFY_WITH_TIMEOUT(panel.findChildren<QFutureWatcherBase*>().isEmpty(), 10000);
        // Only the fixture was shown; the long file's late result was dropped.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(displayedKeys(panel.store()),
                 QStringList({"block", "list", "links", "third", "tail"}));
    }

    void onlyTheRowsOnScreenAreLaidOut()
    {
        QByteArray big = "{\"rows\": [";
        for (int i = 0; i < 20000; ++i) {
            big += (i ? ", " : "") + QByteArray::number(i);
        }
        big += "]}";
        auto panel = shownPanel(write(QStringLiteral("big.json"), big));
        panel->store().expandAll();
        waitSettled(*panel);
        // The "rows" key plus its 20,000 elements.
        QCOMPARE(panel->store().displayNodes().size(), size_t(20001));
        const size_t onScreen = panel->tree()->placedRows().size();
        // Only the rows on screen are placed, not 20,001.
        QVERIFY(onScreen > 10 && onScreen < 60);
        // Rows scrolled in are blank at first and show their content 100 ms later.
        panel->tree()->scrollToIndex(15000, false);
        QCOMPARE(panel->tree()->topRow(), 15000);
        // Rows scrolled in start as 100-pixel placeholders, not ready.
        QVERIFY(!panel->tree()->placedRows().front().ready);
        QCOMPARE(panel->tree()->placedRows().front().height, 100.0);
        // A point on a placeholder row hits no row.
        QVERIFY(panel->tree()->rowAt(QPoint(10, 10)) < 0);
        QTRY_VERIFY(panel->tree()->placedRows().front().ready);
        waitSettled(*panel);
        QCOMPARE(panel->tree()->topRow(), 15000);
        QVERIFY(panel->tree()->placedRows().size() < 60);
        // Beyond the end: the last rows fill the list.
        panel->tree()->scrollToIndex(999999, false);
        waitSettled(*panel);
        const auto& last = panel->tree()->placedRows().back();
        QCOMPARE(last.index, 20000);
        // Scrolling past the end stops with the last row ending in the bottom 30 pixels.
        QVERIFY(last.y + last.height <= panel->tree()->viewport()->height());
        QVERIFY(last.y + last.height > panel->tree()->viewport()->height() - 30);
    }
};

QTEST_MAIN(JsonExplorerWidgetTest)
#include "json_explorer_widget_test.moc"
