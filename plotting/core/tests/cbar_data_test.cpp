// The colour bar model: handle views, added colours, limits, the window drag, notifications,
// and the colour rules it shares with the image.

#include "plotting/core/colour_bar/cbar_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "array/base/generators.h"
#include "plotting/core/colour_bar/bin_counts.h"
#include "plotting/core/colour_bar/built_in_color_maps.h"
#include "plotting/core/colour_bar/colour_interpolation.h"
#include "plotting/core/utility/number_text.h"

namespace plot = sorvan::plot;
namespace nd = sorvan::nd;
using plot::CBarData;
using plot::ColourHandle;
using plot::HandleList;

namespace {

// Opaque test colours. kA and kB differ by 0x30 in each of red, green and blue, so mixing them
// halfway adds 0x18 to each of kA's channels.
constexpr plot::ArgbColour kA = 0xFF102030;
constexpr plot::ArgbColour kB = 0xFF405060;
constexpr plot::ArgbColour kBlack = 0xFF000000;
constexpr plot::ArgbColour kWhite = 0xFFFFFFFF;

// Five stops at quarter positions. Later tests show this list equals built-in map 6. With limits 0
// to 1, both views of the model return it unchanged.
const HandleList kDefault = {{0.0, 0xFFFCFDBF},
                             {0.25, 0xFFFC8961},
                             {0.5, 0xFFB73779},
                             {0.75, 0xFF51127C},
                             {1.0, 0xFF000004}};

// A model with a made-up histogram (zMin -2, zMax 4) and the given handles and limits.
struct Model
{
    // Builds the model from 30 equal counts over the edges below, so only the histogram's end
    // values matter here. Handles and limits are set before the counter is connected, so notified
    // counts only what a test does afterwards.
    explicit Model(HandleList handles, plot::ColourLimits limits = {0.0, 1.0})
        : data(std::vector<double>(30, 0.5), nd_edges(), QStringLiteral("Current"),
               QStringLiteral("A"))
    {
        data.setHandleList(std::make_shared<HandleList>(std::move(handles)));
        data.setLimits(limits);
        QObject::connect(&data, &CBarData::changed, [this] { ++notified; });
    }
    // 31 edges from -2.0 in steps of 0.2, the last being -2.0 + 0.2 * 30 = 4.0. The first and last
    // edges are what zMin() and zMax() report.
    static std::vector<double> nd_edges()
    {
        std::vector<double> e;
        for (int k = 0; k <= 30; ++k) {
            e.push_back(-2.0 + 0.2 * k);
        }
        return e;
    }
    CBarData data;
    int notified = 0;
};

}  // namespace

// Each channel goes from a to b by t, is cut toward zero and is held within 0..255. In the third
// case, alpha 0x80 + 0.25 * 0x7F = 159.75 gives 0x9F, red 255 - 63.75 = 191.25 gives 0xBF, and
// blue 63.75 gives 0x3F. A NaN t yields zero in all four channels, alpha included.
TEST(ColourInterpolation, ChannelsTruncatedAndClamped)
{
    struct Case
    {
        plot::ArgbColour a, b;
        double t;
        plot::ArgbColour expected;
    };
    const Case cases[] = {
        {kBlack, kWhite, 0.5, 0xFF7F7F7F},  // 127.5 truncated
        {kWhite, kBlack, 0.5, 0xFF7F7F7F},  // 127.5 going down
        {0x80FF0000, 0xFF0000FF, 0.25, 0x9FBF003F},
        {0x00000000, kWhite, 1.2, 0xFFFFFFFF},   // beyond the end: clamped to 255
        {0xFF808080, kWhite, -0.5, 0xFF404040},  // 64.5 truncated
        {0xFF808080, kBlack, 2.0, 0xFF000000},   // below 0: clamped to 0
        {kA, kB, 0.0, kA},
        {kA, kB, 1.0, kB},
        {kA, kB, std::numeric_limits<double>::quiet_NaN(), 0x00000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plot::interpolateColour(c.a, c.b, c.t), c.expected)
            << std::hex << c.a << " " << c.b << " t=" << c.t;
    }
}

