/*
 * Tests PlotSettingsRetriever, which stores shared plot settings under a key made of an axis
 * descriptor list and an FFT flag. It also covers the default 1D and 2D settings, the rule that
 * stored settings are handed back by reference so zooms and resets reach the store, how keys
 * compare and hash, and determineUpdateType's ranking of changes between two descriptor lists.
 */
#include "plotting/core/graph_widget/plot_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "plotting/core/graph_widget/update_type.h"

namespace plot = sorvan::plot;
using sorvan::nd::Slice;

namespace {
// One axis and one slice: retrieving with this list gives 1D settings.
const plot::AxisDescriptorList kLine = {plot::XAxis{}, Slice(0, 1)};
// Two axes give 2D settings.
const plot::AxisDescriptorList kMesh = {plot::XAxis{}, plot::YAxis{}};
// The same descriptors in the other order, which is a different key.
const plot::AxisDescriptorList kMeshSwapped = {plot::YAxis{}, plot::XAxis{}};
}  // namespace

TEST(PlotSettings, Defaults)
{
    plot::PlotSettingsRetriever store;
    const plot::SharedPlotSettings line = store.retrieveSettings(kLine);
    ASSERT_TRUE(line->is1D());
    EXPECT_TRUE(line->settings1D().imageTransfrom->isIdentity());
    // Asking for the other kind of settings throws std::invalid_argument.
    EXPECT_THROW(line->settings2D(), std::invalid_argument);

    const plot::SharedPlotSettings mesh = store.retrieveSettings(kMesh);
    ASSERT_TRUE(mesh->is2D());
    const plot::Settings2D& s = mesh->settings2D();
    // The default colour map has five handles at even positions from 0 to 1, each with a packed
    // colour word.
    EXPECT_EQ(s.handles, (std::vector<plot::ColourHandle>{{0.0, 0xFFFCFDBF},
                                                          {0.25, 0xFFFC8961},
                                                          {0.5, 0xFFB73779},
                                                          {0.75, 0xFF51127C},
                                                          {1.0, 0xFF000004}}));
    EXPECT_EQ(s.limits, (plot::ColourLimits{0.0, 1.0}));
    EXPECT_TRUE(s.imageTransfrom->isIdentity());
    try {
        mesh->settings1D();
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Settings has an invalid type.");
    }
    // Defaults are not stored.
    EXPECT_EQ(store.size(), 0u);
}

TEST(PlotSettings, DefaultsAreNeverShared)
{
    plot::Settings1D a = plot::returnSettings1DDefault();
    plot::Settings1D b = plot::returnSettings1DDefault();
    a.imageTransfrom->setScaleX(3);
    // Each call to returnSettings1DDefault gives its own transform object, so scaling one leaves
    // the other at 1.
    EXPECT_EQ(b.imageTransfrom->scaleX(), 1.0);
    plot::Settings2D c = plot::returnSettings2DDefault();
    plot::Settings2D d = plot::returnSettings2DDefault();
    c.handles.pop_back();
    // The handle vector is copied per default as well, so c's pop_back leaves d with five handles.
    EXPECT_EQ(d.handles.size(), 5u);
}

TEST(PlotSettings, StoredSettingsAreSharedByReference)
{
    plot::PlotSettingsRetriever store;
    plot::SharedPlotSettings live = store.retrieveSettings(kMesh);
    // The plot zooms: its transform is the settings' transform.
    plot::SharedTransform transform = live->imageTransfrom();
    transform->setScaleX(2.5);
    transform->setTranslateY(-40);
    // The store keeps this shared pointer, not a copy of the settings.
    store.addSettings(kMesh, live);

    plot::SharedPlotSettings again = store.retrieveSettings(kMesh);
    // The same object comes back, so its transform still shows the zoom.
    EXPECT_EQ(again.get(), live.get());
    EXPECT_EQ(again->imageTransfrom()->scaleX(), 2.5);
    // The reset sets the retrieved transform to identity, which is the stored one.
    again->imageTransfrom()->setIdentity();
    EXPECT_TRUE(store.retrieveSettings(kMesh)->imageTransfrom()->isIdentity());
    EXPECT_TRUE(transform->isIdentity());
}

