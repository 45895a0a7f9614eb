// The whole line plot as images in both themes: unzoomed, and zoomed with a read-out.

#include <cmath>
#include <vector>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "array/base/generators.h"
#include "plotting/core/utility/stream_mgr.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/line_plot.h"
#include "testing/image_check.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;

namespace {

// Every reference image is taken at this size.
const QSize kSize(800, 440);

nd::ndarray line(const std::vector<double>& values)
{
    // A 1-D array of values.size() zeros, filled from offset 0.
    nd::ndarray a = nd::zeros({static_cast<std::int64_t>(values.size())});
    a.flat().write(0, values);
    return a;
}

// 0..10 s against a damped oscillation in mV with a gap of NaN.
plot::PlotData signal()
{
    std::vector<double> t, v;
    // 201 samples, 0.05 s apart from 0 to 10 s; k from 120 to 127 (6.0 to 6.35 s) are NaN.
    for (int k = 0; k <= 200; ++k) {
        const double s = k / 20.0;
        t.push_back(s);
        v.push_back(k >= 120 && k < 128 ? std::nan("") : 3.0 * std::exp(-s / 6) * std::sin(2 * s));
    }
    return plot::PlotData({line(t), line(v)}, {"Time", "Signal"}, {"s", "mV"});
}

}  // namespace

class LinePlotRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { sorvan::testkit::useFixedRendering(); }

    void plot_data() { sorvan::testkit::addThemeRows(); }

    void plot()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        // The theme is applied before the plot is built, so it is drawn in that theme's palette.
        sorvan::app::applyTheme(theme);
        const QString suffix = sorvan::testkit::themeName(dark);

        plot::ResultStream<plot::PlotData> stream;
        plot::LinePlot linePlot(stream, plot::PlotSettings(plot::returnSettings1DDefault()));
        // The spy is set up before the data is added, so the first plotUpdated is caught; the
        // image is only checked once the plot has drawn.
        QSignalSpy shown(&linePlot, &plot::LinePlot::plotUpdated);
        stream.add(signal());
        QVERIFY(shown.wait(2000));
        QVERIFY(sorvan::testkit::checkImage(linePlot, kSize,
                                            QStringLiteral(SORVAN_PLOT_REFERENCES),
                                            "line_plot_" + suffix));

        // Zoomed into the gap, moved, and the pointer resting on the line.
        plot::PlotZoomPanArea* area = linePlot.zoomPanArea();
        // A zoom of 3 in x and 2 in y about (430, 200), near the NaN gap.
        area->updateZoom(QPointF(430, 200), {3.0, 2.0});
        QMouseEvent hover(QEvent::MouseMove, QPointF(400, 180), area->mapToGlobal(QPointF(400, 180)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // The move is sent after the zoom, so the second image shows the read-out at the zoomed
        // view.
        QApplication::sendEvent(area, &hover);
        QVERIFY(sorvan::testkit::checkImage(linePlot, kSize,
                                            QStringLiteral(SORVAN_PLOT_REFERENCES),
                                            "line_plot_zoomed_" + suffix));
    }
};

QTEST_MAIN(LinePlotRenderTest)
#include "line_plot_render_test.moc"
