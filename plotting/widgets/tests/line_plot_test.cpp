// The line plot driven like a user drives it: wheel, right and left drags, hover, the plot menu;
// and, where the program's palettes are at hand, the whole plot as images in both themes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QtTest>

#include "array/base/generators.h"
#include "plotting/core/utility/large_buffer.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/stream_mgr.h"
#include "plotting/widgets/plots/cursor_tracker.h"
#include "plotting/widgets/plots/gestures/plot_zoom_pan_area.h"
#include "plotting/widgets/plots/line_plot.h"
#include "plotting/widgets/plots/painter/axis_painter.h"
#include "plotting/widgets/plots/painter/line_plot_painter.h"
#include "testing/image_check.h"
#include "testing/large_buffer_limit.h"
#include "testing/pool_hold.h"

#ifdef SORVAN_PLOT_REFERENCES
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#endif

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;

namespace {

// The whole plot; its drawing area is 730 x 400 px.
const QSize kPlotSize(800, 440);
const QSize kAreaSize(730, 400);

nd::ndarray line(const std::vector<double>& values)
{
    nd::ndarray a = nd::zeros({static_cast<std::int64_t>(values.size())});
    a.flat().write(0, values);
    return a;
}

// 0..10 s against -2..2 mV, with a NaN gap.
plot::PlotData signal()
{
    std::vector<double> t, v;
    for (int k = 0; k <= 100; ++k) {
        t.push_back(k / 10.0);
        v.push_back(k >= 40 && k < 45 ? std::nan("") : 2.0 * std::sin(k / 10.0 * 3.14159265 / 2.5));
    }
    v[0] = -2.0;
    v[1] = 2.0;
    return plot::PlotData({line(t), line(v)}, {"Time", "Signal"}, {"s", "mV"});
}

// A line long enough to be rendered off the window's thread: a noisy sine, its values named.
plot::PlotData longLine(const QString& name = "Signal", double phase = 0.0)
{
    constexpr int kPoints = 200000;
    std::vector<double> t(kPoints), v(kPoints);
    for (int k = 0; k < kPoints; ++k) {
        t[k] = k / double(kPoints - 1) * 10.0;
        v[k] = std::sin(t[k] * 2.0 + phase) + 0.2 * std::sin(t[k] * 613.0);
    }
    v[kPoints / 3] = std::nan("");
    return plot::PlotData({line(t), line(v)}, {"Time", name}, {"s", "mV"});
}

struct Fixture;

// The line plot's drawing area as it paints itself, and as the paint of a short line paints the
// same line (every point thinned at the paint, on this thread).
QImage areaAsPainted(plot::LinePlotPainter& painter)
{
    QImage image(painter.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    painter.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage areaPaintedDirectly(const plot::LinePlotPainter& painter, const plot::LinePlotState& state)
{
    QImage image(painter.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    plot::LineLayer layer;
    plot::paintLinePlot(p, painter.size(), 1.0, *state.lineData, *state.transform,
                        plot::plotTextStyles(painter), layer);
    return image;
}

// Pixels of the line's colour.
int linePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qBlue(p) > 200 && qRed(p) < 100 ? 1 : 0;
        }
    }
    return count;
}

struct Fixture
{
    plot::ResultStream<plot::PlotData> stream;
    plot::Settings1D settings = plot::returnSettings1DDefault();
    std::unique_ptr<plot::LinePlot> linePlot;

    Fixture()
    {
        linePlot = std::make_unique<plot::LinePlot>(stream, plot::PlotSettings(settings));
        linePlot->setAttribute(Qt::WA_DontShowOnScreen);
        linePlot->resize(kPlotSize);
        linePlot->show();
    }

    bool feed(const plot::PlotData& data = signal())
    {
        QSignalSpy shown(linePlot.get(), &plot::LinePlot::plotUpdated);
        stream.add(data);
        return shown.wait(2000) || shown.count() > 0;
    }