TEST(ColourInterpolation, PixelWordAndLuminance)
{
    // pixelOf exchanges the red and blue bytes and leaves alpha and green where they are.
    EXPECT_EQ(plot::pixelOf(0xFF112233), 0xFF332211u);
    EXPECT_EQ(plot::pixelOf(0x80FF0000), 0x800000FFu);
    EXPECT_DOUBLE_EQ(plot::relativeLuminance(kBlack), 0.0);
    EXPECT_DOUBLE_EQ(plot::relativeLuminance(kWhite), 1.0);
    // Pure yellow's luminance is the red weight plus the green weight of the relative-luminance
    // formula, 0.2126 + 0.7152.
    EXPECT_NEAR(plot::relativeLuminance(0xFFFFFF00), 0.9278, 1e-4);
    EXPECT_NEAR(plot::relativeLuminance(0xFF000004), 0.0001, 1e-4);
}

TEST(CBarData, DefaultMapViewsEqualTheList)
{
    Model m(kDefault);
    EXPECT_EQ(m.data.getSortedHandles(), kDefault);
    EXPECT_EQ(m.data.cBarHandles(), kDefault);
}

// When no handle sits at 0 or 1, the sorted view repeats the first colour at 0 and the last at 1.
// Here kA is copied down from 0.3 and kB up from 0.7.
TEST(CBarData, SortedHandlesArePaddedToBothEnds)
{
    Model m({{0.7, kB}, {0.3, kA}});
    const HandleList expected = {{0.0, kA}, {0.3, kA}, {0.7, kB}, {1.0, kB}};
    EXPECT_EQ(m.data.getSortedHandles(), expected);
    // The views are copies.
    HandleList copy = m.data.getSortedHandles();
    // Clearing the returned list leaves the model's two handles, so the view is a separate list.
    copy.clear();
    EXPECT_EQ(m.data.handles().size(), 2u);
}

TEST(CBarData, EqualPositionsKeepListOrder)
{
    Model m({{0.5, kB}, {0.5, kA}, {0.0, kBlack}});
    // The sort is stable, so the two handles at 0.5 keep kB before kA. The pad at 1 takes kA, the
    // last in sorted order. Nothing is added at 0 because a handle already sits there.
    const HandleList expected = {{0.0, kBlack}, {0.5, kB}, {0.5, kA}, {1.0, kA}};
    EXPECT_EQ(m.data.getSortedHandles(), expected);
}

TEST(CBarData, ColourHandlesMappedIntoTheLimits)
{
    Model m(kDefault, {0.25, 0.75});
    // Each position p becomes low + p * (high - low); for instance 0.25 maps to 0.25 + 0.25 * 0.5
    // = 0.375. The end colours then pad the bar out to 0 and 1.
    const HandleList expected = {{0.0, 0xFFFCFDBF}, {0.25, 0xFFFCFDBF},  {0.375, 0xFFFC8961},
                                 {0.5, 0xFFB73779}, {0.625, 0xFF51127C}, {0.75, 0xFF000004},
                                 {1.0, 0xFF000004}};
    EXPECT_EQ(m.data.cBarHandles(), expected);

    // The list's order does not matter.
    Model shuffled({kDefault[3], kDefault[0], kDefault[4], kDefault[2], kDefault[1]}, {0.25, 0.75});
    EXPECT_EQ(shuffled.data.cBarHandles(), expected);
}