TEST(PlotSettings, KeyedByTheWholeList)
{
    plot::PlotSettingsRetriever store;
    auto stored = std::make_shared<plot::PlotSettings>(plot::returnSettings2DDefault());
    store.addSettings(kMesh, stored);
    // Order counts in the key: the swapped list finds nothing stored and gets a fresh default.
    EXPECT_NE(store.retrieveSettings(kMeshSwapped).get(), stored.get());

    // Slice positions are part of the key, compared by value.
    auto line = std::make_shared<plot::PlotSettings>(plot::returnSettings1DDefault());
    store.addSettings({plot::XAxis{}, Slice(2, 3)}, line);
    EXPECT_EQ(store.retrieveSettings({plot::XAxis{}, Slice(2, 3)}).get(), line.get());
    // Slice(2, 4) differs from Slice(2, 3), so it misses the stored entry.
    EXPECT_NE(store.retrieveSettings({plot::XAxis{}, Slice(2, 4)}).get(), line.get());

    // Replacing an entry.
    auto other = std::make_shared<plot::PlotSettings>(plot::returnSettings2DDefault());
    store.addSettings(kMesh, other);
    // Adding under an existing key replaces the earlier settings.
    EXPECT_EQ(store.retrieveSettings(kMesh).get(), other.get());
}

TEST(PlotSettings, FftViewKeptApart)
{
    plot::PlotSettingsRetriever store;
    plot::SharedPlotSettings plain = store.retrieveSettings(kLine);
    plain->imageTransfrom()->setScaleY(4);

    // Entering the FFT view stores the plain view and takes the FFT one.
    store.addSettings(kLine, plain);
    // The FFT flag makes a separate entry; none is stored yet, so fresh identity defaults come
    // back.
    plot::SharedPlotSettings fft = store.retrieveSettings(plot::SettingsKey{kLine, true});
    EXPECT_NE(fft.get(), plain.get());
    EXPECT_TRUE(fft->imageTransfrom()->isIdentity());
    fft->imageTransfrom()->setScaleY(9);

    // Leaving it stores the FFT view and gives the plain one back unchanged.
    store.addSettings(plot::SettingsKey{kLine, true}, fft);
    EXPECT_EQ(store.retrieveSettings(kLine)->imageTransfrom()->scaleY(), 4);
    EXPECT_EQ(store.retrieveSettings(plot::SettingsKey{kLine, true})->imageTransfrom()->scaleY(),
              9);
    // The flag is part of the hash as well as of equality.
    EXPECT_NE(plot::SettingsKey(kLine, false).hash(), plot::SettingsKey(kLine, true).hash());
}

TEST(PlotSettings, EqualListsHashEqually)
{
    const plot::SettingsKey a{{plot::XAxis{}, plot::YAxis{}, Slice(1, 2)}, false};
    const plot::SettingsKey b{{plot::XAxis{}, plot::YAxis{}, Slice(1, 2)}, false};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // Axis markers hash as the fixed integers -1 and -2, and a slice hashes with its own hash.
    EXPECT_EQ(plot::hashDescriptor(plot::XAxis{}), std::hash<std::int64_t>{}(-1));
    EXPECT_EQ(plot::hashDescriptor(plot::YAxis{}), std::hash<std::int64_t>{}(-2));
    EXPECT_EQ(plot::hashDescriptor(Slice(1, 2)), Slice(1, 2).hash());
}

TEST(UpdateType, Comparison)
{
    using plot::UpdateType;
    const plot::AxisDescriptorList xy = {plot::XAxis{}, plot::YAxis{}, Slice(0, 5)};
    // Identical lists need no update.
    EXPECT_EQ(plot::determineUpdateType(xy, xy), UpdateType::noUpdate);
    // Only a slice position changed, at the same index: sliceChange.
    EXPECT_EQ(plot::determineUpdateType(xy, {plot::XAxis{}, plot::YAxis{}, Slice(2, 5)}),
              UpdateType::sliceChange);
    // An axis became a slice, which changes the kind of widget: widgetChange.
    EXPECT_EQ(plot::determineUpdateType(xy, {plot::XAxis{}, Slice(0, 1), Slice(2, 5)}),
              UpdateType::widgetChange);
    // Only the common positions count.
    EXPECT_EQ(plot::determineUpdateType(xy, {plot::XAxis{}, plot::YAxis{}}), UpdateType::noUpdate);
}
