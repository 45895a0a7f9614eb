#include "plotting/core/plots/line_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace sorvan::plot {

namespace {

// Segments are clipped to the area grown by this much: far enough out that neither the line
// width nor anti-aliasing reaches in, near enough for the painter's fixed-point coordinates.
constexpr double kGuard = 64.0;

bool finite(double v)
{
    return std::abs(v) <= std::numeric_limits<double>::max();
}

// Collects polylines, clipping every segment to the guard rectangle.
class PolylineBuilder
{
public:
    PolylineBuilder(LineGeometry& geometry, double width, double height)
        : _g(geometry), _x0(-kGuard), _y0(-kGuard), _x1(width + kGuard), _y1(height + kGuard)
    {}

    void add(QPointF p)
    {
        if (_hasPrevious) {
            segment(_previous, p);
        }
        _previous = p;
        _hasPrevious = true;
    }

    void breakLine()
    {
        _open = false;
        _hasPrevious = false;
    }

    void finish()
    {
        breakLine();
        if (!_g.starts.empty()) {
            _g.starts.push_back(_g.points.size());
        }
    }

private:
    bool inside(QPointF p) const
    {
        return p.x() >= _x0 && p.x() <= _x1 && p.y() >= _y0 && p.y() <= _y1;
    }

    void start(QPointF p)
    {
        _g.starts.push_back(_g.points.size());
        _g.points.push_back(p);
        _open = true;
    }

    void segment(QPointF a, QPointF b)
    {
        if (_open && inside(b)) {
            _g.points.push_back(b);
            return;
        }
        if (inside(a) && inside(b)) {
            start(a);
            _g.points.push_back(b);
            return;
        }
        QPointF c;
        QPointF d;
        if (!clip(a, b, c, d)) {
            _open = false;
            return;
        }
        if (!_open || c != a) {
            start(c);
        }
        _g.points.push_back(d);
        _open = d == b;
    }

    // Liang-Barsky: the part of a..b inside the guard rectangle.
    bool clip(QPointF a, QPointF b, QPointF& c, QPointF& d) const
    {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        double t0 = 0.0;
        double t1 = 1.0;
        const auto edge = [&](double p, double q) {
            if (p == 0.0) {
                return q >= 0.0;
            }
            const double r = q / p;
            if (p < 0.0) {
                if (r > t1) {
                    return false;
                }
                t0 = std::max(t0, r);
            } else {
                if (r < t0) {
                    return false;
                }
                t1 = std::min(t1, r);
            }
            return true;
        };
        if (!edge(-dx, a.x() - _x0) || !edge(dx, _x1 - a.x()) || !edge(-dy, a.y() - _y0) ||
            !edge(dy, _y1 - a.y())) {
            return false;
        }
        c = t0 == 0.0 ? a : QPointF(a.x() + t0 * dx, a.y() + t0 * dy);
        d = t1 == 1.0 ? b : QPointF(a.x() + t1 * dx, a.y() + t1 * dy);
        return true;
    }

    LineGeometry& _g;
    double _x0, _y0, _x1, _y1;
    QPointF _previous;
    bool _hasPrevious = false;
    bool _open = false;
};

// Consecutive points in one pixel column: the first, lowest, highest and last draw what all of
// them draw. Kept by index; their pixels are worked out again when the run ends.
struct ColumnRun
{
    std::int64_t column = 0;
    std::size_t iFirst = 0, iLow = 0, iHigh = 0, iLast = 0;
    // The longest vertical step between consecutive points: whether their dots touch.
    double longestStep = 0.0;

    std::size_t count() const { return iLast - iFirst + 1; }

    // The thinned path: first, then lowest and highest in their order, then last (indices, no
    // repeats). Returns how many.
    int path(std::array<std::size_t, 4>& out) const
    {
        int n = 0;
        out[n++] = iFirst;
        const std::size_t a = std::min(iLow, iHigh);
        const std::size_t b = std::max(iLow, iHigh);
        if (a != iFirst && a != iLast) {
            out[n++] = a;
        }
        if (b != a && b != iFirst && b != iLast) {
            out[n++] = b;
        }
        if (iLast != iFirst) {
            out[n++] = iLast;
        }
        return n;
    }
};

// Dots that fall into the area's pixel cells, where runs of points too far apart to make one
// stroke are counted; collected into vertical strokes column by column.
class DotGrid
{
public:
    using DotColumn = LineGeometryWorkspace::DotColumn;

