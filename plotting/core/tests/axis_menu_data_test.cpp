/*
 * Tests AxisMenuData, the per-axis role menu. It covers the initial roles, how the other axes'
 * roles are repaired after a press, refused presses, and the slice and average sliders'
 * descriptors and labels. Each test builds a menu from coordinate extents. press mimics the view
 * by calling setRole and then updateData, and roles renders the states as letters, so that results
 * compare as short strings.
 */
#include "plotting/core/axis_selection/axis_menu_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array/base/generators.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;
using nd::Slice;
using plot::AxisState;

namespace {

nd::ndarray coordinates(std::int64_t n, double step = 1.0)
{
    // The values are 0, step, 2·step, and so on; n = 5 with step 0.5 gives 0..2.
    nd::ndarray a = nd::zeros({n});
    for (std::int64_t i = 0; i < n; ++i) {
        a.flat().set(i, step * static_cast<double>(i));
    }
    return a;
}

plot::AxisMenuData menu(const std::vector<std::int64_t>& extents)
{
    std::vector<plot::AxisMenuDataItemRaw> raw;
    for (std::size_t i = 0; i < extents.size(); ++i) {
        // Axis i is named "axis i", and every unit is "V".
        raw.push_back({coordinates(extents[i]), QString("axis %1").arg(i), "V"});
    }
    return plot::AxisMenuData(std::move(raw));
}

// The roles as a short text, e.g. "x y a" (s: slice, a: average).
std::string roles(const plot::AxisMenuData& m)
{
    std::string out;
    for (const plot::AxisMenuItemData& item : m.items()) {
        if (!out.empty()) {
            out += ' ';
        }
        // The index into "xysa" relies on the AxisState order xAxis, yAxis, slice, average;
        // reordering the enum would garble the letters.
        out += "xysa"[static_cast<int>(item.axisData.state)];
    }
    return out;
}

// A button press as the view makes it, then the graph's callback.
bool press(plot::AxisMenuData& m, std::size_t axis, AxisState role)
{
    // A refused press (the current role or a disabled one) returns false, and updateData is then
    // not called.
    if (!m.setRole(axis, role)) {
        return false;
    }
    m.updateData();
    return true;
}

}  // namespace

TEST(AxisMenuData, InitialRoles)
{
    plot::AxisMenuData one = menu({4});
    EXPECT_EQ(roles(one), "x");
    EXPECT_EQ(one.descriptors(), (plot::AxisDescriptorList{plot::XAxis{}}));

    plot::AxisMenuData three = menu({4, 3, 6});
    EXPECT_EQ(roles(three), "x y a");
    // Past the first two axes, each axis is averaged over its whole extent: six points give
    // Slice(0, 6).
    EXPECT_EQ(three.descriptors(),
              (plot::AxisDescriptorList{plot::XAxis{}, plot::YAxis{}, Slice(0, 6)}));
    EXPECT_EQ(three.items()[2].label(), "axis 2");
    EXPECT_EQ(three.items()[0].axisData.axisCount, 3);
}

TEST(AxisMenuData, RepairExamples)
{
    struct Case
    {
        std::vector<std::int64_t> extents;
        std::vector<std::pair<std::size_t, AxisState>> before;  // presses to reach the start
        std::size_t axis;
        AxisState role;
        const char* expected;
    };
    // Some examples: x pressed on axis 2 averages the old x axis ("a y x"). Slice pressed on the x
    // axis moves x to the old y axis ("s x a"). y pressed on the x axis averages the old y axis
    // and leaves no x ("y a a").
    const std::vector<Case> cases = {
        {{4, 3, 6}, {}, 2, AxisState::xAxis, "a y x"},
        {{4, 3, 6}, {}, 0, AxisState::yAxis, "y a a"},
        {{4, 3, 6}, {}, 0, AxisState::slice, "s x a"},
        {{4, 3, 6}, {{1, AxisState::average}}, 1, AxisState::xAxis, "y x a"},
        {{4, 3}, {}, 1, AxisState::xAxis, "a x"},
        {{4, 3}, {}, 1, AxisState::average, "x a"},
        {{4, 3}, {}, 0, AxisState::slice, "s x"},
        {{4}, {}, 0, AxisState::yAxis, "y"},
    };
    for (const Case& c : cases) {
        plot::AxisMenuData m = menu(c.extents);
        for (const auto& [axis, role] : c.before) {
            press(m, axis, role);
        }
        ASSERT_TRUE(press(m, c.axis, c.role));
        EXPECT_EQ(roles(m), c.expected) << "press " << c.axis;
        for (std::size_t i = 0; i < m.items().size(); ++i) {
            EXPECT_EQ(m.descriptors()[i], m.items()[i].descriptor());
        }
    }
    plot::AxisMenuData two = menu({4, 3});
    press(two, 0, AxisState::slice);
    // A new slice starts at index 0, the one-point Slice(0, 1).
    EXPECT_EQ(two.descriptors(), (plot::AxisDescriptorList{Slice(0, 1), plot::XAxis{}}));
}

