// The line painter: the thinned line draws the picture of every segment and every dot (only
// anti-aliased edges differ), and axes without a usable range draw no line at all.

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <QPainter>
#include <QtTest>

#include "array/base/generators.h"
#include "plotting/core/plots/line_geometry.h"
#include "plotting/core/plots/line_plot_state.h"
#include "plotting/widgets/plot_style.h"
#include "plotting/widgets/plots/painter/line_layer.h"
#include "plotting/widgets/plots/painter/line_plot_painter.h"
#include "testing/line_image_difference.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;
namespace testkit = sorvan::testkit;

namespace {

// The image size in pixels; its width and height also go to the pixel mapping and to lineGeometry,
// so the x range 0..10 is spread over 1000 pixel columns.
const QSize kSize(1000, 400);

// Two parallel vectors, kept the same length because makeLine only grows them through its add
// helper.
struct Line
{
    std::vector<double> x, y;
};

// Lines whose pixel columns hold many points: smooth, noisy, steep, reversing, sparse.
Line makeLine(const QString& kind)
{
    // A fixed seed gives the same noise on every run, so the whole and the thinned drawings are
    // always of the same line.
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    Line l;
    const auto add = [&](double x, double y) {
        l.x.push_back(x);
        l.y.push_back(y);
    };
    if (kind == "sine") {
        // 300000 points over 1000 columns is 300 points per pixel column.
        for (int k = 0; k < 300000; ++k) {
            const double t = k / 299999.0 * 10.0;
            add(t, std::sin(t * 2.0));
        }
    } else if (kind == "noise") {
        // 200000 points is 200 per column, with noise of standard deviation 0.15 around a
        // half-height sine.
        for (int k = 0; k < 200000; ++k) {
            const double t = k / 199999.0 * 10.0;
            add(t, 0.5 * std::sin(t) + 0.15 * noise(random));
        }
    } else if (kind == "steep") {
        // 40 points per column jumping over most of the height: columns with gaps between dots.
        for (int k = 0; k < 40000; ++k) {
            // Even and odd points take opposite signs, so neighbouring points jump between +0.8
            // and -0.8 times the cosine.
            const double t = k / 39999.0 * 10.0;
            add(t, (k % 2 == 0 ? 0.8 : -0.8) * std::cos(t * 3.0));
        }
    } else if (kind == "loops") {
        // x not ordered: a curve going back and forth.
        for (int k = 0; k < 100000; ++k) {
            // The angle runs to about 12π; x = 5 ± 4.5 stays within 0.5..9.5, inside the mapped
            // range 0..10.
            const double a = k / 99999.0 * 12.0 * 3.14159265;
            add(5.0 + 4.5 * std::sin(a * 1.01), 0.9 * std::sin(a * 3.0));
        }
    } else {
        // The sparse kind, also taken for any unknown name: 60 points, about one every 17 pixels.
        for (int k = 0; k < 60; ++k) {
            const double t = k / 59.0 * 10.0;
            add(t, std::sin(t) + 0.1 * noise(random));
        }
    }
    // A gap in the middle.
    const std::size_t gap = l.y.size() / 2;
    // Index size/2 (30 for the sparse line) always exists, since every kind has at least 60
    // points; NaN in y splits the line there.
    l.y[gap] = std::nan("");
    return l;
}

QImage render(const Line& line, bool decimate)
{
    // x 0..10 and y -1..2 are mapped onto the whole image; every made-up line stays within -1..1
    // in y.
    const plot::PixelMapping m =
        plot::PixelMapping::of(0, 10, -1, 2, kSize.width(), kSize.height(), 1, 1, 0, 0);
    plot::LineGeometryOptions options;
    // false keeps every point; true thins them, and the test compares the two pictures.
    options.decimate = decimate;
    const plot::LineGeometry g =
        plot::lineGeometry(line.x, line.y, m, kSize.width(), kSize.height(), options);
    plot::LineLayer layer;
    QImage out(kSize, QImage::Format_RGB32);
    // The same background colour is given to compareLineImages, so it can tell background pixels
    // from line pixels.
    out.fill(QColor(0x1c, 0x1b, 0x1f));
    QPainter p(&out);
    p.drawImage(0, 0, layer.render(g, kSize, 1.0, plot::plotLineColour(), 1.0, 3.0));
    return out;
}

// How the thinned drawing differs from the whole one.
testkit::LineImageDifference compare(const QImage& a, const QImage& b)
{
    // Background and line colour let the comparison sort each pixel as line or background.
    return testkit::compareLineImages(a, b, qRgb(0x1c, 0x1b, 0x1f), plot::plotLineColour().rgb());
}

}  // namespace

