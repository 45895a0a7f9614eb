/*
 * Tests of GraphModel, built on GraphData with values of shape (3, 4) and driven by role changes
 * made through its axis menu data. axisUpdate compares the menu with the current descriptor list.
 * It reports widgetChange when the plot kind changes, sliceChange for a slider move and noUpdate
 * otherwise. replacePlot then keeps the outgoing plot's live settings under the previous list and
 * returns settings for the new one. toggleFft and resetSettings use the same store, which the
 * tests check through settingsRetriever's size and by comparing transform objects by address.
 */
#include "plotting/core/graph_widget/graph_model.h"

#include <gtest/gtest.h>

#include <optional>

#include "array/base/generators.h"

namespace nd = sorvan::nd;
namespace plot = sorvan::plot;
using nd::Slice;
using plot::AxisState;
using plot::UpdateType;

namespace {

// Gives n consecutive values from start, e.g. ramp(3, 0.0) is 0, 1, 2.
nd::ndarray ramp(std::int64_t n, double start)
{
    nd::ndarray a = nd::zeros({n});
    for (std::int64_t i = 0; i < n; ++i) {
        a.flat().set(i, start + static_cast<double>(i));
    }
    return a;
}

// Values of shape (3, 4): coordinates f (4, along axis 1) then t (3, along axis 0).
plot::GraphData mapData()
{
    // Time's coordinates 0, 1, 2 equal their indices, so the slider value 2.0 used below and the
    // slice position agree.
    return plot::GraphData({ramp(4, 10.0), ramp(3, 0.0), nd::zeros({3, 4})},
                           {"Frequency", "Time", "Power"}, {"Hz", "s", "W"});
}

// What the plot of the given settings hands back when it is replaced: new settings around the
// same transform object, as the plots' getSettings() do.
plot::PlotSettings live(const plot::SharedPlotSettings& shown)
{
    // A copied 2-D settings object keeps the same transform object, which later checks compare by
    // address; the 1-D one is rebuilt around only its transform.
    if (shown->is2D()) {
        plot::Settings2D s = shown->settings2D();
        return plot::PlotSettings(s);
    }
    return plot::PlotSettings(plot::Settings1D{shown->settings1D().imageTransfrom});
}

}  // namespace

// The initial list gives both dimensions an axis role, so the (3, 4) values make a colour mesh
// with 2-D settings, and nothing is stored before a plot is replaced.
TEST(GraphModel, StartsOnTheMenusInitialList)
{
    plot::GraphModel model(mapData());
    EXPECT_EQ(model.currentState(), (plot::AxisDescriptorList{plot::XAxis{}, plot::YAxis{}}));
    EXPECT_TRUE(model.isColourMesh());
    EXPECT_EQ(model.valuesName(), "Power");
    EXPECT_TRUE(model.initialSettings()->is2D());
    EXPECT_EQ(model.settingsRetriever().size(), 0u);
}

TEST(GraphModel, SliderMovesChangeDataRoleChangesThePlot)
{
    plot::GraphModel model(mapData());
    // Making dimension 1 a slice starts it at Slice(0, 1) and turns the mesh into a line plot,
    // hence widgetChange.
    ASSERT_TRUE(model.axisMenuData().setRole(1, AxisState::slice));
    plot::GraphModel::AxisChange change = model.axisUpdate();
    EXPECT_EQ(change.type, UpdateType::widgetChange);
    EXPECT_EQ(change.previous, (plot::AxisDescriptorList{plot::XAxis{}, plot::YAxis{}}));
    EXPECT_EQ(model.currentState(), (plot::AxisDescriptorList{plot::XAxis{}, Slice(0, 1)}));
    EXPECT_FALSE(model.isColourMesh());

    // Only the slider moves, so the plot kind stays and the change is sliceChange with slice [2,
    // 3).
    model.axisMenuData().items()[1].sliceSliderData.setSliderValue(2.0);
    change = model.axisUpdate();
    EXPECT_EQ(change.type, UpdateType::sliceChange);
    EXPECT_EQ(model.currentState(), (plot::AxisDescriptorList{plot::XAxis{}, Slice(2, 3)}));

    // Nothing moved.
    EXPECT_EQ(model.axisUpdate().type, UpdateType::noUpdate);
}