    DotGrid(int width, int height, const LineGeometryOptions& options, LineGeometryWorkspace& ws)
        : _margin(static_cast<int>(std::ceil(options.dotRadius)) + 1),
          _width(width),
          _rows(height + 2 * _margin),
          _mergeGap(std::max(options.mergeGap, 0)),
          _dots(ws.columns),
          _cells(ws.cells)
    {
        _dots.assign(static_cast<std::size_t>(width), DotColumn{});
        _cells.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(_rows), 0);
    }

    int margin() const noexcept { return _margin; }

    // The cells of area column `column`, row 0 lying `margin` pixels above the area.
    std::uint8_t* cellsOf(std::int64_t column)
    {
        return &_cells[static_cast<std::size_t>(column) * static_cast<std::size_t>(_rows)];
    }

    // What a run has counted into the cells of its column.
    void merge(std::int64_t column, const DotColumn& run)
    {
        _dots[static_cast<std::size_t>(column)].merge(run);
    }

    void collect(LineGeometry& g) const
    {
        for (int column = 0; column < _width; ++column) {
            const DotColumn& c = _dots[static_cast<std::size_t>(column)];
            if (c.count > 0) {
                collectColumn(g, column, c);
            }
        }
    }

private:
    void collectColumn(LineGeometry& g, int column, const DotColumn& c) const
    {
        const double x = c.sumX / c.count;
        const std::uint8_t* cells =
            &_cells[static_cast<std::size_t>(column) * static_cast<std::size_t>(_rows)];
        const std::size_t firstRun = g.dotRuns.size();
        int runStart = -1;
        int runEnd = -1;
        int runCount = 0;
        const auto close = [&] {
            const double length = runEnd - runStart;
            g.dotRuns.push_back({QPointF(x, runStart - _margin + 0.5),
                                 QPointF(x, runEnd - _margin + 0.5),
                                 runCount / std::hypot(1.0, length)});
        };
        for (int row = 0; row < _rows; ++row) {
            // Most cells are empty: skip them eight at a time.
            if ((row & 7) == 0 && row + 8 <= _rows) {
                std::uint64_t eight;
                std::memcpy(&eight, cells + row, sizeof eight);
                if (eight == 0) {
                    row += 7;
                    continue;
                }
            }
            const int n = cells[row];
            if (n == 0) {
                continue;
            }
            if (runStart < 0) {
                runStart = runEnd = row;
                runCount = n;
            } else if (row - runEnd - 1 <= _mergeGap) {
                runEnd = row;
                runCount += n;
            } else {
                close();
                runStart = runEnd = row;
                runCount = n;
            }
        }
        if (runStart < 0) {
            return;
        }
        close();
        // The outer ends of the column are known exactly.
        DotRun& top = g.dotRuns[firstRun];
        top.from = QPointF(c.xAtMinY, c.minY);
        if (top.to.y() < c.minY) {
            top.to = top.from;
        }
        DotRun& bottom = g.dotRuns.back();
        bottom.to = QPointF(c.xAtMaxY, c.maxY);
        if (bottom.from.y() > c.maxY) {
            bottom.from = bottom.to;
        }
    }

    int _margin;
    int _width;
    int _rows;
    int _mergeGap;
    std::vector<DotColumn>& _dots;
    std::vector<std::uint8_t>& _cells;
};

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx"))) void zeroUpperAvx()
{
    _mm256_zeroupper();
}
#endif

// Vector code that returns with the upper halves of the AVX registers in use (some of the
// painter's fills do) makes every later scalar SSE instruction wait on them: the thinning loop
// then runs at a third of its speed. Clearing them first costs nothing.
void clearUpperVectorState()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        zeroUpperAvx();
    }