TEST(CBarData, AddTakesTheMapsColourThere)
{
    struct Case
    {
        HandleList handles;
        double position;
        ColourHandle appended;
    };
    // add() reads the colour of the sorted, padded view at the position and appends a handle
    // there. In the fourth case 0.5 is halfway from kA at 0.3 to kB at 0.7, so each channel gains
    // 0x18, giving 0xFF283848. A single handle is padded to both ends, so every point on the bar
    // gets its colour.
    const Case cases[] = {
        {{{0.0, kBlack}, {1.0, kWhite}}, 0.5, {0.5, 0xFF7F7F7F}},
        {{{0.0, kBlack}, {1.0, kWhite}}, 1.0, {1.0, kWhite}},  // beyond every position
        {{{0.0, kBlack}, {1.0, kWhite}}, 0.0, {0.0, 0xFF000000}},
        {{{0.7, kB}, {0.3, kA}}, 0.5, {0.5, 0xFF283848}},  // unsorted list, sorted view
        {{{0.7, kB}, {0.3, kA}}, 0.1, {0.1, kA}},          // on the padded start
        {{{0.4, kWhite}}, 0.9, {0.9, kWhite}},
    };
    for (const Case& c : cases) {
        Model m(c.handles);
        m.data.add(c.position);
        ASSERT_EQ(m.data.handles().size(), c.handles.size() + 1);
        EXPECT_EQ(m.data.handles().back(), c.appended) << "at " << c.position;
        // Appended, not sorted in.
        EXPECT_TRUE(std::equal(c.handles.begin(), c.handles.end(), m.data.handles().begin()));
        // Each add notifies exactly once.
        EXPECT_EQ(m.notified, 1);
    }
}

TEST(CBarData, LimitUpdateOrdersThePair)
{
    struct Case
    {
        plot::ColourLimits before;
        int index;
        double position;
        plot::ColourLimits after;
    };
    // The given limit is replaced and the pair is then put in ascending order. So moving the low
    // limit from 0.2 to 0.8, past a high of 0.6, yields {0.6, 0.8}. An index of 5 or -1 changes
    // nothing but still emits changed once.
    const Case cases[] = {
        {{0.2, 0.6}, 0, 0.8, {0.6, 0.8}},  // the lower limit dragged past the upper
        {{0.2, 0.6}, 1, 0.1, {0.1, 0.2}},  {{0.2, 0.6}, 0, 0.4, {0.4, 0.6}},
        {{0.2, 0.6}, 5, 0.1, {0.2, 0.6}},  // no such limit: unchanged, still notifies
        {{0.2, 0.6}, -1, 0.9, {0.2, 0.6}},
    };
    for (const Case& c : cases) {
        Model m(kDefault, c.before);
        m.data.limitUpdate(c.index, c.position);
        EXPECT_EQ(m.data.limits(), c.after) << c.index << " " << c.position;
        EXPECT_EQ(m.notified, 1);
    }
}

TEST(CBarData, WindowDragKeepsItsWidthAndStopsAtTheEnds)
{
    struct Case
    {
        double to;
        plot::ColourLimits expected;
    };
    // The drag starts at 0.375 with limits {0.25, 0.5}. Each case shifts the window by to - 0.375,
    // then pushes it back inside 0..1 with its width of 0.25 kept. For to = 1.0 the shift is
    // 0.625, giving {0.875, 1.125}, which stops at {0.75, 1.0}. For to = 0.0 the window would be
    // {-0.125, 0.125}, which stops at {0.0, 0.25}.
    const Case cases[] = {
        {0.125, {0.0, 0.25}},  {0.875, {0.75, 1.0}}, {1.0, {0.75, 1.0}},
        {0.5, {0.375, 0.625}}, {0.0, {0.0, 0.25}},   {0.375, {0.25, 0.5}},
    };
    for (const Case& c : cases) {
        Model m(kDefault, {0.25, 0.5});
        // Recording the start emits nothing; only the two updates below notify.
        m.data.startLimitTranslationUpdate(0.375);
        EXPECT_EQ(m.notified, 0);
        // Every step counts from the drag start, not from the step before.
        m.data.limitTranslationUpdate(0.6);
        // The step to 0.6 places the window at {0.475, 0.725}, but this step still shifts from the
        // recorded start, so the result depends only on c.to.
        m.data.limitTranslationUpdate(c.to);
        EXPECT_EQ(m.data.limits(), c.expected) << "to " << c.to;
        EXPECT_DOUBLE_EQ(m.data.limits().high - m.data.limits().low, 0.25);
        EXPECT_EQ(m.notified, 2);
    }
}

