// The axis strips: where ticks, labels, titles and offset labels go for the ranges a plot meets,
// and the strips as images in both themes.

#include <cmath>
#include <memory>
#include <vector>

#include <QtTest>

#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "plotting/widgets/plot_style.h"
#include "plotting/widgets/plots/painter/axis_painter.h"
#include "testing/image_check.h"

namespace plot = sorvan::plot;

namespace {

struct Axis
{
    double max, min;
    QString name, unit;
};

QStringList labels(const plot::AxisLayout& layout)
{
    QStringList out;
    for (const auto& t : layout.ticks) {
        out << t.label;
    }
    return out;
}

std::vector<double> positions(const plot::AxisLayout& layout)
{
    std::vector<double> out;
    for (const auto& t : layout.ticks) {
        out.push_back(t.position);
    }
    return out;
}

std::shared_ptr<plot::ViewTransform> view(double scale = 1.0, double translation = 0.0)
{
    auto t = std::make_shared<plot::ViewTransform>();
    t->setScaleX(scale);
    t->setScaleY(scale);
    t->setTranslateX(translation);
    t->setTranslateY(translation);
    return t;
}

}  // namespace

Q_DECLARE_METATYPE(Axis)

class AxisStripTest : public QObject
{
    Q_OBJECT

    QWidget _host;

    plot::PlotTextStyles styles() const { return plot::plotTextStyles(_host); }

private slots:
    void initTestCase() { sorvan::testkit::useFixedRendering(); }

    void horizontal_data()
    {
        QTest::addColumn<Axis>("axis");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("offset");
        QTest::newRow("0..10 s") << Axis{10, 0, "Time", "s"} << 600.0 << 1.0
                                 << QStringList{"0", "2.5", "5", "7.5", "10"} << "Time (s)"
                                 << "";
        QTest::newRow("far from zero") << Axis{12350, 12345, "Bias", "V"} << 480.0 << 1.0
                                       << QStringList{"5", "6", "7", "8", "9", "10"} << "Bias (V)"
                                       << "Offset: +12.34 kV";
        QTest::newRow("millivolts")
            << Axis{5, 2, "Bias", "mV"} << 600.0 << 1.0
            << QStringList{"2", "2.5", "3", "3.5", "4", "4.5", "5"} << "Bias (mV)"
            << "";
        QTest::newRow("constant") << Axis{5, 5, "x", "s"} << 600.0 << 1.0
                                  << QStringList{"4.5", "4.75", "5", "5.25", "5.5"} << "x (s)"
                                  << "";
        QTest::newRow("NaN end") << Axis{std::nan(""), 0, "x", "ms"} << 600.0 << 1.0
                                 << QStringList{} << "x (s)"
                                 << "";
        QTest::newRow("zoomed twice") << Axis{10, 0, "Time", "s"} << 600.0 << 2.0
                                      << QStringList{"0", "1", "2", "3", "4", "5"} << "Time (s)"
                                      << "";
        // Shorter than one tick's room: no ticks rather than a division by a count of 0.
        QTest::newRow("short strip")
            << Axis{10, 0, "Time", "s"} << 100.0 << 1.0 << QStringList{} << "Time (s)"
            << "";
    }

    void horizontal()
    {
        QFETCH(Axis, axis);
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(QStringList, labels);
        QFETCH(QString, title);
        QFETCH(QString, offset);
        auto data = std::make_shared<plot::AxisData>(plot::ValueRange{axis.max, axis.min},
                                                     axis.name, axis.unit);
        const plot::XAxisPainter painter(data, view(scale), styles());
        const plot::AxisLayout l = painter.layout({width, 40});
        QCOMPARE(::labels(l), labels);
        QCOMPARE(l.title, title);
        QCOMPARE(l.offsetLabel, offset);
        // The title is centred on the strip's second line, the offset label right-aligned.
        QCOMPARE(l.titleRect.center().x(), width / 2);
        QCOMPARE(l.titleRect.top(), 20.0);
        if (!offset.isEmpty()) {
            QCOMPARE(l.offsetRect.right(), width);
        }
        // Labels stay inside the strip: centred under their tick unless at an end.
        for (const auto& t : l.ticks) {
            QVERIFY(t.labelRect.left() >= 0);
            QVERIFY(t.labelRect.right() <= width + 1e-6);
            QCOMPARE(t.labelRect.top(), 3.0);
            if (t.position > t.labelRect.width() && t.position < width - t.labelRect.width()) {
                QCOMPARE(t.labelRect.center().x(), t.position);
            }
        }
    }