TEST(AxisMenuData, CurrentRoleAndDisabledRoles)
{
    plot::AxisMenuData m = menu({4, 3});
    // Pressing the role an axis already has is refused.
    EXPECT_FALSE(m.setRole(0, AxisState::xAxis));
    plot::AxisMenuData one = menu({4});
    // A lone axis cannot be sliced or averaged, but it can move between x and y.
    EXPECT_FALSE(one.items()[0].axisData.isRoleEnabled(AxisState::slice));
    EXPECT_FALSE(one.items()[0].axisData.isRoleEnabled(AxisState::average));
    EXPECT_TRUE(one.items()[0].axisData.isRoleEnabled(AxisState::yAxis));
    EXPECT_FALSE(one.setRole(0, AxisState::average));
    EXPECT_EQ(roles(one), "x");
}

TEST(AxisMenuData, NoChangeLeavesNeitherPlottedAxis)
{
    // (x, y): y to slice gives (x, s); x to average would leave nothing to plot.
    plot::AxisMenuData m = menu({4, 3, 5});
    press(m, 1, AxisState::slice);
    EXPECT_EQ(roles(m), "x s a");
    ASSERT_TRUE(m.setRole(0, AxisState::average));
    // setRole accepts the change, but updateData returns false and restores the role, since
    // neither x nor y would remain.
    EXPECT_FALSE(m.updateData());
    EXPECT_EQ(roles(m), "x s a");
    EXPECT_TRUE(plot::isXAxis(m.descriptors()[0]));

    // The same for a lone y axis.
    plot::AxisMenuData y = menu({4, 3});
    press(y, 0, AxisState::yAxis);  // (y, a)
    EXPECT_EQ(roles(y), "y a");
    ASSERT_TRUE(y.setRole(0, AxisState::slice));
    EXPECT_FALSE(y.updateData());
    EXPECT_EQ(roles(y), "y a");
}

TEST(AxisMenuData, SliderValues)
{
    plot::AxisMenuData m = menu({10, 3});
    plot::AxisMenuItemData& item = m.items()[0];
    item.axisData.state = AxisState::slice;
    item.sliceSliderData.index = 4;
    // Slices are half-open, so index 4 is Slice(4, 5).
    EXPECT_EQ(item.descriptor(), plot::AxisDescriptor(Slice(4, 5)));
    item.axisData.state = AxisState::average;
    item.averageSliderData.setSliderValues(2.0, 6.0);
    // The average's upper end is inclusive, so 2..6 gives Slice(2, 7).
    EXPECT_EQ(item.descriptor(), plot::AxisDescriptor(Slice(2, 7)));
    // Swapped ends are ordered and fractional values drop to the index below: 2.5 gives 2 and 7.9
    // gives 7, so the result is Slice(2, 8) and the labels read 2.0 and 7.0.
    item.averageSliderData.setSliderValues(7.9, 2.5);
    EXPECT_EQ(item.descriptor(), plot::AxisDescriptor(Slice(2, 8)));
    EXPECT_EQ(item.averageSliderData.label_min(), "2.0 V");
    EXPECT_EQ(item.averageSliderData.label_max(), "7.0 V");

    // A 5-element axis: 5 divisions over 0..4, every division an index 0..4.
    plot::SliceSliderData slider(coordinates(5, 0.5), "s");
    EXPECT_EQ(slider.divisions(), 5);
    EXPECT_EQ(slider.maximum(), 4.0);
    std::vector<std::int64_t> seen;
    for (int d = 0; d <= slider.divisions(); ++d) {
        // The values 0, 0.8, 1.6, 2.4, 3.2 and 4.0 drop to the indexes 0, 0, 1, 2, 3 and 4.
        slider.setSliderValue(slider.maximum() * d / slider.divisions());
        seen.push_back(slider.index);
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 0, 1, 2, 3, 4}));
    // false means the index is unchanged: it is already 4.
    EXPECT_FALSE(slider.setSliderValue(4.0));
    EXPECT_TRUE(slider.setSliderValue(1.2));
    // Value 1.2 gives index 1, and the label shows that point's coordinate, 0.5 s.
    EXPECT_EQ(slider.label(), "0.5 s");
    // Values past the end clamp to the last index.
    EXPECT_TRUE(slider.setSliderValue(99));
    EXPECT_EQ(slider.index, 4);

    plot::AverageSliderData average(coordinates(5), "s");
    // An average starts over the whole axis, 0..4, with one division fewer than the point count.
    EXPECT_EQ(average.selectectedValues, (std::pair<double, double>{0.0, 4.0}));
    EXPECT_EQ(average.divisions(), 4);
}

TEST(AxisMenuData, SliderMoveKeepsTheKinds)
{
    plot::AxisMenuData m = menu({4, 3, 6});
    m.items()[2].averageSliderData.setSliderValues(1, 3);
    // Moving a slider only changes the descriptor: updateData reports a change and the roles stay.
    EXPECT_TRUE(m.updateData());
    EXPECT_EQ(m.descriptors()[2], plot::AxisDescriptor(Slice(1, 4)));
    EXPECT_EQ(roles(m), "x y a");
}

TEST(AxisMenuData, IndexesOfAKind)
{
    const plot::AxisDescriptorList list = {Slice(0, 1), plot::XAxis{}, Slice(2, 3), plot::YAxis{}};
    // getIndexes matches by kind only, so any Slice, whatever its bounds, finds the slices at 0
    // and 2.
    EXPECT_EQ(plot::getIndexes(list, Slice(9, 9)), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(plot::getIndexes(list, plot::XAxis{}), (std::vector<std::size_t>{1}));
    EXPECT_EQ(plot::getIndexes(list, plot::YAxis{}), (std::vector<std::size_t>{3}));
}