TEST(GraphModel, RolesSwitchedAndBackRestoreTheView)
{
    plot::GraphModel model(mapData());
    plot::SharedPlotSettings mesh = model.initialSettings();
    // A changed zoom and changed colour limits show later whether this entry was kept.
    mesh->imageTransfrom()->setScaleX(2.5);
    mesh->settings2D().limits = {0.2, 0.9};

    model.axisMenuData().setRole(1, AxisState::slice);
    plot::GraphModel::AxisChange change = model.axisUpdate();
    // The mesh's settings are stored under change.previous; the new line plot starts with an
    // identity transform.
    plot::SharedPlotSettings line = model.replacePlot(change.previous, live(mesh));
    ASSERT_TRUE(line->is1D());
    EXPECT_TRUE(line->imageTransfrom()->isIdentity());
    line->imageTransfrom()->setTranslateY(-40.0);

    model.axisMenuData().setRole(1, AxisState::yAxis);
    change = model.axisUpdate();
    ASSERT_EQ(change.type, UpdateType::widgetChange);
    // Returning to the mesh list retrieves the stored entry instead of building a default.
    plot::SharedPlotSettings back = model.replacePlot(change.previous, live(line));
    ASSERT_TRUE(back->is2D());
    // The very transform object of the first plot, so the zoom is the one left.
    EXPECT_EQ(back->imageTransfrom(), mesh->imageTransfrom());
    EXPECT_EQ(back->imageTransfrom()->scaleX(), 2.5);
    EXPECT_EQ(back->settings2D().limits, (plot::ColourLimits{0.2, 0.9}));

    // And the line plot's view is kept under its own list.
    model.axisMenuData().setRole(1, AxisState::slice);
    change = model.axisUpdate();
    // The line plot's entry, stored by the previous replacePlot, comes back with its translation.
    plot::SharedPlotSettings lineAgain = model.replacePlot(change.previous, live(back));
    EXPECT_EQ(lineAgain->imageTransfrom()->translateY(), -40.0);
}

TEST(GraphModel, AReplacedPlotWithoutLiveStateStoresNothing)
{
    plot::GraphModel model(mapData());
    model.axisMenuData().setRole(1, AxisState::slice);
    plot::GraphModel::AxisChange change = model.axisUpdate();
    // With nullopt there are no live settings to keep, so the store stays empty.
    plot::SharedPlotSettings line = model.replacePlot(change.previous, std::nullopt);
    EXPECT_TRUE(line->is1D());
    EXPECT_EQ(model.settingsRetriever().size(), 0u);
}

TEST(GraphModel, FftToggledTwiceRestoresEachViewsSettings)
{
    plot::GraphModel model(mapData());
    plot::SharedPlotSettings plain = model.initialSettings();
    plain->imageTransfrom()->setScaleY(3.0);

    // Entering the FFT view stores the plain view's settings and starts the transform view from
    // identity.
    plot::SharedPlotSettings fft = model.toggleFft(live(plain));
    EXPECT_TRUE(model.fftView());
    EXPECT_TRUE(model.graphData().fft);
    EXPECT_TRUE(fft->imageTransfrom()->isIdentity());
    fft->imageTransfrom()->setTranslateX(7.0);

    plot::SharedPlotSettings plainAgain = model.toggleFft(live(fft));
    EXPECT_FALSE(model.fftView());
    EXPECT_EQ(plainAgain->imageTransfrom(), plain->imageTransfrom());
    EXPECT_EQ(plainAgain->imageTransfrom()->scaleY(), 3.0);

    plot::SharedPlotSettings fftAgain = model.toggleFft(live(plainAgain));
    EXPECT_EQ(fftAgain->imageTransfrom()->translateX(), 7.0);
    // Three toggles leave two entries, one for each view.
    EXPECT_EQ(model.settingsRetriever().size(), 2u);
}

TEST(GraphModel, ResetGivesTheStoredEntryWithIdentityOrADefault)
{
    plot::GraphModel model(mapData());
    // Nothing stored yet: a new default, with the default map and limits.
    plot::SharedPlotSettings shown = model.initialSettings();
    shown->settings2D().limits = {0.3, 0.4};
    shown->imageTransfrom()->setScaleX(4.0);
    // With no stored entry for the current list, reset builds new defaults and leaves shown
    // untouched.
    plot::SharedPlotSettings reset = model.resetSettings();
    EXPECT_NE(reset, shown);
    EXPECT_EQ(reset->settings2D().limits, (plot::ColourLimits{0.0, 1.0}));
    EXPECT_EQ(reset->settings2D().handles, plot::returnSettings2DDefault().handles);
    EXPECT_TRUE(reset->imageTransfrom()->isIdentity());

    // A stored entry is reset in place.
    model.axisMenuData().setRole(1, AxisState::slice);
    plot::SharedPlotSettings line = model.replacePlot(model.axisUpdate().previous, live(shown));
    model.axisMenuData().setRole(1, AxisState::yAxis);
    plot::SharedPlotSettings back = model.replacePlot(model.axisUpdate().previous, live(line));
    ASSERT_EQ(back->imageTransfrom()->scaleX(), 4.0);
    // A stored entry is returned itself: its transform goes back to identity while its colour
    // limits stay.
    plot::SharedPlotSettings resetStored = model.resetSettings();
    EXPECT_EQ(resetStored, back);
    EXPECT_TRUE(back->imageTransfrom()->isIdentity());
    EXPECT_EQ(back->settings2D().limits, (plot::ColourLimits{0.3, 0.4}));
}
