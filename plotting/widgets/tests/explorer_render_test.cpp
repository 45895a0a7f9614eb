// The data explorer as images, in both themes: a row of tiles with their side menus open (an
// averaged axis, a single axis with its disabled roles), and a row with a sliced axis beside a
// tile whose data could not be read, and a row of tiles whose errors quote names hundreds of
// characters long (cut in the middle, wrapped inside the name), and the words said for a file
// whose structure crashes the library. SORVAN_UPDATE_REFERENCES=1 writes new references.

#include <memory>

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "plotting/core/data_explorer/h5_thread.h"
#include "plotting/widgets/axis_selection/axis_menu.h"
#include "plotting/widgets/axis_selection/elements/axis_selection_botton.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "plotting/widgets/plots/line_plot.h"
#include "plotting/widgets/plots/pcolor.h"
#include "testing/image_check.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;

namespace {

const QSize kRow(1300, 520);

bool matches(QWidget& widget, const QString& name, bool dark)
{
    return sorvan::testkit::checkImage(widget, kRow, QStringLiteral(SORVAN_PLOT_REFERENCES),
                                       name + QLatin1Char('_') + sorvan::testkit::themeName(dark));
}

// The graph of a tile with its plot drawn, its side menu in place.
plot::detail::GraphWidget* settledGraph(plot::DataExplorer& explorer, int tile, bool menu)
{
    plot::GraphWidget* t = explorer.tiles().at(tile)->graphWidget();
    if (!QTest::qWaitFor([t] { return !t->isLoading(); }, 10000) || t->graph() == nullptr) {
        return nullptr;
    }
    plot::detail::GraphWidget* g = t->graph();
    if (menu) {
        g->toggleMenu();
    }
    const bool drawn = QTest::qWaitFor(
        [g, menu] {
            const bool shown =
                g->pColor() != nullptr ? g->pColor()->hasImage() : !g->linePlot()->isLoading();
            return shown && g->sidePanel()->isVisible() == menu &&
                   g->graphWidget()->x() == (menu ? plot::detail::GraphWidget::kMenuWidth : 0);
        },
        5000);
    return drawn ? g : nullptr;
}

// An explorer of one row's size in the theme's palette, shown off screen.
struct ThemedExplorer
{
    sorvan::app::ThemeNotifier theme;
    plot::DataExplorer explorer;

    ThemedExplorer(const QString& path, bool dark)
        : theme(dark), explorer((sorvan::app::applyTheme(theme), path))
    {
        explorer.setAttribute(Qt::WA_DontShowOnScreen);
        explorer.resize(kRow);
        explorer.show();
    }
    bool ready()
    {
        return QTest::qWaitFor([this] { return explorer.isReady(); }, 10000);
    }
};

}  // namespace

class ExplorerRenderTest : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;
    QString _fixture;

private slots:
    void initTestCase()
    {
        sorvan::testkit::useFixedRendering();
        QVERIFY(_dir.isValid());
        _fixture = _dir.filePath(QStringLiteral("explorer.h5"));
        plot::H5Thread::instance().runAndWait(
            [&] { sorvan::h5w::writeFixture("explorer", _fixture.toStdString()); });
    }

    void menusOpen_data() { sorvan::testkit::addThemeRows(); }
    void menusOpen()
    {
        QFETCH(bool, dark);
        ThemedExplorer f(_fixture, dark);
        QVERIFY(f.ready());
        plot::DataExplorer& explorer = f.explorer;
        // The cube (its third axis averaged) and the line (one axis).
        QVERIFY(settledGraph(explorer, 0, true) != nullptr);
        QVERIFY(settledGraph(explorer, 1, true) != nullptr);
        QVERIFY(matches(explorer, QStringLiteral("explorer_menus"), dark));
    }

    void sliceBesideAnError_data() { sorvan::testkit::addThemeRows(); }
    void sliceBesideAnError()
    {
        QFETCH(bool, dark);
        ThemedExplorer f(_fixture, dark);
        QVERIFY(f.ready());
        plot::DataExplorer& explorer = f.explorer;
        plot::detail::GraphWidget* map = settledGraph(explorer, 2, false);
        QVERIFY(map != nullptr);
        // The map's time axis cut at its third value: a line over frequency.
        map->model().axisMenuData().items().at(1).sliceSliderData.index = 2;
        map->axisMenu()->items().at(1)->dropDown()->button(plot::AxisState::slice)->press();
        map->toggleMenu();
        QVERIFY(QTest::qWaitFor(
            [map] {
                return map->linePlot() != nullptr && !map->linePlot()->isLoading() &&
                       map->graphWidget()->x() == plot::detail::GraphWidget::kMenuWidth;
            },
            5000));
        QTRY_VERIFY(!explorer.tiles().at(3)->graphWidget()->errorText().isEmpty());
        // The second row at the top; the third comes into view and builds its graphs.
        explorer.scrollArea()->verticalScrollBar()->setValue(470);
        QTRY_VERIFY(explorer.tiles().at(5) != nullptr);
        QVERIFY(settledGraph(explorer, 4, false) != nullptr);
        QVERIFY(settledGraph(explorer, 5, false) != nullptr);
        QVERIFY(matches(explorer, QStringLiteral("explorer_slice_error"), dark));
    }

    void longNamesInErrors_data() { sorvan::testkit::addThemeRows(); }
    void longNamesInErrors()
    {
        QFETCH(bool, dark);
        const QString path = _dir.filePath(QStringLiteral("long_names.h5"));
        plot::H5Thread::instance().runAndWait(
            [&] { sorvan::h5w::writeLongNames(path.toStdString(), 400); });
        ThemedExplorer f(path, dark);
        QVERIFY(f.ready());
        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY(!f.explorer.tiles().at(i)->graphWidget()->errorText().isEmpty());
        }
        QVERIFY(matches(f.explorer, QStringLiteral("explorer_long_name_errors"), dark));
    }

    // A file whose structure crashes the library in the check's child: the words in place of the
    // grid. Under a fixed path, as the words show it.
    void damagedFileSaid_data() { sorvan::testkit::addThemeRows(); }
    void damagedFileSaid()
    {
        QFETCH(bool, dark);
        // Not under TMPDIR, which would change the picture.
        const QString dir = QStringLiteral("/tmp/sorvan-explorer-render");
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/damaged.h5");
        plot::H5Thread::instance().runAndWait(
            [&] { sorvan::h5w::writeCrashFixture("text_heap", path.toStdString()); });
        {
            ThemedExplorer f(path, dark);
            QTRY_VERIFY_WITH_TIMEOUT(!f.explorer.setupError().isEmpty(), 10000);
            QVERIFY(matches(f.explorer, QStringLiteral("explorer_damaged_file"), dark));
        }
        QDir(dir).removeRecursively();
    }
};

QTEST_MAIN(ExplorerRenderTest)
#include "explorer_render_test.moc"
