// The colour-mesh plot fed plot data as the graph feeds it: pixels against the axes (descending
// coordinates included), settings shared with the graph's store, new data keeping the user's
// colour handles and limits while the bar follows the data, and zoom that only repaints.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include <QLabel>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include "array/base/generators.h"
#include "plotting/core/colour_bar/cbar_geometry.h"
#include "plotting/core/plots/image_data.h"
#include "plotting/core/utility/large_buffer.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/widgets/colour_bar/color_bar_widget.h"
#include "plotting/widgets/plots/color_map.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/pcolor.h"
#include "testing/large_buffer_limit.h"
#include "testing/pool_hold.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;
using plot::HandleList;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QSize kPlotSize(600, 400);
const HandleList kGrey = {{0.0, 0xFF000000}, {1.0, 0xFFFFFFFF}};

nd::ndarray array(const std::vector<double>& values, std::vector<std::int64_t> shape)
{
    nd::ndarray a = nd::zeros(shape);
    a.flat().write(0, values);
    return a;
}

// Two rows (y) of three columns (x): [[0, 1, 2], [3, 4, NaN]], normalised 0, .25, .5 / .75, 1.
plot::PlotData mesh(std::vector<double> x = {0.0, 1.0, 2.0}, std::vector<double> y = {10.0, 20.0},
                    std::vector<double> values = {0.0, 1.0, 2.0, 3.0, 4.0, kNaN})
{
    const auto n = static_cast<std::int64_t>(y.size());
    const auto m = static_cast<std::int64_t>(x.size());
    return plot::PlotData({array(x, {m}), array(y, {n}), array(values, {n, m})},
                          {"Time", "Voltage", "Current"}, {"s", "V", "A"});
}

// A mesh told apart by the name of its values.
plot::PlotData named(const QString& name)
{
    plot::PlotData data = mesh();
    data.names[2] = name;
    return data;
}

struct Fixture
{
    plot::ResultStream<plot::PlotData> stream;
    plot::SharedPlotSettings settings;
    std::unique_ptr<plot::PColor> pcolor;

    explicit Fixture(HandleList handles = kGrey)
    {
        plot::Settings2D s = plot::returnSettings2DDefault();
        s.handles = std::move(handles);
        settings = std::make_shared<plot::PlotSettings>(s);
        pcolor = std::make_unique<plot::PColor>(stream, settings, kPlotSize);
        pcolor->setAttribute(Qt::WA_DontShowOnScreen);
        pcolor->show();
    }

    // Feeds plot data and waits for their first image on screen (an image shown after they
    // were: re-colours of the data before may still arrive until then).
    bool feed(const plot::PlotData& data)
    {
        int shown = 0;
        int shownBefore = -1;
        const auto a = QObject::connect(pcolor.get(), &plot::PColor::imageShown, [&] { ++shown; });
        const auto b = QObject::connect(pcolor.get(), &plot::PColor::plotUpdated,
                                        [&] { shownBefore = shown; });
        stream.add(data);
        const bool ok =
            QTest::qWaitFor([&] { return shownBefore >= 0 && shown > shownBefore; }, 60000);
        QObject::disconnect(a);
        QObject::disconnect(b);
        return ok;
    }

    plot::CBarData& model() const { return *pcolor->state().cBarData; }
    plot::ImageData& image() const { return *pcolor->state().imageData; }
    plot::PlotZoomPanArea* area() const { return pcolor->zoomPanArea(); }

    // The image area as drawn, and the colour at the centre of value cell (row from the top,
    // column from the left) of a rows x columns grid under the identity view.
    QImage drawn() const { return pcolor->colorMap()->grab().toImage(); }
    QRgb cell(const QImage& drawn, int row, int column, int rows, int columns) const
    {
        const double w = drawn.width(), h = drawn.height();
        return drawn.pixel(int((column + 0.5) * w / columns), int((row + 0.5) * h / rows));
    }
};

void wheel(QWidget* widget, QPointF at, QPoint angleDelta)
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton,
          Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