    void horizontalPositions()
    {
        auto data = std::make_shared<plot::AxisData>(plot::ValueRange{10, 0}, "Time", "s");
        const plot::AxisLayout l = plot::XAxisPainter(data, view(), styles()).layout({600, 40});
        QCOMPARE(positions(l), (std::vector<double>{0, 150, 300, 450, 600}));
        // The end labels are pushed inside.
        QCOMPARE(l.ticks.front().labelRect.left(), 0.0);
        QCOMPARE(l.ticks.back().labelRect.right(), 600.0);
        // Panned by a fifth of the width: the range moves by a fifth of its span.
        const plot::AxisLayout panned =
            plot::XAxisPainter(data, view(1.0, -120.0), styles()).layout({600, 40});
        QCOMPARE(panned.ticks.front().label, QString("2.5"));
        QCOMPARE(panned.ticks.front().position, 30.0);
    }

    void vertical()
    {
        auto data = std::make_shared<plot::AxisData>(plot::ValueRange{10, 0}, "Signal", "V");
        const plot::AxisLayout l = plot::YAxisPainter(data, view(), styles()).layout({70, 600});
        // Values grow upwards.
        QCOMPARE(positions(l), (std::vector<double>{600, 450, 300, 150, 0}));
        QCOMPARE(labels(l), (QStringList{"0", "2.5", "5", "7.5", "10"}));
        for (const auto& t : l.ticks) {
            QCOMPARE(t.labelRect.right(), 60.0);
        }
        // The end labels are pushed inside, the others centred on their tick.
        QCOMPARE(l.ticks.front().labelRect.bottom(), 600.0);
        QCOMPARE(l.ticks.back().labelRect.top(), 0.0);
        QCOMPARE(l.ticks[2].labelRect.center().y(), 300.0);
        // The title runs upwards centred along the strip (x = -strip y once turned).
        QCOMPARE(l.title, QString("Signal (V)"));
        QCOMPARE(l.titleRect.center().x(), -300.0);
        QCOMPARE(l.titleRect.top(), 0.0);

        auto shortAxis = std::make_shared<plot::AxisData>(plot::ValueRange{10, 0}, "Signal", "V");
        QVERIFY(plot::YAxisPainter(shortAxis, view(), styles()).layout({70, 119}).ticks.empty());
    }

