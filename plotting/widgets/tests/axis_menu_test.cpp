// The axis menu's views on their model: role buttons (colours by theme and role, the current
// role pressed again, disabled roles of a single axis), the slice slider's divisions, its value
// read-out while dragged, the average slider's range, its end labels read in full, and its place
// kept while dragged.

#include <QPalette>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include "array/base/generators.h"
#include "common/wrapped_lines.h"
#include "plotting/core/axis_selection/axis_menu_data.h"
#include "plotting/widgets/axis_selection/axis_menu.h"
#include "plotting/widgets/axis_selection/elements/axis_selection_botton.h"
#include "plotting/widgets/axis_selection/elements/axis_sliders.h"
#include "plotting/widgets/axis_selection/elements/menu_slider.h"
#include "plotting/widgets/plot_style.h"

#ifdef SORVAN_PLOT_REFERENCES
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "testing/image_check.h"
#endif

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;
using plot::AxisState;

Q_DECLARE_METATYPE(AxisState)

namespace {

nd::ndarray coordinates(std::int64_t n, double step)
{
    nd::ndarray a = nd::zeros({n});
    for (std::int64_t i = 0; i < n; ++i) {
        a.flat().set(i, step * static_cast<double>(i));
    }
    return a;
}

// Axes of the given extents, axis i stepping by i + 0.5.
plot::AxisMenuData menuData(const std::vector<std::int64_t>& extents)
{
    std::vector<plot::AxisMenuDataItemRaw> raw;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        raw.push_back({coordinates(extents[i], 0.5 + static_cast<double>(i)),
                       QString("axis %1").arg(i), "V"});
    }
    return plot::AxisMenuData(std::move(raw));
}

QPalette themePalette(bool dark)
{
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(0x30, 0x30, 0x30) : QColor(0xF3, 0xF2, 0xF1));
    return p;
}

QPoint pointOf(plot::MenuSlider* slider, double value)
{
    return {qRound(slider->positionOf(value)), slider->height() / 2};
}