TEST(CBarData, DragStartRecordsAscendingLimits)
{
    Model m(kDefault);
    // setLimits puts a reversed pair in order and, as the count below shows, does not emit
    // changed.
    m.data.setLimits({0.6, 0.2});
    EXPECT_EQ(m.data.limits(), (plot::ColourLimits{0.2, 0.6}));
    m.data.startLimitTranslationUpdate(0.3);
    // The drag start keeps the ordered limits and the pointer position that later translation
    // updates measure from.
    EXPECT_EQ(m.data.dragStart().limits, (plot::ColourLimits{0.2, 0.6}));
    EXPECT_EQ(m.data.dragStart().position, 0.3);
    EXPECT_EQ(m.notified, 0);
}

TEST(CBarData, PopAndUpdateIgnoreStaleIndices)
{
    Model m({{0.0, kA}, {1.0, kB}});
    // Index 2 is one past the end of the two handles, so both calls return false and emit nothing.
    EXPECT_FALSE(m.data.pop(2));
    EXPECT_FALSE(m.data.handleUpdate(2, {0.5, kA}));
    EXPECT_EQ(m.notified, 0);
    // handleUpdate replaces the handle in place without re-sorting and notifies once. pop(0) then
    // removes the first handle and notifies once more.
    EXPECT_TRUE(m.data.handleUpdate(1, {0.5, kWhite}));
    EXPECT_EQ(m.data.handles(), (HandleList{{0.0, kA}, {0.5, kWhite}}));
    EXPECT_TRUE(m.data.pop(0));
    EXPECT_EQ(m.data.handles(), (HandleList{{0.5, kWhite}}));
    EXPECT_EQ(m.notified, 2);
}

TEST(CBarData, NewHandlesAreCopiedAndNotifyOnce)
{
    Model m({{0.0, kA}, {0.2, kB}, {0.4, kA}, {1.0, kB}});
    // Map 6 holds the same stops as kDefault. Clearing the local copy after handing it over shows
    // the model keeps its own list, and the whole replacement notifies only once.
    HandleList map = plot::builtInColorMaps()[6];
    m.data.provideNewHandles(map);
    map.clear();
    EXPECT_EQ(m.data.handles(), kDefault);
    EXPECT_EQ(m.notified, 1);
}

TEST(CBarData, SharesTheHandleListItIsGiven)
{
    plot::Settings2D settings = plot::returnSettings2DDefault();
    auto shared = std::make_shared<plot::PlotSettings>(settings);
    CBarData data({}, {}, {}, {});
    // The aliasing shared_ptr keeps the settings object alive while pointing at its handle list.
    // add() therefore writes straight into the settings, and the five default stops become six.
    data.setHandleList(plot::SharedHandleList(shared, &shared->settings2D().handles));
    data.add(0.1);
    EXPECT_EQ(shared->settings2D().handles.size(), 6u);
}

TEST(CBarData, EndValuesFromTheHistogram)
{
    Model m(kDefault);
    // zMin and zMax are the first and last histogram edges, -2 and 4 here.
    EXPECT_DOUBLE_EQ(m.data.zMin(), -2.0);
    EXPECT_DOUBLE_EQ(m.data.zMax(), 4.0);
    EXPECT_TRUE(m.data.hasFiniteRange());
}