class LinePainterTest : public QObject
{
    Q_OBJECT

private slots:
    void thinnedLineLooksTheSame_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"sine", "noise", "steep", "loops", "sparse"}) {
            QTest::newRow(kind) << QString(kind);
        }
    }

    void thinnedLineLooksTheSame()
    {
        QFETCH(QString, kind);
        const Line line = makeLine(kind);
        // The same line is drawn whole and then thinned.
        const testkit::LineImageDifference d = compare(render(line, false), render(line, true));
        // Only anti-aliased edges and dots moved by less than a pixel may differ.
        QVERIFY2(d.share < 0.015,
                 qPrintable(QString("%1 % of the pixels differ").arg(d.share * 100)));
        // Under 0.2 % of the pixels may be line in one drawing and background in the other.
        QVERIFY2(d.drawnVersusLeft < 0.002,
                 qPrintable(
                     QString("%1 % drawn in one, left in the other").arg(d.drawnVersusLeft * 100)));
        // With 60 points there is little to thin, so for the sparse line the largest difference
        // the comparison reports must be zero.
        if (kind == "sparse") {
            QCOMPARE(d.largest, 0);
        }
    }

    void degenerateAxesDrawNoLine_data()
    {
        QTest::addColumn<std::vector<double>>("x");
        QTest::addColumn<std::vector<double>>("y");
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("no finite x")
            << std::vector<double>{nan, nan, nan} << std::vector<double>{0, 1, 2};
        // Infinities are passed over as NaN is: no finite y is no range.
        QTest::newRow("no finite y")
            << std::vector<double>{0, 1, 2} << std::vector<double>{inf, nan, -inf};
        // The span, 1.7e308 minus -1.7e308, is 3.4e308, beyond the largest double, so the range
        // overflows to infinity.
        QTest::newRow("huge range")
            << std::vector<double>{-1.7e308, 0, 1.7e308} << std::vector<double>{0, 1, 2};
    }

    void degenerateAxesDrawNoLine()
    {
        QFETCH(std::vector<double>, x);
        QFETCH(std::vector<double>, y);
        plot::LinePlotState state;
        const auto array = [](const std::vector<double>& v) {
            // A 1-D array of v.size() zeros, overwritten with v from offset 0.
            nd::ndarray a = nd::zeros({static_cast<std::int64_t>(v.size())});
            a.flat().write(0, v);
            return a;
        };
        // updatePlot must still accept these data, since the painting below reads the lineData and
        // transform it sets.
        QVERIFY(
            state.updatePlot(plot::PlotData({array(x), array(y)}, {"Time", "Signal"}, {"s", "V"})));
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        plot::PlotTextStyles styles;
        styles.text = Qt::white;
        plot::LineLayer layer;
        QPainter painter(&image);
        plot::paintLinePlot(painter, image.size(), 1.0, *state.lineData, *state.transform, styles,
                            layer);
        painter.end();
        // blue counts pixels whose blue exceeds red by more than 40 (line pixels); frame counts
        // pixels with red above 100 (the white frame and text); the black background counts in
        // neither.
        int blue = 0;
        int frame = 0;
        for (int row = 0; row < image.height(); ++row) {
            for (int column = 0; column < image.width(); ++column) {
                const QRgb p = image.pixel(column, row);
                blue += qBlue(p) > qRed(p) + 40 ? 1 : 0;
                frame += qRed(p) > 100 ? 1 : 0;
            }
        }
        // No line pixel at all may be drawn.
        QCOMPARE(blue, 0);
        // The frame is still there.
        QVERIFY(frame > 2 * (400 + 300) - 8);
    }
};

QTEST_MAIN(LinePainterTest)
#include "line_painter_test.moc"