    // A clock far from zero (ns since 1970, 0.2 s of it): the tick algorithm's tolerance, a
    // billionth of the largest value, reaches well past the visible end. Only ticks inside the
    // strip are drawn, each label inside it, and no two labels overlap; also zoomed out and in.
    void farFromZeroTicksStayInside_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("scale");
        QTest::newRow("y") << true << 1.0;
        QTest::newRow("y, zoomed out") << true << 0.4;
        QTest::newRow("y, zoomed in") << true << 3.0;
        QTest::newRow("x") << false << 1.0;
        QTest::newRow("x, zoomed out") << false << 0.4;
        QTest::newRow("x, zoomed in") << false << 3.0;
    }

    void farFromZeroTicksStayInside()
    {
        QFETCH(bool, vertical);
        QFETCH(double, scale);
        auto data = std::make_shared<plot::AxisData>(
            plot::ValueRange{1700000000199000000.0, 1700000000000000000.0}, "Clock ticks", "ns");
        const double length = vertical ? 480 : 600;
        const plot::AxisLayout l =
            vertical ? plot::YAxisPainter(data, view(scale), styles()).layout({70, length})
                     : plot::XAxisPainter(data, view(scale), styles()).layout({length, 40});
        QCOMPARE(l.offsetLabel, QString("Offset: +1.7 Gs"));
        std::vector<QRectF> placed;
        for (const auto& t : l.ticks) {
            QVERIFY2(t.position >= -0.5 && t.position <= length + 0.5,
                     qPrintable(QString::number(t.position)));
            if (t.label.isEmpty()) {
                continue;
            }
            const QRectF strip = vertical ? QRectF(0, 0, 70, length) : QRectF(0, 0, length, 40);
            QVERIFY(strip.contains(t.labelRect));
            for (const QRectF& other : placed) {
                QVERIFY2(!other.intersects(t.labelRect), qPrintable(t.label));
            }
            placed.push_back(t.labelRect);
        }
        QVERIFY(placed.size() >= 2);
    }

    // On a short strip the title moves (and at last shortens) rather than run into the offset
    // label; with room for both it stays centred.
    void titleClearOfOffset_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("length");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("x, room") << false << 900.0 << true << false;
        QTest::newRow("x, moved") << false << 320.0 << false << false;
        QTest::newRow("x, shortened") << false << 200.0 << false << true;
        QTest::newRow("y, room") << true << 900.0 << true << false;
        QTest::newRow("y, moved") << true << 320.0 << false << false;
        QTest::newRow("y, shortened") << true << 200.0 << false << true;
    }

    void titleClearOfOffset()
    {
        QFETCH(bool, vertical);
        QFETCH(double, length);
        QFETCH(bool, centred);
        QFETCH(bool, shortened);
        auto data = std::make_shared<plot::AxisData>(plot::ValueRange{4294967390.0, 4294967290.0},
                                                     "Trigger counter", "");
        const plot::AxisLayout l =
            vertical ? plot::YAxisPainter(data, view(), styles()).layout({70, length})
                     : plot::XAxisPainter(data, view(), styles()).layout({length, 40});
        QVERIFY(!l.offsetLabel.isEmpty());
        QVERIFY(l.titleRect.right() <= l.offsetRect.left());
        QVERIFY(l.titleRect.left() >= (vertical ? -length : 0.0));
        QCOMPARE(qFuzzyCompare(l.titleRect.center().x(), vertical ? -length / 2 : length / 2),
                 centred);
        QCOMPARE(l.title != QString("Trigger counter ()"), shortened);
    }

    // A title longer than its strip is shortened to the strip, never cut at its ends.
    void titleInsideNarrowStrip()
    {
        auto data = std::make_shared<plot::AxisData>(plot::ValueRange{10, 0}, "Frequency", "Hz");
        const plot::AxisLayout x = plot::XAxisPainter(data, view(), styles()).layout({60, 40});
        QVERIFY(x.titleRect.left() >= 0 && x.titleRect.right() <= 60);
        QVERIFY(x.title != QString("Frequency (Hz)"));
        const plot::AxisLayout y = plot::YAxisPainter(data, view(), styles()).layout({70, 60});
        QVERIFY(y.titleRect.left() >= -60 && y.titleRect.right() <= 0);
    }

    void image_data() { sorvan::testkit::addThemeRows(); }

    void image()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        sorvan::app::applyTheme(theme);
        const QString suffix = sorvan::testkit::themeName(dark);
        auto transform = view();
        auto time = std::make_shared<plot::AxisData>(plot::ValueRange{10, 0}, "Time", "s");
        std::unique_ptr<plot::AxisStrip> x(plot::xAxis(time, transform));
        QVERIFY(sorvan::testkit::checkImage(*x, {600, 40}, QStringLiteral(SORVAN_PLOT_REFERENCES),
                                            "x_axis_strip_" + suffix));
        auto bias = std::make_shared<plot::AxisData>(plot::ValueRange{12350, 12345}, "Bias", "V");
        std::unique_ptr<plot::AxisStrip> y(plot::yAxis(bias, transform));
        QVERIFY(sorvan::testkit::checkImage(*y, {70, 480}, QStringLiteral(SORVAN_PLOT_REFERENCES),
                                            "y_axis_strip_offset_" + suffix));
        // A clock far from zero: only the ticks inside the strip, none piled up at its top.
        auto clock = std::make_shared<plot::AxisData>(
            plot::ValueRange{1700000000199000000.0, 1700000000000000000.0}, "Clock ticks", "ns");
        std::unique_ptr<plot::AxisStrip> far(plot::yAxis(clock, transform));
        QVERIFY(sorvan::testkit::checkImage(*far, {70, 480},
                                            QStringLiteral(SORVAN_PLOT_REFERENCES),
                                            "y_axis_strip_far_offset_" + suffix));
    }
};

QTEST_MAIN(AxisStripTest)
#include "axis_strip_test.moc"