void clickAt(plot::MenuSlider* slider, double value)
{
    QTest::mouseClick(slider, Qt::LeftButton, {}, pointOf(slider, value));
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The value indicator shown above a dragged thumb (a tool tip of plain text).
QString readOut()
{
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QString shown(const QString& text)
{
    return Qt::convertFromPlainText(text);
}

// Columns [from, to) of an image that hold anything but its background colour.
bool inkIn(const QImage& image, int from, int to, int rows)
{
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < rows; ++y) {
        for (int x = std::max(0, from); x < std::min(image.width(), to); ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

// The menu shown at the side panel's width with its layout done.
void showLaidOut(plot::AxisMenu& menu)
{
    menu.setAttribute(Qt::WA_DontShowOnScreen);
    menu.resize(160, 380);
    menu.show();
    QCoreApplication::processEvents();
}

// A menu whose averaged axis (2, "Bias") has values of short and long texts.
plot::AxisMenuData mixedLengthsMenu()
{
    nd::ndarray bias = nd::zeros({6});
    const double values[] = {0.0, 0.0578947368421052, 0.5, -0.6470588235294118, 1e-7, 3.0};
    for (std::int64_t i = 0; i < 6; ++i) {
        bias.flat().set(i, values[i]);
    }
    std::vector<plot::AxisMenuDataItemRaw> raw{{coordinates(4, 1.0), "Frequency", "Hz"},
                                               {coordinates(3, 1.0), "Time", "s"},
                                               {bias, "Bias", "V"}};
    return plot::AxisMenuData(std::move(raw));
}

}  // namespace

class AxisMenuTest : public QObject
{
    Q_OBJECT

private slots:
#ifdef SORVAN_PLOT_REFERENCES
    void initTestCase() { sorvan::testkit::useFixedRendering(); }
#endif

    void roleButtonColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<AxisState>("role");
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<QRgb>("border");
        // Axis 0 of (x, y) is the x axis.
        QTest::newRow("light current")
            << false << AxisState::xAxis << QRgb(0xFFAB47BC) << QRgb(0xFF7B1FA2);
        QTest::newRow("light other")
            << false << AxisState::yAxis << QRgb(0xFFFFFFFF) << QRgb(0xFF9E9E9E);
        QTest::newRow("dark current")
            << true << AxisState::xAxis << QRgb(0xFFAB47BC) << QRgb(0xFFAB47BC);
        QTest::newRow("dark other")
            << true << AxisState::slice << QRgb(0xFF424242) << QRgb(0xFF424242);
    }
    void roleButtonColours()
    {
        QFETCH(bool, dark);
        QFETCH(AxisState, role);
        QFETCH(QRgb, background);
        QFETCH(QRgb, border);
        plot::AxisMenuData data = menuData({4, 3});
        plot::AxisSelectionBotton button(data, 0, role, {});
        button.setPalette(themePalette(dark));
        QCOMPARE(button.size(), QSize(32, 32));
        const QImage drawn = button.grab().toImage();
        // Inside the rounded corner, clear of the icon; and the middle of the left edge.
        QCOMPARE(QColor(drawn.pixel(4, 4)), QColor(background));
        QCOMPARE(QColor(drawn.pixel(0, 16)), QColor(border));
    }

    void currentRolePressedAgainChangesNothing()
    {
        plot::AxisMenuData data = menuData({4, 3});
        int calls = 0;
        plot::AxisMenu menu(
            data, [&] { ++calls; }, "Power");
        plot::AxisSelectionBotton* x = menu.items()[0]->dropDown()->button(AxisState::xAxis);
        QTest::mouseClick(x, Qt::LeftButton);
        QCOMPARE(calls, 0);
        QTest::mouseClick(menu.items()[0]->dropDown()->button(AxisState::slice), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QCOMPARE(data.items()[0].axisData.state, AxisState::slice);
    }

    void singleAxisOffersOnlyThePlottedRoles()
    {
        plot::AxisMenuData data = menuData({5});
        int calls = 0;
        plot::AxisMenu menu(
            data, [&] { ++calls; }, "Signal");
        plot::AxisDropDown* roles = menu.items()[0]->dropDown();
        QVERIFY(roles->button(AxisState::xAxis)->isEnabled());
        QVERIFY(roles->button(AxisState::yAxis)->isEnabled());
        QVERIFY(!roles->button(AxisState::slice)->isEnabled());
        QVERIFY(!roles->button(AxisState::average)->isEnabled());
        QTest::mouseClick(roles->button(AxisState::average), Qt::LeftButton);
        QCOMPARE(calls, 0);
        QCOMPARE(data.items()[0].axisData.state, AxisState::xAxis);
    }

    void sliceSliderHasOneDivisionPerElement()
    {
        plot::AxisMenuData data = menuData({4, 5});
        plot::SliceSliderData& slice = data.items()[1].sliceSliderData;
        int calls = 0;
        plot::SliceSlider view(slice, [&] { ++calls; });
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(160, 60);
        view.show();
        plot::MenuSlider* slider = view.slider();
        QCOMPARE(slider->maximum(), 4.0);
        QCOMPARE(slider->divisions(), 5);
        // Each of the five steps of 0.8 lands on an index of the axis, in order.
        std::vector<std::int64_t> indices;
        for (int k = 0; k <= 5; ++k) {
            clickAt(slider, 0.8 * k);
            indices.push_back(slice.index);
        }
        QCOMPARE(indices, (std::vector<std::int64_t>{0, 0, 1, 2, 3, 4}));
        QCOMPARE(calls, 4);
        // Axis 1 steps by 1.5.
        QCOMPARE(view.labelText(), QStringLiteral("6.0 V"));
    }

    // The read-out shows the value the thumb is at after a press, a drag and a click: the label
    // of the axis's new index, never the one before.
    void sliceReadOutFollowsTheThumb()
    {
        plot::AxisMenuData data = menuData({4, 5});
        plot::SliceSliderData& slice = data.items()[1].sliceSliderData;
        plot::SliceSlider view(slice, {});
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(160, 60);
        view.show();
        plot::MenuSlider* slider = view.slider();
        // Axis 1 steps by 1.5: indices 0..4 read 0.0, 1.5, 3.0, 4.5 and 6.0 V.
        sendMouse(slider, QEvent::MouseButtonPress, pointOf(slider, 4.0), Qt::LeftButton);
        QCOMPARE(slice.index, 4);
        QCOMPARE(readOut(), shown("6.0 V"));
        sendMouse(slider, QEvent::MouseMove, pointOf(slider, 1.6), Qt::LeftButton);
        QCOMPARE(slice.index, 1);
        QCOMPARE(readOut(), shown("1.5 V"));
        QCOMPARE(view.labelText(), QStringLiteral("1.5 V"));
        sendMouse(slider, QEvent::MouseButtonRelease, pointOf(slider, 1.6), Qt::NoButton);
        QVERIFY(readOut().isEmpty());
        // A click elsewhere: read while the button is down.
        sendMouse(slider, QEvent::MouseButtonPress, pointOf(slider, 2.4), Qt::LeftButton);
        QCOMPARE(slice.index, 2);
        QCOMPARE(readOut(), shown("3.0 V"));
        sendMouse(slider, QEvent::MouseButtonRelease, pointOf(slider, 2.4), Qt::NoButton);
    }

    void averageReadOutFollowsEachThumb()
    {
        plot::AxisMenuData data = menuData({4, 3, 10});
        plot::AverageSliderData& average = data.items()[2].averageSliderData;
        plot::AverageSlider view(average, {});
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(160, 60);
        view.show();
        plot::MenuSlider* slider = view.slider();
        // Axis 2 steps by 2.5 over 10 elements; the lower thumb is nearer to index 2.
        sendMouse(slider, QEvent::MouseButtonPress, pointOf(slider, 2.0), Qt::LeftButton);
        QCOMPARE(readOut(), shown("5.0 V"));
        sendMouse(slider, QEvent::MouseMove, pointOf(slider, 3.0), Qt::LeftButton);
        QCOMPARE(readOut(), shown("7.5 V"));
        sendMouse(slider, QEvent::MouseButtonRelease, pointOf(slider, 3.0), Qt::NoButton);
        sendMouse(slider, QEvent::MouseButtonPress, pointOf(slider, 8.0), Qt::LeftButton);
        QCOMPARE(average.selectectedValues, (std::pair<double, double>(3.0, 8.0)));
        QCOMPARE(readOut(), shown("20.0 V"));
        sendMouse(slider, QEvent::MouseButtonRelease, pointOf(slider, 8.0), Qt::NoButton);
    }

    // End labels wider than the menu: each on its own lines, wrapped inside the margins, never
    // drawn over each other or past the menu's edges (a cut label loses its sign).
    void averageLabelsReadInFull()
    {
        std::vector<plot::AxisMenuDataItemRaw> raw{
            {coordinates(4, 1.0), "x", "V"},
            {coordinates(3, 1.0), "y", "V"},
            {coordinates(18, 2.0 / 17.0), "long", "millivolt per kelvin squared"}};
        raw[2].values.flat().set(3, -0.6470588235294118);
        plot::AxisMenuData data(std::move(raw));
        plot::AverageSliderData& average = data.items()[2].averageSliderData;
        average.setSliderValues(3.0, 17.0);
        plot::AverageSlider view(average, {});
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(160, view.heightForWidth(160));
        view.show();
        QCOMPARE(view.minText(), QStringLiteral("-0.6470588235294118 millivolt per kelvin squared"));
        QCOMPARE(view.maxText(), QStringLiteral("2.0 millivolt per kelvin squared"));
        const int line = QFontMetrics(plot::plotTextStyles(view).small).height();
        const int labelsHeight = view.heightForWidth(160) - view.slider()->sizeHint().height();
        // Both texts are wider than the 136 px between the margins: two lines or more each.
        QVERIFY2(labelsHeight >= 4 * line, qPrintable(QString::number(labelsHeight)));
        const QImage drawn = view.grab().toImage();
        QVERIFY(inkIn(drawn, 12, 148, labelsHeight));
        QVERIFY(!inkIn(drawn, 0, 11, labelsHeight));
        QVERIFY(!inkIn(drawn, 149, 160, labelsHeight));
    }

    // A drag across values of short and long texts moves nothing under the pointer: the slider
    // and its thumb keep their place in the window, while the end labels read each value whole.
    void averageSliderStaysInPlaceWhileDragged()
    {
        plot::AxisMenuData data = mixedLengthsMenu();
        plot::AxisMenu menu(data, {}, QStringLiteral("Current"));
        showLaidOut(menu);
        plot::AverageSlider* view = menu.items()[2]->averageSlider();
        plot::MenuSlider* slider = view->slider();
        // The menu has room for the whole slider.
        QVERIFY(slider->isVisible());
        QCOMPARE(slider->height(), slider->sizeHint().height());
        const QRect placed(slider->mapToGlobal(QPoint(0, 0)), slider->size());
        const double thumbTop = slider->thumbRect(0).top();
        QStringList shownEnds;
        // The lower thumb from the first value to the last but one, then the upper thumb from
        // the last to the first, pushing the lower one back.
        const std::vector<std::pair<int, std::vector<int>>> drags{{0, {0, 1, 2, 3, 4}},
                                                                  {1, {5, 4, 3, 2, 1, 0}}};
        for (const auto& [thumb, path] : drags) {
            QTest::mousePress(slider, Qt::LeftButton, {}, pointOf(slider, path.front()));
            for (const int index : path) {
                QTest::mouseMove(slider, pointOf(slider, index));
                // Layout requests are posted: let a label that asks for more room get it.
                QCoreApplication::processEvents();
                QCOMPARE(QRect(slider->mapToGlobal(QPoint(0, 0)), slider->size()), placed);
                QCOMPARE(slider->thumbRect(thumb).top(), thumbTop);
                QCOMPARE(slider->thumbRect(thumb).center().x(), slider->positionOf(index));
                shownEnds << (thumb == 0 ? view->minText() : view->maxText());
            }
            QTest::mouseRelease(slider, Qt::LeftButton, {}, pointOf(slider, path.back()));
        }
        QCOMPARE(shownEnds,
                 (QStringList{"0.0 V", "0.0578947368421052 V", "0.5 V", "-0.6470588235294118 V",
                              "1e-7 V", "3.0 V", "1e-7 V", "-0.6470588235294118 V", "0.5 V",
                              "0.0578947368421052 V", "0.0 V"}));
        QCOMPARE(data.items()[2].averageSliderData.selectectedValues,
                 (std::pair<double, double>(0.0, 0.0)));
    }

    // An axis too long to read through while the menu lays out: its labels get the room of the
    // longest text a value can have, so a move to such a value, among short ones, moves nothing.
    void averageRoomOfALongAxisHoldsAnyValue()
    {
        std::vector<plot::AxisMenuDataItemRaw> raw{{coordinates(4, 1.0), "Frequency", "Hz"},
                                                   {coordinates(3, 1.0), "Time", "s"},
                                                   {coordinates(20001, 1.0), "Step", "V"}};
        // The longest form of all: negative, just above 1e-6, 17 digits.
        raw[2].values.flat().set(10000, -1.0000000000000002e-6);
        plot::AxisMenuData data(std::move(raw));
        plot::AverageSliderData& average = data.items()[2].averageSliderData;
        average.setSliderValues(9999.0, 10001.0);
        plot::AxisMenu menu(data, {}, QStringLiteral("Current"));
        showLaidOut(menu);
        plot::AverageSlider* view = menu.items()[2]->averageSlider();
        plot::MenuSlider* slider = view->slider();
        QCOMPARE(slider->height(), slider->sizeHint().height());
        QCOMPARE(view->minText(), QStringLiteral("9999.0 V"));
        const QPoint placed = slider->mapToGlobal(QPoint(0, 0));
        average.setSliderValues(10000.0, 10000.0);
        view->refresh();
        QCoreApplication::processEvents();
        QCOMPARE(view->minText(), QStringLiteral("-0.0000010000000000000002 V"));
        QCOMPARE(view->maxText(), QStringLiteral("-0.0000010000000000000002 V"));
        QCOMPARE(slider->mapToGlobal(QPoint(0, 0)), placed);
        // The room holds both, each on the lines it wraps to.
        const QFont font = plot::plotTextStyles(*view).small;
        const int lines =
            static_cast<int>(sorvan::wrappedLines(view->minText(), font, 160 - 2 * 12).size());
        QVERIFY(lines >= 2);
        const int labelsHeight = slider->mapTo(view, QPoint(0, 0)).y();
        QVERIFY2(labelsHeight >= 2 * lines * QFontMetrics(font).height(),
                 qPrintable(QString::number(labelsHeight)));
    }

    // The room of a long axis holds its longest value, all 17 of its digits, at any width: at a
    // width where one digit more takes one line more, the labels have that line.
    void averageRoomOfALongAxisHoldsAllSeventeenDigits()
    {
        std::vector<plot::AxisMenuDataItemRaw> raw{{coordinates(4, 1.0), "Frequency", "Hz"},
                                                   {coordinates(3, 1.0), "Time", "s"},
                                                   {coordinates(20001, 1.0), "Step", "V"}};
        raw[2].values.flat().set(10000, -1.0000000000000002e-6);
        plot::AxisMenuData data(std::move(raw));
        plot::AverageSliderData& average = data.items()[2].averageSliderData;
        average.setSliderValues(10000.0, 10000.0);
        plot::AverageSlider view(average, {});
        view.setAttribute(Qt::WA_DontShowOnScreen);
        const QString longest = QStringLiteral("-0.0000010000000000000002 V");
        QCOMPARE(view.minText(), longest);
        // The same with one digit fewer: where the two wrap to different numbers of lines.
        const QString shorter = QStringLiteral("-0.000001000000000000002 V");
        const QFont font = plot::plotTextStyles(view).small;
        int width = 0;
        int lines = 0;
        for (int w = 120; w <= 400 && width == 0; ++w) {
            const auto longLines = sorvan::wrappedLines(longest, font, w - 2 * 12).size();
            if (longLines > sorvan::wrappedLines(shorter, font, w - 2 * 12).size()) {
                width = w;
                lines = static_cast<int>(longLines);
            }
        }
        QVERIFY2(width > 0, "no width between 120 and 400 wraps the 17 digits to one more line");
        view.resize(width, view.heightForWidth(width));
        view.show();
        const int labelsHeight = view.heightForWidth(width) - view.slider()->sizeHint().height();
        QVERIFY2(labelsHeight >= 2 * lines * QFontMetrics(font).height(),
                 qPrintable(QStringLiteral("%1 px at a width of %2 for two labels of %3 lines")
                                .arg(labelsHeight)
                                .arg(width)
                                .arg(lines)));
    }

#ifdef SORVAN_PLOT_REFERENCES
    // The average over an axis of short and long value texts, its lower end at a long one.
    void averageLongValueImage_data()
    {
        sorvan::testkit::addThemeRows();
    }
    void averageLongValueImage()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        sorvan::app::applyTheme(theme);
        plot::AxisMenuData data = mixedLengthsMenu();
        data.items()[2].averageSliderData.setSliderValues(1.0, 2.0);
        plot::AxisMenu menu(data, {}, QStringLiteral("Current"));
        QVERIFY(sorvan::testkit::checkImage(
            menu, {160, 380}, QStringLiteral(SORVAN_PLOT_REFERENCES),
            "axis_menu_average_long_value_" + sorvan::testkit::themeName(dark)));
    }

    // The average of a long axis with long end labels, as the side menu shows it.
    void averageLabelsImage_data() { sorvan::testkit::addThemeRows(); }
    void averageLabelsImage()
    {
        QFETCH(bool, dark);
        sorvan::app::ThemeNotifier theme(dark);
        sorvan::app::applyTheme(theme);
        std::vector<plot::AxisMenuDataItemRaw> raw{
            {coordinates(4, 1.0), "Frequency", "Hz"},
            {coordinates(3, 1.0), "Time", "s"},
            {coordinates(18, 2.0 / 17.0), "Bias", "V"}};
        raw[2].values.flat().set(3, -0.6470588235294118);
        plot::AxisMenuData data(std::move(raw));
        data.items()[2].averageSliderData.setSliderValues(3.0, 16.0);
        plot::AxisMenu menu(data, {}, QStringLiteral("Current"));
        QVERIFY(sorvan::testkit::checkImage(menu, {160, 380},
                                            QStringLiteral(SORVAN_PLOT_REFERENCES),
                                            "axis_menu_average_" + sorvan::testkit::themeName(dark)));
    }
#endif

    void averageSliderGivesTheRange()
    {
        plot::AxisMenuData data = menuData({4, 3, 10});
        plot::AverageSliderData& average = data.items()[2].averageSliderData;
        int calls = 0;
        plot::AverageSlider view(average, [&] { ++calls; });
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(160, 60);
        view.show();
        plot::MenuSlider* slider = view.slider();
        QVERIFY(slider != nullptr);
        QCOMPARE(slider->divisions(), 9);
        QCOMPARE(view.minText(), QStringLiteral("0.0 V"));
        QCOMPARE(view.maxText(), QStringLiteral("22.5 V"));
        clickAt(slider, 2.0);
        clickAt(slider, 6.0);
        QCOMPARE(average.selectectedValues, (std::pair<double, double>(2.0, 6.0)));
        QCOMPARE(calls, 2);
        QVERIFY(data.items()[2].descriptor() == plot::AxisDescriptor(nd::Slice(2, 7)));
        QCOMPARE(view.minText(), QStringLiteral("5.0 V"));
        QCOMPARE(view.maxText(), QStringLiteral("15.0 V"));

        // End labels too long to share the menu's width go on two lines, none of them cut.
        std::vector<plot::AxisMenuDataItemRaw> raw{{coordinates(4, 1.0), "x", "V"},
                                                   {coordinates(3, 1.0), "y", "V"},
                                                   {coordinates(20, 1.0 / 19.0), "long", "mV"}};
        plot::AxisMenuData longData(std::move(raw));
        plot::AverageSlider longView(longData.items()[2].averageSliderData, {});
        longView.setAttribute(Qt::WA_DontShowOnScreen);
        longView.resize(160, 80);
        longView.show();
        clickAt(longView.slider(), 17.0);
        QCOMPARE(longView.maxText(), QStringLiteral("0.894736842105263 mV"));
        const int sliderHeight = view.slider()->sizeHint().height();
        QVERIFY(longView.heightForWidth(160) - sliderHeight >=
                2 * (view.heightForWidth(160) - sliderHeight));

        // An axis of one element has nothing to average over.
        plot::AxisMenuData single = menuData({4, 3, 1});
        plot::AverageSlider none(single.items()[2].averageSliderData, {});
        QVERIFY(none.slider() == nullptr);
    }
};

QTEST_MAIN(AxisMenuTest)
#include "axis_menu_test.moc"