// These two need the array library at run time.
TEST(CBarData, HistogramOfValues)
{
    // 61 values from -3 to 27 in steps of 0.5 fall into 30 bins of width 1.
    const nd::ndarray values = nd::linspace(-3.0, 27.0, 61);
    CBarData data(values, QStringLiteral("Current"), QStringLiteral("A"));
    ASSERT_EQ(data.histCounts().size(), 30u);
    ASSERT_EQ(data.binEdges().size(), 31u);
    EXPECT_DOUBLE_EQ(data.zMin(), -3.0);
    EXPECT_DOUBLE_EQ(data.zMax(), 27.0);
    // 61 values over 30 bins cannot fill them evenly: the counts, normalised, span [0, 1].
    const auto [lo, hi] = std::minmax_element(data.histCounts().begin(), data.histCounts().end());
    EXPECT_DOUBLE_EQ(*lo, 0.0);
    EXPECT_DOUBLE_EQ(*hi, 1.0);
    // A model built from values starts with no handles and with limits 0 to 1.
    EXPECT_TRUE(data.handles().empty());
    EXPECT_EQ(data.limits(), (plot::ColourLimits{0.0, 1.0}));

    // New data: the histogram follows, handles and limits stay.
    data.setHandleList(std::make_shared<HandleList>(kDefault));
    data.setLimits({0.1, 0.7});
    // Replacing the values recomputes the histogram and its end values only.
    data.setValues(nd::linspace(100.0, 160.0, 31));
    EXPECT_DOUBLE_EQ(data.zMin(), 100.0);
    EXPECT_DOUBLE_EQ(data.zMax(), 160.0);
    EXPECT_EQ(data.handles(), kDefault);
    EXPECT_EQ(data.limits(), (plot::ColourLimits{0.1, 0.7}));
}

TEST(CBarData, NoFiniteValueGivesNoFiniteRange)
{
    nd::ndarray values = nd::zeros({4, 3});
    for (int i = 0; i < 12; ++i) {
        values.flat()[i] = std::numeric_limits<double>::quiet_NaN();
    }
    CBarData data(values, QStringLiteral("Current"), QStringLiteral("A"));
    // Twelve NaN values leave no finite end, so the range is reported as not finite.
    EXPECT_FALSE(data.hasFiniteRange());
}

// Counted by a pass of the program's own, in pieces and in parts added up, the histogram is the
// array library's to the last count and edge: values on the edges, just below the highest, the
// highest repeated, NaN, all equal, negative, spread over many magnitudes.
TEST(BinCounts, TheArrayLibrarysHistogram)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Value sets that test the bin rules, each compared with histogramOf's result: integers on
    // every edge of 30 bins; NaNs next to a value just below the maximum; one repeated value;
    // signed zeros with a tiny negative. Two more are appended below: a wide spread, and the
    // doubles around a histogram's edges.
    std::vector<std::vector<double>> cases = {
        {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
         16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30},
        {1, nan, 3, 3, nan, std::nextafter(3.0, 0.0), 1},
        {5, 5, 5},
        {-2.5, -1e-300, 0.0, -0.0, 7.25, -2.5, 7.25},
    };
    std::vector<double> spread;
    for (int k = 0; k < 5000; ++k) {
        // Values in 0..2 scaled by powers of two from 2^-20 to 2^20, then shifted down by 0, 3e5
        // or 6e5 in turn.
        spread.push_back(std::ldexp(std::sin(k * 0.37) + 1.0, k % 41 - 20) - 3.0e5 * (k % 3));
    }
    cases.push_back(spread);
    std::vector<double> edges;  // every edge of a range, and the doubles beside them
    // The edges of a 7-value ramp from -1 to 2, each with its neighbouring doubles on both sides.
    const CBarData::Histogram ramp = CBarData::histogramOf(nd::linspace(-1.0, 2.0, 7));
    for (double e : ramp.edges) {
        edges.insert(edges.end(), {std::nextafter(e, -10.0), e, std::nextafter(e, 10.0)});
    }
    // The outer neighbours would widen the range, so restoring -1 and 2 keeps the range equal to
    // the ramp's and its inner edges stay edges.
    edges.front() = -1.0;
    edges.back() = 2.0;
    cases.push_back(edges);
    for (const std::vector<double>& values : cases) {
        SCOPED_TRACE(values.size());
        nd::ndarray array = nd::zeros({static_cast<std::int64_t>(values.size())});
        array.flat().write(0, values);
        const CBarData::Histogram want = CBarData::histogramOf(array);
        // NaN compares false both ways, so it never becomes lo or hi, and the range covers only
        // the numbers.
        double lo = HUGE_VAL;
        double hi = -HUGE_VAL;
        for (double v : values) {
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        plot::BinCounts whole(lo, hi);
        whole.add(values);
        plot::BinCounts parts(lo, hi);
        // The values are also counted in two pieces that are merged in reverse order, so the
        // merged counts must not depend on the order of the pieces.
        const std::size_t cut = values.size() / 3;
        plot::BinCounts first(lo, hi);
        first.add(std::span(values).first(cut));
        plot::BinCounts rest(lo, hi);
        rest.add(std::span(values).subspan(cut));
        parts.add(rest);
        parts.add(first);
        for (const plot::BinCounts* counted : {&whole, &parts}) {
            // seen() counts every value passed in, NaN included.
            EXPECT_EQ(counted->seen(), static_cast<std::int64_t>(values.size()));
            const CBarData::Histogram got = counted->histogram();
            EXPECT_EQ(got.counts, want.counts);
            EXPECT_EQ(got.edges, want.edges);
        }
    }
}

