#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include <QPointF>

#include "plotting/core/utility/large_buffer.h"

// What a line plot draws, in pixels: the mapping from data values to the plot area and the
// polylines and dots of a line, with long lines thinned to what their pixel columns can show.
namespace sorvan::plot {

// Data value -> pixel, per axis: X = ax * v + bx, Y = ay * v + by.
struct PixelMapping
{
    double ax = 0.0, bx = 0.0, ay = 0.0, by = 0.0;

    // Of a plot area of the given size whose axes span [xMin, xMin + dx] and [yMin, yMin + dy]
    // (the dataset's own units), under the view scales and translations; larger y values are
    // higher up.
    static PixelMapping of(double xMin, double dx, double yMin, double dy, double width,
                           double height, double sx, double sy, double tx, double ty);

    // Finite, and neither axis collapsed to a point: a zero-width or non-finite range, or a zero
    // scale, gives a mapping that draws nothing.
    bool isValid() const noexcept;

    // The same mapping measured in pixels k times smaller (device pixels).
    PixelMapping scaled(double k) const noexcept { return {ax * k, bx * k, ay * k, by * k}; }

    double x(double v) const noexcept { return ax * v + bx; }
    double y(double v) const noexcept { return ay * v + by; }

    friend bool operator==(const PixelMapping&, const PixelMapping&) = default;
};

// Many dots along a segment, drawn as the stroke they make: every dot centre on the segment
// from `from` to `to` is (about) drawn, density dots per pixel of its length. Where that is
// high, the anti-aliased edges of the dots add up to a nearly opaque edge, which the painter
// draws likewise.
struct DotRun
{
    QPointF from;
    QPointF to;
    double density = 1.0;
};

struct LineGeometry
{
    // The polylines, one after the other; polyline i is points[starts[i]] up to
    // points[starts[i + 1]] (starts ends with points.size()). Each has at least two points.
    std::vector<QPointF> points;
    std::vector<std::size_t> starts;
    // Dots drawn one by one.
    std::vector<QPointF> dots;
    // Where many dots fall into one pixel column: the strokes they make.
    std::vector<DotRun> dotRuns;

    std::size_t polylineCount() const noexcept { return starts.empty() ? 0 : starts.size() - 1; }
};

struct LineGeometryOptions
{
    // Off: every segment and every dot (in view) as it is, for comparison.
    bool decimate = true;
    // Dot radius in pixels; dots whose disc misses the area are left out.
    double dotRadius = 3.0;
    // A run of consecutive points in one pixel column with more points than this draws its dots
    // as runs.
    int denseRunDots = 8;
    // Dots this close (pixels, vertically) make a continuous stroke; occupied pixel rows closer
    // than this many empty rows are merged.
    int mergeGap = 2;
};

// The line through (x[k], y[k]) over an area of width x height pixels, over the shorter of the
// two arrays: a segment between consecutive points that are both finite (a NaN or an infinity
// breaks the line) and a dot on every finite point.
//
// Thinned, each run of consecutive points in one pixel column keeps its first, lowest, highest
// and last point, in their order; that draws the same pixels as every segment of the run. Points
// outside the area share one column on either side. The dots of a long run become strokes: along
// its thinned path when its points follow each other closely, else by the pixel rows they
// occupy. Segments are clipped to a margin around the area so that far-off points stay in the
// painter's coordinate range.
LineGeometry lineGeometry(std::span<const double> x, std::span<const double> y,
                          const PixelMapping& mapping, int width, int height,
                          const LineGeometryOptions& options = {});

// The points of a line where they are not in plain memory (the arrays of the plot data, which
// hand out one element per call): read a piece at a time, so that a long line is never copied
// whole.
class LinePoints
{
public:
    virtual ~LinePoints() = default;
    virtual std::size_t size() const = 0;
    // Points offset .. offset + x.size() - 1 into x and y, which are of one length.
    virtual void read(std::size_t offset, std::span<double> x, std::span<double> y) const = 0;
};

// Memory kept from one repaint to the next, so that a repaint allocates nothing. Only geometry
// means anything between calls; the rest is the thinning's scratch.
struct LineGeometryWorkspace
{
    // The dots of one pixel column put into cells: how many, where on average, and the highest
    // and the lowest.
    struct DotColumn
    {
        int count = 0;
        double sumX = 0.0;
        double minY = std::numeric_limits<double>::infinity();
        double xAtMinY = 0.0;
        double maxY = -std::numeric_limits<double>::infinity();
        double xAtMaxY = 0.0;

        void merge(const DotColumn& other)
        {
            count += other.count;
            sumX += other.sumX;
            if (other.minY < minY) {
                minY = other.minY;
                xAtMinY = other.xAtMinY;
            }
            if (other.maxY > maxY) {
                maxY = other.maxY;
                xAtMaxY = other.xAtMaxY;
            }
        }
    };

    LineGeometry geometry;
    std::vector<DotColumn> columns;
    // Dots per pixel cell, column by column (saturating at 255).
    std::vector<std::uint8_t> cells;
    // The piece of a line being read (LinePoints).
    LargeBuffer<double> pieceX;
    LargeBuffer<double> pieceY;
};

// The same into the workspace's geometry, which the result refers to.
const LineGeometry& lineGeometry(std::span<const double> x, std::span<const double> y,
                                 const PixelMapping& mapping, int width, int height,
                                 const LineGeometryOptions& options,
                                 LineGeometryWorkspace& workspace);

// The same for points read piece by piece into the workspace. With cancelled set (by another
// thread), it stops between two pieces and leaves the geometry incomplete.
const LineGeometry& lineGeometry(const LinePoints& points, const PixelMapping& mapping, int width,
                                 int height, const LineGeometryOptions& options,
                                 LineGeometryWorkspace& workspace,
                                 const std::atomic<bool>* cancelled = nullptr);

}  // namespace sorvan::plot