    plot::PlotZoomPanArea* area() const { return linePlot->zoomPanArea(); }
    plot::ViewTransform& transform() const { return *settings.imageTransfrom; }
    plot::LinePlotPainter& painter() const
    {
        return *linePlot->findChild<plot::LinePlotPainter*>();
    }
};

void wheel(QWidget* widget, QPointF at, QPoint angleDelta)
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The pointer resting over a widget, no button pressed.
void hover(QWidget* widget, QPoint at)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A mouse event with the given button and the buttons held after it.
void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

// Clicks a menu entry where it is drawn, as the user does.
void clickEntry(QMenu* menu, const QString& text)
{
    QAction* a = entry(menu, text);
    QVERIFY(a != nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
}

}  // namespace

class LinePlotTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { sorvan::testkit::useFixedRendering(); }

    void loadingUntilTheFirstData()
    {
        Fixture f;
        QVERIFY(f.linePlot->isLoading());
        const auto labels = f.linePlot->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->text() == "processing graph ..." && l->isVisible();
        }));
        QVERIFY(f.feed());
        QVERIFY(!f.linePlot->isLoading());
        QCOMPARE(f.area()->size(), kAreaSize);
        QCOMPARE(f.linePlot->xAxisStrip()->height(), 40);
        QCOMPARE(f.linePlot->yAxisStrip()->width(), 70);
        QCOMPARE(f.linePlot->cursorTracker()->size(), QSize(70, 40));
    }

    void failuresAreShown()
    {
        Fixture f;
        f.stream.addError("No Axis to Plot, this should not happen.");
        QTRY_COMPARE(f.linePlot->errorText(), QString("No Axis to Plot, this should not happen."));
        // Plot data a line plot cannot draw.
        f.linePlot->updatePlot(plot::PlotData({line({1, 2})}, {"Time"}, {"s"}));
        QVERIFY(!f.linePlot->errorText().isEmpty());
        QVERIFY(f.feed());
        QVERIFY(f.linePlot->errorText().isEmpty());
    }

    void wheel_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("tx");
        QTest::addColumn<double>("ty");
        // At (200, 100): towards the user zooms out, away zooms in, sideways does nothing.
        QTest::newRow("towards the user") << QPoint(0, -120) << 0.8 << 40.0 << 20.0;
        QTest::newRow("away") << QPoint(0, 120) << 1.25 << -50.0 << -25.0;
        QTest::newRow("touchpad step") << QPoint(0, 15) << 1.25 << -50.0 << -25.0;
        QTest::newRow("sideways") << QPoint(120, 0) << 1.0 << 0.0 << 0.0;
    }

    void wheel()
    {
        QFETCH(QPoint, delta);
        QFETCH(double, scale);
        QFETCH(double, tx);
        QFETCH(double, ty);
        Fixture f;
        QVERIFY(f.feed());
        ::wheel(f.area(), QPointF(200, 100), delta);
        QCOMPARE(f.transform().scaleX(), scale);
        QCOMPARE(f.transform().scaleY(), scale);
        QCOMPARE(f.transform().translateX(), tx);
        QCOMPARE(f.transform().translateY(), ty);
        // The plot point under the pointer stays there.
        QCOMPARE((200 - f.transform().translateX()) / f.transform().scaleX(), 200.0);
    }

    void pinchZoomsByItsFactor()
    {
        Fixture f;
        QVERIFY(f.feed());
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(),
                                  2, QPointF(100, 50), QPointF(100, 50),
                                  f.area()->mapToGlobal(QPointF(100, 50)), 0.25, QPointF());
        QApplication::sendEvent(f.area(), &pinch);
        QCOMPARE(f.transform().scaleX(), 1.25);
        QCOMPARE(f.transform().scaleY(), 1.25);
        QCOMPARE(f.transform().translateX(), -25.0);
        QCOMPARE(f.transform().translateY(), -12.5);
    }

    void rightDragZooms()
    {
        Fixture f;
        QVERIFY(f.feed());
        const QPoint press(365, 200);
        QTest::mousePress(f.area(), Qt::RightButton, Qt::NoModifier, press);
        // A quarter of the width to the left doubles the horizontal scale about the press point.
        QTest::mouseMove(f.area(), QPoint(365 - 182, 200));
        QTest::mouseMove(f.area(), QPoint(365 - 183, 200));
        QCOMPARE(f.transform().scaleX(), 1.0 + 183.0 / 730.0 * 4.0);
        QCOMPARE(f.transform().scaleY(), 1.0);
        QCOMPARE(f.transform().translateX(), 365 - 365 * f.transform().scaleX());
        // Far to the right and down: never below 0.1.
        QTest::mouseMove(f.area(), QPoint(729, 399));
        QCOMPARE(f.transform().scaleX(), 0.1);
        QCOMPARE(f.transform().scaleY(), 0.1);
        // Back at the press point: the view at the press. It does not pan either.
        QTest::mouseMove(f.area(), press);
        QCOMPARE(f.transform().scaleX(), 1.0);
        QCOMPARE(f.transform().scaleY(), 1.0);
        QCOMPARE(f.transform().translateX(), 0.0);
        QCOMPARE(f.transform().translateY(), 0.0);
        QTest::mouseMove(f.area(), QPoint(265, 300));
        QTest::mouseRelease(f.area(), Qt::RightButton, Qt::NoModifier, QPoint(265, 300));
        QCOMPARE(f.transform().scaleX(), 1.0 + 100.0 / 730.0 * 4.0);
        QCOMPARE(f.transform().scaleY(), 0.1);
        // A drag is not a click: no menu.
        QVERIFY(!f.area()->contextMenuController().isShown());
    }

    void leftDragPans()
    {
        Fixture f;
        QVERIFY(f.feed());
        ::wheel(f.area(), QPointF(100, 100), QPoint(0, 120));
        const plot::ViewTransform zoomed = f.transform();
        QTest::mousePress(f.area(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(f.area(), QPoint(120, 90));
        QTest::mouseMove(f.area(), QPoint(130, 80));
        QTest::mouseRelease(f.area(), Qt::LeftButton, Qt::NoModifier, QPoint(130, 80));
        // Exactly the pointer's displacement, whatever the scale.
        QCOMPARE(f.transform().translateX(), zoomed.translateX() + 30);
        QCOMPARE(f.transform().translateY(), zoomed.translateY() - 20);
        QCOMPARE(f.transform().scaleX(), zoomed.scaleX());
        // The stored settings saw it all; new data keep the view.
        QVERIFY(f.feed());
        QCOMPARE(f.linePlot->getSettings().settings1D().imageTransfrom.get(),
                 f.settings.imageTransfrom.get());
        QCOMPARE(f.transform().translateX(), zoomed.translateX() + 30);
    }

    // A second button pressed during a drag does nothing, and only the release of the button
    // that started the drag ends it: for a pan and for a right-button zoom.
    void otherButtonsDuringADragDoNothing()
    {
        Fixture f;
        QVERIFY(f.feed());
        const Qt::MouseButtons both = Qt::LeftButton | Qt::RightButton;
        mouse(f.area(), QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
        mouse(f.area(), QEvent::MouseMove, {150, 100}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(f.transform().translateX(), 50.0);
        mouse(f.area(), QEvent::MouseButtonPress, {150, 100}, Qt::RightButton, both);
        mouse(f.area(), QEvent::MouseMove, {160, 100}, Qt::NoButton, both);
        QCOMPARE(f.transform().translateX(), 60.0);
        QCOMPARE(f.transform().scaleX(), 1.0);
        mouse(f.area(), QEvent::MouseButtonRelease, {160, 100}, Qt::RightButton, Qt::LeftButton);
        QVERIFY(!f.area()->contextMenuController().isShown());
        mouse(f.area(), QEvent::MouseMove, {170, 110}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(f.transform().translateX(), 70.0);
        QCOMPARE(f.transform().translateY(), 10.0);
        mouse(f.area(), QEvent::MouseButtonRelease, {170, 110}, Qt::LeftButton, Qt::NoButton);
        hover(f.area(), QPoint(300, 300));
        QCOMPARE(f.transform().translateX(), 70.0);

        f.transform().setIdentity();
        mouse(f.area(), QEvent::MouseButtonPress, {365, 200}, Qt::RightButton, Qt::RightButton);
        mouse(f.area(), QEvent::MouseMove, {300, 200}, Qt::NoButton, Qt::RightButton);
        const double zoomed = f.transform().scaleX();
        QCOMPARE(zoomed, 1.0 + 65.0 / 730.0 * 4.0);
        // A left press meanwhile neither pans nor restarts the zoom from here.
        mouse(f.area(), QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton, both);
        mouse(f.area(), QEvent::MouseMove, {300, 200}, Qt::NoButton, both);
        QCOMPARE(f.transform().scaleX(), zoomed);
        mouse(f.area(), QEvent::MouseButtonRelease, {300, 200}, Qt::LeftButton, Qt::RightButton);
        mouse(f.area(), QEvent::MouseMove, {265, 200}, Qt::NoButton, Qt::RightButton);
        QCOMPARE(f.transform().scaleX(), 1.0 + 100.0 / 730.0 * 4.0);
        QCOMPARE(f.transform().translateY(), 0.0);
        mouse(f.area(), QEvent::MouseButtonRelease, {265, 200}, Qt::RightButton, Qt::NoButton);
        QVERIFY(!f.area()->contextMenuController().isShown());
        const plot::ViewTransform after = f.transform();
        mouse(f.area(), QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::NoButton);
        QVERIFY(f.transform() == after);
    }

    void resetView()
    {
        Fixture f;
        QVERIFY(f.feed());
        QTest::mousePress(f.area(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(f.area(), QPoint(160, 150));
        QTest::mouseRelease(f.area(), Qt::LeftButton, Qt::NoModifier, QPoint(160, 150));
        ::wheel(f.area(), QPointF(10, 10), QPoint(0, -120));
        QVERIFY(!f.transform().isIdentity());

        QTest::mouseClick(f.area(), Qt::RightButton, Qt::NoModifier, QPoint(300, 200));
        QMenu* menu = f.area()->contextMenuController().menu();
        QVERIFY(menu != nullptr);
        QTRY_VERIFY(menu->isVisible());
        QStringList texts;
        for (QAction* a : menu->actions()) {
            texts << a->text();
        }
        QCOMPARE(texts, (QStringList{"Reset View", "Copy x-Coordate", "Copy y-Coordate"}));
        QPointer<QMenu> guard(menu);
        clickEntry(menu, "Reset View");
        QVERIFY(f.transform().isIdentity());
        QTRY_VERIFY(guard.isNull() || !guard->isVisible());
    }

    void readOut()
    {
        Fixture f;
        QVERIFY(f.feed());
        plot::CursorTracker* tracker = f.linePlot->cursorTracker();
        QCOMPARE(tracker->xLine(), QString());
        QCOMPARE(tracker->yLine(), QString());
        QVERIFY(std::isnan(f.linePlot->state().cursorPosition.value().x()));

        QSignalSpy changes(&f.linePlot->state().cursorPosition,
                           &plot::CursorPosition::valueChanged);
        // A tenth of the width, a quarter of the height: 1 s and 1 mV.
        hover(f.area(), QPoint(73, 100));
        QCOMPARE(changes.count(), 1);
        hover(f.area(), QPoint(73, 100));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(tracker->xLine(), QString(" x : 1 s"));
        QCOMPARE(tracker->yLine(), QString(" y : 1 mV"));
        QCOMPARE(f.area()->cursorValue().x(), 1.0);
        QCOMPARE(f.area()->cursorValue().y(), 0.001);

        // Zoomed twice about the left edge: the same pixel now reads half the time.
        ::wheel(f.area(), QPointF(0, 0), QPoint(0, 120));
        ::wheel(f.area(), QPointF(0, 0), QPoint(0, 120));
        hover(f.area(), QPoint(73, 0));
        QCOMPARE(tracker->xLine(), QString(" x : 640 ms"));
        QCOMPARE(tracker->yLine(), QString(" y : 2 mV"));
    }

    void copyEntries()
    {
        Fixture f;
        QVERIFY(f.feed());
        QSignalSpy snacks(f.linePlot.get(), &plot::LinePlot::snackBarRequested);

        // Before any hover both values are NaN.
        QTest::mouseClick(f.area(), Qt::RightButton, Qt::NoModifier, QPoint(300, 200));
        QMenu* menu = f.area()->contextMenuController().menu();
        QVERIFY(menu != nullptr);
        QTRY_VERIFY(menu->isVisible());
        clickEntry(menu, "Copy x-Coordate");
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("NaN"));
        QVERIFY(menu->isVisible());
        f.area()->hideContextMenu();

        hover(f.area(), QPoint(73, 100));
        // A right click with a pixel of jitter is still a click, and does not zoom.
        QTest::mousePress(f.area(), Qt::RightButton, Qt::NoModifier, QPoint(73, 100));
        QTest::mouseMove(f.area(), QPoint(74, 101));
        QTest::mouseRelease(f.area(), Qt::RightButton, Qt::NoModifier, QPoint(74, 101));
        QVERIFY(f.transform().isIdentity());
        menu = f.area()->contextMenuController().menu();
        QVERIFY(menu != nullptr);
        QTRY_VERIFY(menu->isVisible());
        clickEntry(menu, "Copy x-Coordate");
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("1.0"));
        // The copy entries leave the menu open.
        QVERIFY(menu->isVisible());
        clickEntry(menu, "Copy y-Coordate");
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("0.001"));
        QVERIFY(menu->isVisible());

        QCOMPARE(snacks.count(), 3);
        QCOMPARE(snacks.at(0).at(0).toString(), QString("x-value (in clipboard): NaN"));
        QCOMPARE(snacks.at(1).at(0).toString(), QString("x-value (in clipboard): 1.0"));
        QCOMPARE(snacks.at(2).at(0).toString(), QString("y-value (in clipboard): 0.001"));
        QCOMPARE(snacks.at(1).at(1).toInt(), 1000);
    }

    void oneMenuAtATime()
    {
        Fixture a;
        Fixture b;
        QVERIFY(a.feed());
        QVERIFY(b.feed());
        QTest::mouseClick(a.area(), Qt::RightButton, Qt::NoModifier, QPoint(300, 200));
        QPointer<QMenu> first = a.area()->contextMenuController().menu();
        QVERIFY(first);
        QTRY_VERIFY(first->isVisible());

        b.area()->showContextMenu(b.area()->mapToGlobal(QPoint(100, 100)));
        QMenu* second = b.area()->contextMenuController().menu();
        QVERIFY(second != nullptr);
        QTRY_VERIFY(second->isVisible());
        QVERIFY(first.isNull() || !first->isVisible());
        QVERIFY(!a.area()->contextMenuController().isShown());
        QCOMPARE(plot::ContextMenuController::openMenu(), second);

        // A plot that goes away takes its menu with it.
        QPointer<QMenu> guard(second);
        b.linePlot.reset();
        QTRY_VERIFY(guard.isNull() || !guard->isVisible());
        QCOMPARE(plot::ContextMenuController::openMenu(), nullptr);
    }

    // An infinite point, in either array, is left out as a NaN point is: the plot is the one of
    // the same data with NaN there, both axes over the finite points. In place of the highest
    // value, or of the last time.
    void anInfinitePointIsAGap_data()
    {
        QTest::addColumn<int>("array");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("+inf value") << 1 << 1 << inf;
        QTest::newRow("-inf value") << 1 << 1 << -inf;
        QTest::newRow("+inf time") << 0 << 100 << inf;
        QTest::newRow("-inf time") << 0 << 100 << -inf;
    }

    void anInfinitePointIsAGap()
    {
        QFETCH(int, array);
        QFETCH(int, index);
        QFETCH(double, value);
        const plot::PlotData data = signal();
        const auto changed = [&](double at) {
            std::vector<double> x = data.arrays[0].flat().toVector();
            std::vector<double> y = data.arrays[1].flat().toVector();
            (array == 0 ? x : y)[static_cast<std::size_t>(index)] = at;
            return plot::PlotData({line(x), line(y)}, data.names, data.units);
        };
        Fixture infinite;
        Fixture gap;
        const plot::PlotData withGap = changed(std::nan(""));
        QVERIFY(infinite.feed(changed(value)));
        QVERIFY(gap.feed(withGap));

        // The axes over the finite points: without the highest value, or the last time.
        for (int k = 0; k < 2; ++k) {
            const std::vector<double> v =
                withGap.arrays[static_cast<std::size_t>(k)].flat().toVector();
            double lo = HUGE_VAL;
            double hi = -HUGE_VAL;
            for (double x : v) {
                lo = std::isnan(x) ? lo : std::min(lo, x);
                hi = std::isnan(x) ? hi : std::max(hi, x);
            }
            const plot::AxisData& axis = k == 0 ? *infinite.linePlot->state().xAxisData
                                                : *infinite.linePlot->state().yAxisData;
            QCOMPARE(axis.range.max, hi * axis.baseUnitScaling);
            QCOMPARE(axis.range.min, lo * axis.baseUnitScaling);
        }
        if (array == 1) {
            QVERIFY(infinite.linePlot->state().yAxisData->range.max < 0.002);
        } else {
            QVERIFY(infinite.linePlot->state().xAxisData->range.max < 10.0);
        }

        // The same picture, ticks and line, which is drawn.
        QVERIFY(linePixels(areaAsPainted(infinite.painter())) > 1000);
        QCOMPARE(infinite.linePlot->grabImage(), gap.linePlot->grabImage());
    }

#ifdef SORVAN_PLOT_REFERENCES
    void image_data()
    {
        sorvan::testkit::addThemeRows();
    }

    void image()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        sorvan::app::applyTheme(theme);
        const QString suffix = sorvan::testkit::themeName(dark);
        Fixture f;
        QVERIFY(f.feed());
        QVERIFY(sorvan::testkit::checkImage(
            *f.linePlot, kPlotSize, QStringLiteral(SORVAN_PLOT_REFERENCES), "line_plot_" + suffix));
        // Zoomed in next to the gap, the pointer resting on the line.
        f.area()->updateZoom(QPointF(300, 200), {3.0, 2.0});
        hover(f.area(), QPoint(280, 120));
        QVERIFY(sorvan::testkit::checkImage(*f.linePlot, kPlotSize,
                                            QStringLiteral(SORVAN_PLOT_REFERENCES),
                                            "line_plot_zoomed_" + suffix));
    }
#endif

    // A long line is thinned and rendered on the plot workers, for each view: while all of
    // them are held the plot keeps its face (the loading one, then after a zoom the last
    // picture moved and scaled, never an empty area), and the picture made there is what the
    // paint of a short line draws of the same points.
    void aLongLineIsRenderedOffTheWindowsThread()
    {
        Fixture f;
        {
            sorvan::testkit::PoolHold hold(plot::plotWorkers());
            QVERIFY(hold.holdsAll());
            QSignalSpy updated(f.linePlot.get(), &plot::LinePlot::plotUpdated);
            f.linePlot->updatePlot(longLine());
            QVERIFY(sorvan::testkit::drainPostedEvents());
            QVERIFY(f.linePlot->isLoading());
            QCOMPARE(updated.count(), 0);
            hold.release();
            QVERIFY(updated.wait(60000) || updated.count() > 0);
        }
        QVERIFY(!f.linePlot->isLoading());
        QVERIFY(f.painter().showsCurrentRendering());
        const QImage first = areaAsPainted(f.painter());
        QVERIFY(linePixels(first) > 1000);
        QCOMPARE(first, areaPaintedDirectly(f.painter(), f.linePlot->state()));

        sorvan::testkit::PoolHold hold(plot::plotWorkers());
        QVERIFY(hold.holdsAll());
        f.area()->updateZoom(QPointF(300, 200), {3.0, 2.0});
        f.linePlot->panZoomUpdate();
        QVERIFY(sorvan::testkit::drainPostedEvents());
        QVERIFY(!f.painter().showsCurrentRendering());
        const QImage moved = areaAsPainted(f.painter());
        QVERIFY(linePixels(moved) > 1000);
        QVERIFY(moved != first);
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(f.painter().showsCurrentRendering(), 60000);
        QCOMPARE(areaAsPainted(f.painter()), areaPaintedDirectly(f.painter(), f.linePlot->state()));
    }

    // Of long lines asked for one after the other while the workers are held, the first (under
    // way) and the newest are shown, those between never; a line asked for while the line shown
    // is asked for again is not shown.
    void theNewestLineWins()
    {
        Fixture f;
        QVERIFY(f.feed());
        QStringList shown;
        connect(f.linePlot.get(), &plot::LinePlot::plotUpdated,
                [&] { shown << f.linePlot->state().plotData.names[1]; });
        {
            sorvan::testkit::PoolHold hold(plot::plotWorkers());
            QVERIFY(hold.holdsAll());
            for (const char* name : {"A", "B", "C"}) {
                f.linePlot->updatePlot(longLine(name));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 60000);
        QCOMPARE(shown, (QStringList{"A", "C"}));

        const plot::PlotData current = f.linePlot->state().plotData;
        sorvan::testkit::PoolHold hold(plot::plotWorkers());
        QVERIFY(hold.holdsAll());
        f.linePlot->updatePlot(longLine("D"));
        f.linePlot->updatePlot(current);
        QVERIFY(hold.releaseAndWait());
        QVERIFY(sorvan::testkit::drainPostedEvents());
        QCOMPARE(shown, (QStringList{"A", "C"}));
        QVERIFY(plot::samePlotData(f.linePlot->state().plotData, current));
    }

    void aPlotGoneWhileItsLineIsRenderedDropsIt()
    {
        auto f = std::make_unique<Fixture>();
        sorvan::testkit::PoolHold hold(plot::plotWorkers());
        QVERIFY(hold.holdsAll());
        f->linePlot->updatePlot(longLine());
        f.reset();
        QVERIFY(hold.releaseAndWait());
        QVERIFY(sorvan::testkit::drainPostedEvents());
    }

    // A lack of memory is said in plain words, not as the name of the exception.
    void aLackOfMemoryIsSaidPlainly()
    {
        Fixture f;
        const sorvan::testkit::LargeBufferLimit limit(100 * 1024);  // the line is read in pieces of 512 KiB
        f.stream.add(longLine());
        QTRY_VERIFY_WITH_TIMEOUT(!f.linePlot->errorText().isEmpty(), 60000);
        QCOMPARE(f.linePlot->errorText(),
                 QString("There is not enough memory to show these data."));
    }

    void streamOutlivesThePlot()
    {
        auto f = std::make_unique<Fixture>();
        plot::ResultStream<plot::PlotData> stream;
        auto linePlot = std::make_unique<plot::LinePlot>(
            stream, plot::PlotSettings(plot::returnSettings1DDefault()));
        stream.add(signal());
        linePlot.reset();
        // Delivered after the plot has gone: nowhere.
        QVERIFY(plot::plotWorkers().waitForDone(60000));
        QVERIFY(sorvan::testkit::drainPostedEvents());
        stream.add(signal());
        QVERIFY(plot::plotWorkers().waitForDone(60000));
        QVERIFY(sorvan::testkit::drainPostedEvents());
    }
};

QTEST_MAIN(LinePlotTest)
#include "line_plot_test.moc"