// Every stop of every map, in menu order, written out.
TEST(BuiltInColorMaps, TheSevenMapsStopByStop)
{
    const std::vector<HandleList> expected = {
        {{0.0, 0xFFB2182B}, {0.5, 0xFFFFFFFF}, {1.0, 0xFF2166AC}},
        {{0.0, 0xFF352A87},
         {0.25, 0xFF1485D4},
         {0.5, 0xFF38B99E},
         {0.75, 0xFFD9BA56},
         {1.0, 0xFFF9FB0E}},
        {{0.0, 0xFFFDE725},
         {0.25, 0xFF5EC962},
         {0.5, 0xFF21918C},
         {0.75, 0xFF3B528B},
         {1.0, 0xFF440154}},
        {{0.0, 0xFFF0F921},
         {0.25, 0xFFF89540},
         {0.5, 0xFFCC4778},
         {0.75, 0xFF7E03A8},
         {1.0, 0xFF0D0887}},
        {{0.0, 0xFF0000FF},
         {0.16, 0xFF007F00},
         {0.33, 0xFFFF0000},
         {0.5, 0xFF00BFBF},
         {0.66, 0xFFBF00BF},
         {0.83, 0xFFBFBF00},
         {1.0, 0xFF3F3F3F}},
        {{0.0, 0xFF002051},
         {0.25, 0xFF3C4D6E},
         {0.5, 0xFF7F7C75},
         {0.75, 0xFFBBAF71},
         {1.0, 0xFFFDEA45}},
        {{0.0, 0xFFFCFDBF},
         {0.25, 0xFFFC8961},
         {0.5, 0xFFB73779},
         {0.75, 0xFF51127C},
         {1.0, 0xFF000004}},
    };
    // Each of the seven maps must match its expected list stop for stop, in menu order.
    const auto& maps = plot::builtInColorMaps();
    ASSERT_EQ(maps.size(), expected.size());
    for (std::size_t i = 0; i < maps.size(); ++i) {
        EXPECT_EQ(maps[i], expected[i]) << "map " << i;
    }
    // The last is the default map of new colour-mesh settings.
    EXPECT_EQ(plot::returnSettings2DDefault().handles, expected[6]);
}