#endif
}

}  // namespace

PixelMapping PixelMapping::of(double xMin, double dx, double yMin, double dy, double width,
                              double height, double sx, double sy, double tx, double ty)
{
    PixelMapping m;
    m.ax = sx * width / dx;
    m.bx = tx - xMin * m.ax;
    const double ky = sy * height / dy;
    m.ay = -ky;
    m.by = (yMin + dy) * ky + ty;
    return m;
}

bool PixelMapping::isValid() const noexcept
{
    return finite(ax) && finite(bx) && finite(ay) && finite(by) && ax != 0.0 && ay != 0.0;
}

LineGeometry lineGeometry(std::span<const double> x, std::span<const double> y,
                          const PixelMapping& mapping, int width, int height,
                          const LineGeometryOptions& options)
{
    LineGeometryWorkspace workspace;
    lineGeometry(x, y, mapping, width, height, options, workspace);
    return std::move(workspace.geometry);
}

namespace {

// The points as the thinning walks them: a piece at a time, in order, and now and then a point
// of an earlier piece again (the path of a run that began there, or its dots, counted late).
// Plain memory is one piece, the spans themselves.
class PointReader
{
public:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;

    PointReader(std::span<const double> x, std::span<const double> y)
        : _n(std::min(x.size(), y.size())), _x(x.data()), _y(y.data())
    {}

    PointReader(const LinePoints& points, LineGeometryWorkspace& workspace,
                const std::atomic<bool>* cancelled)
        : _points(&points), _cancelled(cancelled), _n(points.size())
    {
        const std::size_t piece = std::min(_n, kPiece);
        if (workspace.pieceX.size() < piece) {
            workspace.pieceX = LargeBuffer<double>(piece);
            workspace.pieceY = LargeBuffer<double>(piece);
        }
        _bufferX = workspace.pieceX.data();
        _bufferY = workspace.pieceY.data();
        _x = _bufferX;
        _y = _bufferY;
    }

    std::size_t size() const noexcept { return _n; }
    bool stopped() const noexcept { return _stopped; }

    // The next piece; false after the last one (which stays in hand), or once cancelled.
    bool next()
    {
        const std::size_t start = _base + _count;
        if (start >= _n || _stopped) {
            return false;
        }
        if (_points == nullptr) {
            _count = _n;
            return true;
        }
        if (_cancelled != nullptr && _cancelled->load(std::memory_order_relaxed)) {
            _stopped = true;
            return false;
        }
        _base = start;
        _count = std::min(kPiece, _n - start);
        _points->read(_base, {_bufferX, _count}, {_bufferY, _count});
        return true;
    }

    const double* x() const noexcept { return _x; }
    const double* y() const noexcept { return _y; }
    std::size_t base() const noexcept { return _base; }
    std::size_t count() const noexcept { return _count; }

