// The axis menu's views on their model: role buttons (colours by theme and role, the current
// role pressed again, disabled roles of a single axis), the slice slider's divisions and the
// average slider's range.

#include <QPalette>
#include <QtTest>

#include "array/base/generators.h"
#include "plotting/core/axis_selection/axis_menu_data.h"
#include "plotting/widgets/axis_selection/axis_menu.h"
#include "plotting/widgets/axis_selection/elements/axis_selection_botton.h"
#include "plotting/widgets/axis_selection/elements/axis_sliders.h"
#include "plotting/widgets/axis_selection/elements/menu_slider.h"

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

void clickAt(plot::MenuSlider* slider, double value)
{
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(qRound(slider->positionOf(value)), slider->height() / 2));
}

}  // namespace

class AxisMenuTest : public QObject
{
    Q_OBJECT

private slots:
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
        QCOMPARE(longView.heightForWidth(160) - sliderHeight,
                 2 * (view.heightForWidth(160) - sliderHeight));

        // An axis of one element has nothing to average over.
        plot::AxisMenuData single = menuData({4, 3, 1});
        plot::AverageSlider none(single.items()[2].averageSliderData, {});
        QVERIFY(none.slider() == nullptr);
    }
};

QTEST_MAIN(AxisMenuTest)
#include "axis_menu_test.moc"