class PColorTest : public QObject
{
    Q_OBJECT

private slots:
    void loadingUntilTheFirstImageThenTheLayout()
    {
        Fixture f;
        QVERIFY(f.pcolor->isLoading());
        const auto labels = f.pcolor->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->text() == "processing graph ..." && l->isVisible();
        }));
        QVERIFY(f.feed(mesh()));
        QVERIFY(!f.pcolor->isLoading());
        QVERIFY(f.pcolor->hasImage());
        // The bar is H - 60 high, 10 px right of the image area.
        plot::ColorBarWidget* bar = f.pcolor->colorBar();
        QCOMPARE(bar->barSize(), QSize(70, kPlotSize.height() - 60));
        QCOMPARE(bar->height(), kPlotSize.height() - 60);
        const QPoint barLeft = bar->mapTo(f.pcolor.get(), QPoint(0, 0));
        const QPoint areaRight = f.area()->mapTo(f.pcolor.get(), QPoint(f.area()->width(), 0));
        QCOMPARE(barLeft.x() - areaRight.x(), 10);
        // The bar follows the plot's height.
        f.pcolor->resize(600, 500);
        QTRY_COMPARE(bar->barSize(), QSize(70, 440));
    }

    // The direction comes from the finite coordinates: a sweep still being recorded (NaN at its
    // end), one whose first point is missing, and a gap in the middle run as their values do.
    void pixelsRunAgainstTheAxes_data()
    {
        using Values = std::vector<double>;
        QTest::addColumn<Values>("x");
        QTest::addColumn<Values>("y");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QList<QRgb>>("rows");  // top row first
        const QRgb black = 0xFF000000, g0 = 0xFF000000, g63 = 0xFF3F3F3F, g127 = 0xFF7F7F7F,
                   g191 = 0xFFBFBFBF, g255 = 0xFFFFFFFF;
        const Values mesh = {0.0, 1.0, 2.0, 3.0, 4.0, kNaN};
        const QList<QRgb> ascending{g191, g255, black, g0, g63, g127};
        const QList<QRgb> xDescending{black, g255, g191, g127, g63, g0};
        const QList<QRgb> yDescending{g0, g63, g127, g191, g255, black};
        QTest::newRow("ascending") << Values{0, 1, 2} << Values{10, 20} << mesh << ascending;
        QTest::newRow("x descending") << Values{2, 1, 0} << Values{10, 20} << mesh << xDescending;
        QTest::newRow("y descending") << Values{0, 1, 2} << Values{20, 10} << mesh << yDescending;
        QTest::newRow("x descending, NaN at the end")
            << Values{2, 1, kNaN} << Values{10, 20} << mesh << xDescending;
        QTest::newRow("x descending, NaN at the start")
            << Values{kNaN, 1, 0} << Values{10, 20} << mesh << xDescending;
        QTest::newRow("x descending, NaN in the middle")
            << Values{2, kNaN, 0} << Values{10, 20} << mesh << xDescending;
        QTest::newRow("x ascending, NaN at the end")
            << Values{0, 1, kNaN} << Values{10, 20} << mesh << ascending;
        QTest::newRow("x ascending, NaN at the start")
            << Values{kNaN, 1, 2} << Values{10, 20} << mesh << ascending;
        QTest::newRow("x all NaN")
            << Values{kNaN, kNaN, kNaN} << Values{10, 20} << mesh << ascending;
        // One column, three rows of 0, 1 and 2: y = 30 (the value 0) belongs at the top.
        QTest::newRow("y descending, NaN at the end")
            << Values{5} << Values{30, 20, kNaN} << Values{0, 1, 2} << QList<QRgb>{g0, g127, g255};
        QTest::newRow("y ascending, NaN at the end")
            << Values{5} << Values{20, 30, kNaN} << Values{0, 1, 2} << QList<QRgb>{g255, g127, g0};
    }

    void pixelsRunAgainstTheAxes()
    {
        using Values = std::vector<double>;
        QFETCH(Values, x);
        QFETCH(Values, y);
        QFETCH(Values, values);
        QFETCH(QList<QRgb>, rows);
        Fixture f;
        QVERIFY(f.feed(mesh(x, y, values)));
        const int n = static_cast<int>(y.size());
        const int m = static_cast<int>(x.size());
        const QImage drawn = f.drawn();
        QList<QRgb> actual;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < m; ++c) {
                actual << f.cell(drawn, r, c, n, m);
            }
        }
        QCOMPARE(actual, rows);
    }

    // Infinities among the values (as log10 of a zero gives): +inf is drawn in the colour of the
    // top of the range and -inf of its bottom, NaN black, the rest over the finite values'
    // range; the bar, its end values and histogram, is drawn as for the same data with NaN in
    // place of the infinities.
    void infinitiesTakeTheEndsOfTheRange_data()
    {
        using Values = std::vector<double>;
        QTest::addColumn<Values>("values");
        QTest::addColumn<QList<QRgb>>("rows");  // top row first
        const double inf = std::numeric_limits<double>::infinity();
        const QRgb black = 0xFF000000, g0 = 0xFF000000, g85 = 0xFF555555, g127 = 0xFF7F7F7F,
                   g169 = 0xFFA9A9A9, g255 = 0xFFFFFFFF;
        QTest::newRow("+inf") << Values{0, 1, 2, 3, 4, inf}
                              << QList<QRgb>{0xFFBFBFBF, g255, g255, g0, 0xFF3F3F3F, g127};
        QTest::newRow("-inf") << Values{-inf, 1, 2, 3, 4, kNaN}
                              << QList<QRgb>{g169, g255, black, g0, g0, g85};
        QTest::newRow("both, NaN")
            << Values{inf, 1, kNaN, 3, -inf, 4} << QList<QRgb>{g169, g0, g255, g255, g0, black};
        QTest::newRow("all infinite") << Values{inf, -inf, kNaN, -inf, inf, inf}
                                      << QList<QRgb>{g0, g255, g255, g255, g0, black};
    }

    void infinitiesTakeTheEndsOfTheRange()
    {
        using Values = std::vector<double>;
        QFETCH(Values, values);
        QFETCH(QList<QRgb>, rows);
        Fixture f;
        QVERIFY(f.feed(mesh({0.0, 1.0, 2.0}, {10.0, 20.0}, values)));
        const QImage drawn = f.drawn();
        QList<QRgb> actual;
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) {
                actual << f.cell(drawn, r, c, 2, 3);
            }
        }
        QCOMPARE(actual, rows);

        Values finite = values;
        for (double& v : finite) {
            v = std::isfinite(v) ? v : kNaN;
        }
        Fixture without;
        QVERIFY(without.feed(mesh({0.0, 1.0, 2.0}, {10.0, 20.0}, finite)));
        QCOMPARE(f.model().histCounts(), without.model().histCounts());
        const bool anyFinite =
            std::any_of(finite.begin(), finite.end(), [](double v) { return !std::isnan(v); });
        QCOMPARE(f.model().hasFiniteRange(), anyFinite);
        QCOMPARE(f.pcolor->colorBar()->grab().toImage(),
                 without.pcolor->colorBar()->grab().toImage());
    }

    // A downward sweep still being recorded: the value under the pointer is the one whose
    // coordinate the read-out shows, at every column.
    void readOutAgreesWithThePixel()
    {
        Fixture f;
        // x = 3, 2, 1 and a NaN tail; the top row holds 4, 5, 6 and 7 (normalised over 0..7).
        QVERIFY(f.feed(
            mesh({3.0, 2.0, 1.0, kNaN}, {10.0, 20.0}, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0})));
        const QImage drawn = f.drawn();
        const std::vector<double> x = {3.0, 2.0, 1.0};
        for (int c = 0; c < 4; ++c) {
            const QPointF at((c + 0.5) * f.area()->width() / 4.0, f.area()->height() / 4.0);
            send(f.area(), QEvent::MouseMove, at);
            const double shown = f.area()->cursorValue().x();
            // The coordinate nearest to the read-out, and the top-row value at it.
            std::size_t k = 0;
            for (std::size_t i = 1; i < x.size(); ++i) {
                if (std::abs(x[i] - shown) < std::abs(x[k] - shown)) {
                    k = i;
                }
            }
            if (std::abs(x[k] - shown) > 0.5) {
                // Past the recorded points: the NaN column's cell.
                continue;
            }
            const int expected = static_cast<int>(255.0 * (4.0 + static_cast<double>(k)) / 7.0);
            const int grey = qRed(f.cell(drawn, 0, c, 2, 4));
            QVERIFY2(std::abs(grey - expected) <= 1,
                     qPrintable(QString("column %1 reads x = %2, shows %3 for %4")
                                    .arg(c)
                                    .arg(shown)
                                    .arg(grey)
                                    .arg(expected)));
        }
    }

    void settingsAreSharedWithTheStore()
    {
        Fixture f({{0.6, 0xFF405060}, {0.2, 0xFF102030}});
        QVERIFY(f.feed(mesh()));
        plot::Settings2D& stored = f.settings->settings2D();
        // The bar's list is the stored list.
        f.model().add(0.9);
        QCOMPARE(stored.handles.size(), std::size_t(3));
        f.model().limitUpdate(1, 0.3);
        const plot::PlotSettings live = f.pcolor->getSettings();
        const plot::Settings2D& s = live.settings2D();
        QCOMPARE(s.imageTransfrom.get(), stored.imageTransfrom.get());
        QCOMPARE(s.handles.front(), (plot::ColourHandle{0.0, 0xFF102030}));
        QCOMPARE(s.handles[1], (plot::ColourHandle{0.2, 0xFF102030}));
        QCOMPARE(s.handles.back().position, 1.0);
        QCOMPARE(s.limits, (plot::ColourLimits{0.0, 0.3}));
        // Zoom reaches the stored settings too (towards the user: out).
        wheel(f.area(), QPointF(100, 100), QPoint(0, -120));
        QCOMPARE(stored.imageTransfrom->scaleX(), 0.8);
    }

    // Another slice: the user's handles and limits stay, the bar describes the new data, and the
    // image is built anew over the new values.
    void newDataKeepTheColoursAndRenewTheBar()
    {
        Fixture f;
        QVERIFY(f.feed(mesh()));
        plot::CBarData* model = &f.model();
        model->limitUpdate(0, 0.1);
        model->add(0.5);
        const HandleList handles = model->handles();
        QCOMPARE(model->zMin(), 0.0);
        QCOMPARE(model->zMax(), 4.0);
        QVERIFY(f.feed(mesh({0.0, 1.0, 2.0}, {10.0, 20.0}, {-50, -40, -30, -20, -10, 0})));
        QCOMPARE(&f.model(), model);
        QCOMPARE(model->handles(), handles);
        QCOMPARE(model->limits(), (plot::ColourLimits{0.1, 1.0}));
        QCOMPARE(model->zMin(), -50.0);
        QCOMPARE(model->zMax(), 0.0);
        QCOMPARE(f.image().imagesBuilt(), 1);
        // The same plot data again change nothing.
        const plot::PlotData same = f.pcolor->state().plotData;
        f.pcolor->updatePlot(same);
        QCOMPARE(&f.image(), f.pcolor->state().imageData.get());
    }

    void zoomAndPanOnlyRepaint()
    {
        Fixture f;
        QVERIFY(f.feed(mesh()));
        const qint64 key = f.pcolor->colorMap()->image().cacheKey();
        const QRgb before = f.cell(f.drawn(), 0, 0, 2, 3);
        wheel(f.area(), QPointF(0, 0), QPoint(0, 120));  // zoom in about the top-left corner
        send(f.area(), QEvent::MouseMove, QPointF(50, 50));
        QCoreApplication::processEvents();
        QCOMPARE(f.image().imagesBuilt(), 1);
        QCOMPARE(f.pcolor->colorMap()->image().cacheKey(), key);
        // Scaled by 1 / 0.8 about the corner: the top-left cell still shows there.
        QCOMPARE(f.cell(f.drawn(), 0, 0, 2, 3), before);
        QCOMPARE(f.settings->settings2D().imageTransfrom->scaleX(), 1.25);
    }

    void aHandleDragRecoloursTheImage()
    {
        Fixture f;
        QVERIFY(f.feed(mesh()));
        plot::ColorBarWidget* bar = f.pcolor->colorBar();
        const double band = plot::cbar::bandLength(bar->height());
        // The white handle at the bottom dragged to the middle: 0.75 and up turn white.
        const QPointF from(27, 7.5 + band), to(27, 7.5 + 0.5 * band);
        send(bar, QEvent::MouseMove, from);
        send(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(bar, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(bar, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QTRY_COMPARE(f.image().imagesBuilt(), 2);
        QTRY_COMPARE(f.cell(f.drawn(), 0, 0, 2, 3), QRgb(0xFFFFFFFF));
    }

    // What new data need before they are shown (the histogram, the codes of the values, the
    // image) is made on the plot workers: while all of them are held, the plot keeps its
    // face (here the loading one). A re-colour leaves the picture as it was until its image.
    void newDataAndColoursArePreparedOffTheWindowsThread()
    {
        Fixture f;
        {
            sorvan::testkit::PoolHold hold(plot::plotWorkers());
            QVERIFY(hold.holdsAll());
            QSignalSpy updated(f.pcolor.get(), &plot::PColor::plotUpdated);
            f.pcolor->updatePlot(mesh());
            QVERIFY(sorvan::testkit::drainPostedEvents());
            QVERIFY(f.pcolor->isLoading());
            QCOMPARE(updated.count(), 0);
            QVERIFY(f.pcolor->state().imageData == nullptr);
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.pcolor->hasImage(), 60000);
        QVERIFY(!f.pcolor->isLoading());

        const QImage before = f.drawn();
        sorvan::testkit::PoolHold hold(plot::plotWorkers());
        QVERIFY(hold.holdsAll());
        f.model().limitUpdate(1, 0.5);
        QVERIFY(sorvan::testkit::drainPostedEvents());
        QCOMPARE(f.image().imagesBuilt(), 1);
        QCOMPARE(f.drawn(), before);
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(f.image().imagesBuilt(), 2, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(f.drawn() != before, 60000);
    }

    // Of data asked for one after the other while the workers are held, the first (already
    // under way) and the newest are shown, in that order, and those between never; data asked
    // for while the data shown are asked for again are prepared but not shown.
    void theNewestDataWin()
    {
        Fixture f;
        QVERIFY(f.feed(named("first")));
        QStringList shown;
        connect(f.pcolor.get(), &plot::PColor::plotUpdated,
                [&] { shown << f.pcolor->state().plotData.names[2]; });
        {
            sorvan::testkit::PoolHold hold(plot::plotWorkers());
            QVERIFY(hold.holdsAll());
            for (const char* name : {"A", "B", "C"}) {
                f.pcolor->updatePlot(named(name));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 60000);
        QCOMPARE(shown, (QStringList{"A", "C"}));

        const plot::PlotData current = f.pcolor->state().plotData;
        sorvan::testkit::PoolHold hold(plot::plotWorkers());
        QVERIFY(hold.holdsAll());
        f.pcolor->updatePlot(named("D"));
        f.pcolor->updatePlot(current);
        QVERIFY(hold.releaseAndWait());
        QVERIFY(sorvan::testkit::drainPostedEvents());
        QCOMPARE(shown, (QStringList{"A", "C"}));
        QVERIFY(plot::samePlotData(f.pcolor->state().plotData, current));
        QVERIFY(!f.pcolor->isLoading() && f.pcolor->errorText().isEmpty());
    }

    // A plot that goes while its data are prepared and its image coloured drops them.
    void aPlotGoneWhileItsWorkRunsDropsIt()
    {
        for (bool withImage : {false, true}) {
            auto f = std::make_unique<Fixture>();
            if (withImage) {
                QVERIFY(f->feed(mesh()));
            }
            sorvan::testkit::PoolHold hold(plot::plotWorkers());
            QVERIFY(hold.holdsAll());
            if (withImage) {
                f->model().limitUpdate(1, 0.5);
            } else {
                f->pcolor->updatePlot(mesh());
            }
            f.reset();
            QVERIFY(hold.releaseAndWait());
            QVERIFY(sorvan::testkit::drainPostedEvents());
        }
    }

    // A lack of memory is said in plain words, not as the name of the exception.
    void aLackOfMemoryIsSaidPlainly()
    {
        Fixture f;
        std::vector<double> values(64 * 64);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<double>(i % 97);
        }
        std::vector<double> x(64), y(64);
        std::iota(x.begin(), x.end(), 0.0);
        std::iota(y.begin(), y.end(), 0.0);
        const sorvan::testkit::LargeBufferLimit limit(4096);  // the codes alone take 16 KiB
        f.stream.add(mesh(x, y, values));
        QTRY_VERIFY_WITH_TIMEOUT(!f.pcolor->errorText().isEmpty(), 60000);
        QCOMPARE(f.pcolor->errorText(), QString("There is not enough memory to show these data."));
    }

    void failuresAreShown()
    {
        Fixture f;
        f.stream.addError("No Axis to Plot, this should not happen.");
        QTRY_COMPARE(f.pcolor->errorText(), QString("No Axis to Plot, this should not happen."));
        f.pcolor->updatePlot(plot::PlotData({array({1, 2}, {2})}, {"Time"}, {"s"}));
        QVERIFY(!f.pcolor->errorText().isEmpty());
        QVERIFY(f.feed(mesh()));
        QVERIFY(f.pcolor->errorText().isEmpty());
    }
};

QTEST_MAIN(PColorTest)
#include "pcolor_test.moc"
