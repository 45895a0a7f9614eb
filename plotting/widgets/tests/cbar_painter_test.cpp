// What the colour bar painter draws from its model: gradient stops with hard edges, the
// histogram outline, the end values, and the handle rings on light and dark colours.

#include <cmath>
#include <limits>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QtTest>

#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/widgets/colour_bar/painters/cbar_painter.h"
#include "plotting/widgets/colour_bar/painters/colour_gradient.h"
#include "plotting/widgets/plot_style.h"

namespace plot = sorvan::plot;
using plot::HandleList;

namespace {

plot::CBarData model(std::vector<double> edges)
{
    return plot::CBarData(std::vector<double>(30, 0.0), std::move(edges), QStringLiteral("Current"),
                          QStringLiteral("A"));
}

}  // namespace

class CBarPainterTest : public QObject
{
    Q_OBJECT

private slots:
    void hardEdgesSurviveTheGradient()
    {
        const HandleList handles = {{0.0, 0xFF000000},
                                    {0.5, 0xFFFF0000},
                                    {0.5, 0xFF00FF00},
                                    {0.5, 0xFF0000FF},
                                    {1.0, 0xFFFFFFFF}};
        const QGradientStops stops = plot::gradientStops(handles);
        QCOMPARE(stops.size(), 4);
        QCOMPARE(stops[0], (QGradientStop{0.0, QColor(0, 0, 0)}));
        // Red ends the lower part just below 0.5; blue starts the upper part at it.
        QVERIFY(stops[1].first < 0.5 && stops[1].first > 0.4999);
        QCOMPARE(stops[1].second, QColor(255, 0, 0));
        QCOMPARE(stops[2], (QGradientStop{0.5, QColor(0, 0, 255)}));
        QCOMPARE(stops[3], (QGradientStop{1.0, QColor(255, 255, 255)}));
        // A run at 0 keeps only its last colour.
        const QGradientStops atZero =
            plot::gradientStops({{0.0, 0xFFFF0000}, {0.0, 0xFF00FF00}, {1.0, 0xFF0000FF}});
        QCOMPARE(atZero.size(), 2);
        QCOMPARE(atZero[0], (QGradientStop{0.0, QColor(0, 255, 0)}));
    }

    void histogramOutline()
    {
        // Three bins on a band of 30 px, 15 px wide.
        const std::vector<QPointF> points =
            plot::histogramOutline({0.0, 1.0, std::nan("")}, QSizeF(15, 30));
        const std::vector<QPointF> expected = {{0, 0},   {0, 0},  {0, 10}, {15, 10},
                                               {15, 20}, {0, 20}, {0, 30}, {0, 30}};
        QCOMPARE(points, expected);
        // A 300 px bar: h = 285, 30 bins of 9.5 px; the last covers 275.5 to 285 in the band,
        // y 283 to 292.5 in the box.
        const std::vector<QPointF> bar =
            plot::histogramOutline(std::vector<double>(30, 0.5), QSizeF(15, 285));
        QCOMPARE(bar[bar.size() - 3].y(), 275.5);
        QCOMPARE(bar[bar.size() - 2].y(), 285.0);
    }

    void endValues()
    {
        std::vector<double> edges(31, 0.0);
        edges.front() = 0.000123;
        edges.back() = 4.2e5;
        const auto labels = plot::cBarLabels(model(edges));
        QCOMPARE(labels.size(), std::size_t(2));
        QCOMPARE(labels[0], (std::pair<double, QString>{0.0, "0.000123"}));
        QCOMPARE(labels[1], (std::pair<double, QString>{1.0, "4.20e+5"}));
        QCOMPARE(plot::cBarTitle(model(edges)), QString("Current (A)"));
        // No finite value: no end labels (they would read NaN and the largest negative double).
        edges.front() = std::numeric_limits<double>::quiet_NaN();
        edges.back() = std::numeric_limits<double>::lowest();
        QVERIFY(plot::cBarLabels(model(edges)).empty());
    }

    // A title too long for the band is cut at its end with "…" short of the top end value,
    // which stays as it is drawn alone; one that fits is drawn whole.
    void longTitleKeepsClearOfTheEndValues_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("kept");  // the beginning shown; empty: the whole title shows
        QTest::newRow("short, on a tall bar") << "Current (A)" << 285 << QString();
        QTest::newRow("long, on a tall bar")
            << "Drain current through the second gate of the long device (nA)" << 285
            << "Drain current";
        QTest::newRow("short, on a low bar") << "Current (A)" << 120 << QString();
        QTest::newRow("one long word, on a low bar")
            << "Drain_current_through_the_second_gate (nA)" << 120 << "Drain";
    }
    void longTitleKeepsClearOfTheEndValues()
    {
        QFETCH(QString, title);
        QFETCH(int, band);
        QFETCH(QString, kept);
        QWidget host;
        const plot::CBarTheme theme{plot::plotTextStyles(host), false};
        const std::vector<std::pair<double, QString>> labels = {{0.0, "0.000123"},
                                                                {1.0, "4.20e+5"}};
        // The label column of the box and a margin above and below the band.
        auto draw = [&](const QString& t) {
            QImage image(40, band + 40, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(0, 20);
            plot::drawLabels(painter, QSizeF(30, band), labels, t, theme);
            return image;
        };
        const QImage alone = draw(QString());
        const QImage with = draw(title);
        // Rows of the end values (centred on the band's ends) are the same with the title.
        const int half = int(std::ceil(QFontMetricsF(theme.styles.small).height() / 2));
        for (int end : {20, 20 + band}) {
            for (int y = end - half; y < end + half; ++y) {
                for (int x = 0; x < 40; ++x) {
                    QVERIFY2(
                        with.pixel(x, y) == alone.pixel(x, y),
                        qPrintable(
                            QStringLiteral("title over an end value at %1, %2").arg(x).arg(y)));
                }
            }
        }
        QVERIFY(with != alone);
        // What is drawn: the whole title, or its beginning and "…", the unit cut off.
        const QString shown = plot::cBarTitleLines(title, band, true, theme).join(QLatin1Char(' '));
        if (kept.isEmpty()) {
            QCOMPARE(shown, title);
        } else {
            QVERIFY2(shown.startsWith(kept), qPrintable(shown));
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
            QVERIFY2(!shown.contains(QStringLiteral("(nA)")), qPrintable(shown));
            QVERIFY2(shown.size() < title.size(), qPrintable(shown));
        }
    }

    void handleRings()
    {
        QImage image(15, 300, QImage::Format_ARGB32);
        image.fill(QColor(128, 128, 128));
        {
            QPainter painter(&image);
            // Black at the top, pure yellow at the bottom.
            plot::drawColorHandles(painter, QSizeF(15, 300),
                                   {{0.0, 0xFF000000}, {1.0, 0xFFFFFF00}});
        }
        // On the rings' left edges (x = 0.75 .. 2.25 at their centres' height).
        const QColor top = image.pixelColor(1, 7);
        const QColor bottom = image.pixelColor(1, 292);
        QVERIFY2(top.lightness() > 200, qPrintable(top.name()));
        QVERIFY2(bottom.lightness() < 80, qPrintable(bottom.name()));
    }
};

QTEST_MAIN(CBarPainterTest)
#include "cbar_painter_test.moc"