// What holds of every map whatever its colours: it spans the bar from 0 to 1 with ascending
// stops, opaque, with the counts of the menu's rows; the default map is the menu's last. Each
// runs from its first colour to its last as the menu describes it.
TEST(BuiltInColorMaps, EachSpansTheBarInAscendingStops)
{
    const auto& maps = plot::builtInColorMaps();
    // Stop counts per map, in menu order. Every map starts at 0, ends at 1 and rises strictly in
    // between, and each colour's top byte, its alpha, is 0xFF.
    const std::vector<std::size_t> counts = {3, 5, 5, 5, 7, 5, 5};
    ASSERT_EQ(maps.size(), counts.size());
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const HandleList& map = maps[i];
        ASSERT_EQ(map.size(), counts[i]) << "map " << i;
        EXPECT_EQ(map.front().position, 0.0) << "map " << i;
        EXPECT_EQ(map.back().position, 1.0) << "map " << i;
        for (std::size_t k = 0; k < map.size(); ++k) {
            EXPECT_EQ(map[k].colour >> 24, 0xFFu) << "map " << i << " stop " << k;
            if (k > 0) {
                EXPECT_LT(map[k - 1].position, map[k].position) << "map " << i << " stop " << k;
            }
        }
    }
    // Row 4's inner stops are hundredths, not sixths.
    EXPECT_EQ(maps[4][1].position, 0.16);
    EXPECT_EQ(maps[4][4].position, 0.66);
    // Channels of a colour, and the first and last colour of each map as the menu names them.
    auto red = [](uint32_t c) { return int((c >> 16) & 0xFF); };
    auto green = [](uint32_t c) { return int((c >> 8) & 0xFF); };
    auto blue = [](uint32_t c) { return int(c & 0xFF); };
    auto sum = [&](uint32_t c) { return red(c) + green(c) + blue(c); };
    const auto first = [&](std::size_t i) { return maps[i].front().colour; };
    const auto last = [&](std::size_t i) { return maps[i].back().colour; };
    // 0: dark red through white to blue.
    EXPECT_GT(red(first(0)), 2 * blue(first(0)));
    EXPECT_EQ(maps[0][1].colour, 0xFFFFFFFFu);
    EXPECT_GT(blue(last(0)), 2 * red(last(0)));
    // 1: dark blue to yellow; 2 and 3: yellow to dark purple, dark blue; 5: dark blue to yellow;
    // 6: pale yellow to black.
    for (std::size_t i : {1u, 5u}) {
        EXPECT_GT(blue(first(i)), red(first(i))) << i;
        EXPECT_GT(red(last(i)), 3 * blue(last(i))) << i;
        EXPECT_LT(sum(first(i)), sum(last(i))) << i;
    }
    for (std::size_t i : {2u, 3u}) {
        EXPECT_GT(red(first(i)), 3 * blue(first(i))) << i;
        EXPECT_GT(blue(last(i)), green(last(i))) << i;
        EXPECT_GT(sum(first(i)), sum(last(i))) << i;
    }
    EXPECT_GT(sum(first(6)), 3 * 180);
    EXPECT_LT(sum(last(6)), 3 * 10);
    // 4: blue first, dark grey last.
    EXPECT_EQ(first(4), 0xFF0000FFu);
    EXPECT_TRUE(red(last(4)) == green(last(4)) && green(last(4)) == blue(last(4)) &&
                red(last(4)) < 0x80);
    EXPECT_EQ(plot::returnSettings2DDefault().handles, maps[6]);
}

TEST(ThreeDigitText, SignificantDigits)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Values are shown to three significant digits, rounded before the notation is chosen, so
    // 999.6 becomes 1000 and takes the exponent form. 5000 and 1e-7 use the exponent form, while
    // 0.000123 and -0.0000015 do not. The exact tie 1.125 rounds up to 1.13.
    const Case cases[] = {
        {5000, "5.00e+3"},
        {123.4, "123"},
        {0.5, "0.500"},
        {0.000123, "0.000123"},
        {12, "12.0"},
        {1e-7, "1.00e-7"},
        {4.2e5, "4.20e+5"},
        {999.6, "1.00e+3"},
        {99.95, "100"},
        {-2.5, "-2.50"},
        {0.0, "0.00"},
        {1.125, "1.13"},
        {-0.0000015, "-0.00000150"},
        {1.7976931348623157e308, "1.80e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plot::threeDigitText(c.value).toStdString(), c.text) << c.value;
    }
}