    // Point i, from the piece in hand or read again.
    void at(std::size_t i, double& x, double& y) const
    {
        if (i - _base < _count) [[likely]] {
            x = _x[i - _base];
            y = _y[i - _base];
            return;
        }
        _points->read(i, {&x, 1}, {&y, 1});
    }

private:
    const LinePoints* _points = nullptr;
    const std::atomic<bool>* _cancelled = nullptr;
    std::size_t _n = 0;
    const double* _x = nullptr;
    const double* _y = nullptr;
    double* _bufferX = nullptr;
    double* _bufferY = nullptr;
    std::size_t _base = 0;
    std::size_t _count = 0;
    bool _stopped = false;
};

// The thinning over the reader's points, into the workspace's geometry.
void thin(PointReader& reader, const PixelMapping& mapping, int width, int height,
          const LineGeometryOptions& options, LineGeometryWorkspace& workspace)
{
    LineGeometry& g = workspace.geometry;
    clearUpperVectorState();
    const std::size_t n = reader.size();
    PolylineBuilder lines(g, width, height);
    const double ax = mapping.ax, bx = mapping.bx, ay = mapping.ay, by = mapping.by;
    const double w = width;
    const double h = height;
    const double r = options.dotRadius;
    // A dot whose centre lies more than a radius outside cannot touch the area.
    const auto dotVisible = [&](QPointF p) {
        return p.x() > -r && p.x() < w + r && p.y() > -r && p.y() < h + r;
    };

    if (!options.decimate) {
        while (reader.next()) {
            const double* xs = reader.x();
            const double* ys = reader.y();
            for (std::size_t j = 0; j < reader.count(); ++j) {
                const QPointF p(ax * xs[j] + bx, ay * ys[j] + by);
                if (!finite(p.x()) || !finite(p.y())) {
                    lines.breakLine();
                    continue;
                }
                lines.add(p);
                if (dotVisible(p)) {
                    g.dots.push_back(p);
                }
            }
        }
        lines.finish();
        return;
    }

    DotGrid grid(width, height, options, workspace);
    const auto denseRun = static_cast<std::size_t>(std::max(options.denseRunDots, 1));
    const double touching = std::max(options.mergeGap, 0);
    const auto at = [&](std::size_t i) {
        double xi = 0.0;
        double yi = 0.0;
        reader.at(i, xi, yi);
        return QPointF(ax * xi + bx, ay * yi + by);
    };
    const double margin = grid.margin();
    // Counting a scattered run's dots into its column's cells, in locals without branches:
    // scattered points would mispredict them.
    const auto countDot = [&](std::uint8_t* cells, LineGeometryWorkspace::DotColumn& c, double px,
                              double py) {
        if (!(py > -r && py < h + r)) {
            return;
        }
        ++c.count;
        c.sumX += px;
        const bool higher = py < c.minY;
        c.minY = higher ? py : c.minY;
        c.xAtMinY = higher ? px : c.xAtMinY;
        const bool lower = py > c.maxY;
        c.maxY = lower ? py : c.maxY;
        c.xAtMaxY = lower ? px : c.xAtMaxY;
        std::uint8_t& cell = cells[static_cast<std::size_t>(py + margin)];
        cell = static_cast<std::uint8_t>(cell + (cell != 255));
    };
    const auto flush = [&](const ColumnRun& run, std::uint8_t* counted,
                           const LineGeometryWorkspace::DotColumn& scattered) {
        std::array<std::size_t, 4> path{};
        const int steps = run.path(path);
        std::array<QPointF, 4> points;
        for (int i = 0; i < steps; ++i) {
            points[static_cast<std::size_t>(i)] = at(path[static_cast<std::size_t>(i)]);
            lines.add(points[static_cast<std::size_t>(i)]);
        }
        if (run.column < 0 || run.column >= width) {
            return;  // beside the area: its dots went out one by one
        }
        const std::size_t count = run.count();
        if (count <= denseRun) {
            // Few: every dot as it is (and out of the cells again, if counted).
            for (std::size_t i = run.iFirst; i <= run.iLast; ++i) {
                const QPointF p = at(i);
                if (dotVisible(p)) {
                    g.dots.push_back(p);
                }
                if (counted != nullptr && p.y() > -r && p.y() < h + r) {
                    std::uint8_t& cell = counted[static_cast<std::size_t>(p.y() + margin)];
                    cell = static_cast<std::uint8_t>(cell - (cell != 0 && cell != 255));
                }
            }
        } else if (counted != nullptr) {
            // Scattered: left to the column's cells.
            grid.merge(run.column, scattered);
        } else {
            // Dots that touch: the stroke along the run's path.
            double length = 0.0;
            for (int i = 1; i < steps; ++i) {
                const QPointF d =
                    points[static_cast<std::size_t>(i)] - points[static_cast<std::size_t>(i - 1)];
                length += std::hypot(d.x(), d.y());
            }
            const double density = count / std::max(length, 1.0);
            if (steps == 1) {
                g.dotRuns.push_back({points[0], points[0], density});
            }
            for (int i = 1; i < steps; ++i) {
                g.dotRuns.push_back({points[static_cast<std::size_t>(i - 1)],
                                     points[static_cast<std::size_t>(i)], density});
            }
        }
    };
    // The current run, in locals the compiler can keep in registers.
    bool active = false;
    std::int64_t runColumn = 0;
    std::size_t iFirst = 0, iLow = 0, iHigh = 0;
    double lowY = 0.0, highY = 0.0, previousY = 0.0, longestStep = 0.0;
    // Once two points of a run in the area lie too far apart for their dots to touch, its dots
    // are counted into cells (those before at once).
    std::uint8_t* counting = nullptr;
    LineGeometryWorkspace::DotColumn scattered;
    const auto end = [&](std::size_t iLast) {
        if (active) {
            flush(ColumnRun{runColumn, iFirst, iLow, iHigh, iLast, longestStep}, counting,
                  scattered);
        }
    };
    while (reader.next()) {
        const double* xs = reader.x();
        const double* ys = reader.y();
        const std::size_t base = reader.base();
        const std::size_t count = reader.count();
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t k = base + j;
            const double px = ax * xs[j] + bx;
            const double py = ay * ys[j] + by;
            if (!finite(px) || !finite(py)) [[unlikely]] {
                end(k - 1);
                active = false;
                lines.breakLine();
                continue;
            }
            const std::int64_t column =
                px < 0.0 ? -1 : (px >= w ? width : static_cast<std::int64_t>(px));
            if (active && column == runColumn) [[likely]] {
                const bool lower = py < lowY;
                lowY = lower ? py : lowY;
                iLow = lower ? k : iLow;
                const bool higher = py > highY;
                highY = higher ? py : highY;
                iHigh = higher ? k : iHigh;
                const double step = std::abs(py - previousY);
                longestStep = std::max(longestStep, step);
                previousY = py;
                if (counting == nullptr && step > touching && column >= 0 && column < width)
                    [[unlikely]] {
                    counting = grid.cellsOf(column);
                    for (std::size_t i = iFirst; i < k; ++i) {
                        const QPointF p = at(i);
                        countDot(counting, scattered, p.x(), p.y());
                    }
                }
                if (counting != nullptr) {
                    countDot(counting, scattered, px, py);
                }
            } else {
                end(k - 1);
                active = true;
                runColumn = column;
                iFirst = iLow = iHigh = k;
                lowY = highY = previousY = py;
                longestStep = 0.0;
                counting = nullptr;
                scattered = {};
            }
            if ((column < 0 || column >= width) && dotVisible(QPointF(px, py))) [[unlikely]] {
                g.dots.push_back(QPointF(px, py));
            }
        }
    }
    if (reader.stopped()) {
        return;
    }
    end(n - 1);
    lines.finish();
    grid.collect(g);
}

