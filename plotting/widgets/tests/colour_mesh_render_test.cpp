// The colour bar, the colour-map menu and a whole colour-mesh plot as images, in both themes,
// against reference images that were looked at and committed. SORVAN_UPDATE_REFERENCES=1
// writes new references.

#include <cmath>
#include <memory>
#include <vector>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "array/base/generators.h"
#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/widgets/colour_bar/cmap_selection_menu.h"
#include "plotting/widgets/colour_bar/color_bar_widget.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/pcolor.h"
#include "testing/image_check.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;
using plot::HandleList;

namespace {

bool matches(QWidget& widget, QSize size, const QString& name, bool dark)
{
    return sorvan::testkit::checkImage(widget, size, QStringLiteral(SORVAN_PLOT_REFERENCES),
                                       name + QLatin1Char('_') + sorvan::testkit::themeName(dark));
}

// The widget on the theme's window background, as a page shows it.
struct Host
{
    QWidget widget;
    explicit Host(QWidget* content)
    {
        widget.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
};

// A histogram that rises, dips and rises again; values from 0 to 15.
std::unique_ptr<plot::CBarData> barModel(const QString& name = QStringLiteral("Current"))
{
    std::vector<double> counts, edges;
    for (int k = 0; k < 30; ++k) {
        counts.push_back(0.5 + 0.5 * std::sin(k * 0.35));
    }
    for (int k = 0; k <= 30; ++k) {
        edges.push_back(k * 0.5);
    }
    auto model = std::make_unique<plot::CBarData>(counts, edges, name, QStringLiteral("nA"));
    // A hard edge at 0.6 and a dark handle at the bottom.
    model->setHandleList(std::make_shared<HandleList>(HandleList{{0.0, 0xFFFCFDBF},
                                                                 {0.3, 0xFFFC8961},
                                                                 {0.6, 0xFFB73779},
                                                                 {0.6, 0xFF21918C},
                                                                 {1.0, 0xFF000004}}));
    model->setLimits({0.2, 0.8});
    return model;
}

nd::ndarray array(const std::vector<double>& values, std::vector<std::int64_t> shape)
{
    nd::ndarray a = nd::zeros(shape);
    a.flat().write(0, values);
    return a;
}

// 24 rows (voltage, descending) by 40 columns (time in ms), a NaN corner.
plot::PlotData field()
{
    std::vector<double> x, y, v;
    for (int j = 0; j < 40; ++j) {
        x.push_back(j * 0.25);
    }
    for (int i = 0; i < 24; ++i) {
        y.push_back(1.2 - i * 0.1);
    }
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 40; ++j) {
            v.push_back(i < 3 && j < 4 ? std::nan("")
                                       : std::sin(0.25 * i) * std::cos(0.12 * j) + 0.02 * j);
        }
    }
    return plot::PlotData({array(x, {40}), array(y, {24}), array(v, {24, 40})},
                          {"Time", "Gate voltage", "Current"}, {"ms", "V", "A"});
}

}  // namespace

class ColourMeshRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { sorvan::testkit::useFixedRendering(); }

    void colourBar_data() { sorvan::testkit::addThemeRows(); }
    void colourBar()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        sorvan::app::applyTheme(theme);
        auto model = barModel();
        auto* bar = new plot::ColorBarWidget(QSize(70, 300), model.get());
        Host host(bar);
        QVERIFY(matches(host.widget, QSize(70, 300), QStringLiteral("colour_bar"), dark));
    }

    // A dataset name too long for a low bar: cut with "…" short of the top end value.
    void colourBarWithALongTitle_data() { sorvan::testkit::addThemeRows(); }
    void colourBarWithALongTitle()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        sorvan::app::applyTheme(theme);
        auto model =
            barModel(QStringLiteral("Drain current through the second gate of the device"));
        auto* bar = new plot::ColorBarWidget(QSize(70, 220), model.get());
        Host host(bar);
        QVERIFY(
            matches(host.widget, QSize(70, 220), QStringLiteral("colour_bar_long_title"), dark));
    }

    void colourMapMenu_data() { sorvan::testkit::addThemeRows(); }
    void colourMapMenu()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        sorvan::app::applyTheme(theme);
        auto model = barModel();
        auto* menu = new plot::CMapSelectionMenu(model.get(), {});
        Host host(menu);
        host.widget.setAttribute(Qt::WA_DontShowOnScreen);
        host.widget.show();
        // The third row under the pointer.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 55), menu->mapToGlobal(QPointF(60, 55)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &move);
        QCOMPARE(menu->selectedIndex(), 2);
        QVERIFY(matches(host.widget, QSize(150, 158), QStringLiteral("colour_map_menu"), dark));
    }

    void wholePlot_data() { sorvan::testkit::addThemeRows(); }
    void wholePlot()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        sorvan::app::applyTheme(theme);
        const QSize size(640, 420);
        plot::ResultStream<plot::PlotData> stream;
        auto settings = std::make_shared<plot::PlotSettings>(plot::returnSettings2DDefault());
        auto* pcolor = new plot::PColor(stream, settings, size);
        Host host(pcolor);
        host.widget.setAttribute(Qt::WA_DontShowOnScreen);
        host.widget.resize(size);
        host.widget.show();
        QSignalSpy shown(pcolor, &plot::PColor::imageShown);
        stream.add(field());
        QVERIFY(shown.wait(3000) || shown.count() > 0);
        // The user's colours: a narrower window and a handle moved.
        pcolor->state().cBarData->limitUpdate(1, 0.85);
        pcolor->state().cBarData->handleUpdate(2, {0.35, 0xFFB73779});
        // The first change is built at once, the second waits for it.
        QTRY_COMPARE(pcolor->state().imageData->imagesBuilt(), 3);
        QTRY_VERIFY(shown.count() >= 3);
        // The pointer resting on the image: the read-out shows its values.
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 150),
                         pcolor->zoomPanArea()->mapToGlobal(QPointF(200, 150)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pcolor->zoomPanArea(), &move);
        QVERIFY(matches(host.widget, size, QStringLiteral("colour_mesh"), dark));
    }
};

QTEST_MAIN(ColourMeshRenderTest)
#include "colour_mesh_render_test.moc"