// Empties the workspace's geometry; whether the mapping and size draw anything.
bool startGeometry(const PixelMapping& mapping, int width, int height,
                   LineGeometryWorkspace& workspace)
{
    LineGeometry& g = workspace.geometry;
    g.points.clear();
    g.starts.clear();
    g.dots.clear();
    g.dotRuns.clear();
    return mapping.isValid() && width > 0 && height > 0;
}

}  // namespace

const LineGeometry& lineGeometry(std::span<const double> x, std::span<const double> y,
                                 const PixelMapping& mapping, int width, int height,
                                 const LineGeometryOptions& options,
                                 LineGeometryWorkspace& workspace)
{
    LineGeometry& g = workspace.geometry;
    if (!startGeometry(mapping, width, height, workspace)) {
        return g;
    }
    PointReader reader(x, y);
    thin(reader, mapping, width, height, options, workspace);
    return g;
}

const LineGeometry& lineGeometry(const LinePoints& points, const PixelMapping& mapping, int width,
                                 int height, const LineGeometryOptions& options,
                                 LineGeometryWorkspace& workspace,
                                 const std::atomic<bool>* cancelled)
{
    LineGeometry& g = workspace.geometry;
    if (!startGeometry(mapping, width, height, workspace)) {
        return g;
    }
    PointReader reader(points, workspace, cancelled);
    thin(reader, mapping, width, height, options, workspace);
    return g;
}

}  // namespace sorvan::plot
