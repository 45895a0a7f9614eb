#include "plotting/core/plots/line_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

// Consecutive points in one pixel column: the four that draw what all of them draw.
struct ColumnRun
{
    std::int64_t column = 0;
    bool active = false;
    QPointF first, low, high, last;
    std::size_t iFirst = 0, iLow = 0, iHigh = 0, iLast = 0;

    void begin(std::int64_t c, QPointF p, std::size_t i)
    {
        column = c;
        active = true;
        first = low = high = last = p;
        iFirst = iLow = iHigh = iLast = i;
    }

    void extend(QPointF p, std::size_t i)
    {
        if (p.y() < low.y()) {
            low = p;
            iLow = i;
        } else if (p.y() > high.y()) {
            high = p;
            iHigh = i;
        }
        last = p;
        iLast = i;
    }

    void flush(PolylineBuilder& out)
    {
        if (!active) {
            return;
        }
        active = false;
        out.add(first);
        const bool lowInside = iLow != iFirst && iLow != iLast;
        const bool highInside = iHigh != iFirst && iHigh != iLast;
        if (iLow < iHigh) {
            if (lowInside) {
                out.add(low);
            }
            if (highInside) {
                out.add(high);
            }
        } else {
            if (highInside) {
                out.add(high);
            }
            if (lowInside) {
                out.add(low);
            }
        }
        if (iLast != iFirst) {
            out.add(last);
        }
    }
};

// The dots of one pixel column.
struct DotColumn
{
    int count = 0;
    double sumX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
};

// Which pixel cells hold a dot centre, and the first few centres of every column exactly.
class DotGrid
{
public:
    DotGrid(int width, int height, const LineGeometryOptions& options)
        : _radius(options.dotRadius),
          _width(width),
          _height(height),
          _margin(static_cast<int>(std::ceil(options.dotRadius)) + 1),
          _columns(width + 2 * _margin),
          _rows(height + 2 * _margin),
          _wordsPerColumn((_rows + 63) / 64),
          _keep(std::max(options.denseColumnDots, 0)),
          _mergeGap(std::max(options.mergeGap, 0)),
          _dots(static_cast<std::size_t>(_columns)),
          _exact(static_cast<std::size_t>(_columns) * static_cast<std::size_t>(_keep)),
          _cells(static_cast<std::size_t>(_columns) * static_cast<std::size_t>(_wordsPerColumn))
    {}

    void add(QPointF p)
    {
        // A centre more than a radius outside cannot touch the area.
        if (!(p.x() > -_radius && p.x() < _width + _radius && p.y() > -_radius &&
              p.y() < _height + _radius)) {
            return;
        }
        const auto column = static_cast<std::size_t>(p.x() + _margin);
        const auto row = static_cast<std::size_t>(p.y() + _margin);
        DotColumn& c = _dots[column];
        if (c.count < _keep) {
            _exact[column * static_cast<std::size_t>(_keep) + static_cast<std::size_t>(c.count)] = p;
        }
        if (c.count == 0) {
            c.minY = c.maxY = p.y();
        } else {
            c.minY = std::min(c.minY, p.y());
            c.maxY = std::max(c.maxY, p.y());
        }
        ++c.count;
        c.sumX += p.x();
        _cells[column * static_cast<std::size_t>(_wordsPerColumn) + (row >> 6)] |=
            std::uint64_t{1} << (row & 63);
    }

    void collect(LineGeometry& g) const
    {
        for (int column = 0; column < _columns; ++column) {
            const DotColumn& c = _dots[static_cast<std::size_t>(column)];
            if (c.count == 0) {
                continue;
            }
            if (c.count <= _keep) {
                const QPointF* exact = &_exact[static_cast<std::size_t>(column * _keep)];
                g.dots.insert(g.dots.end(), exact, exact + c.count);
                continue;
            }
            emitRuns(g, column, c);
        }
    }

private:
    void emitRuns(LineGeometry& g, int column, const DotColumn& c) const
    {
        const double x = c.sumX / c.count;
        const std::uint64_t* words =
            &_cells[static_cast<std::size_t>(column) * static_cast<std::size_t>(_wordsPerColumn)];
        const std::size_t firstRun = g.dotRuns.size();
        int runStart = -1;
        int runEnd = -1;
        const auto close = [&] {
            g.dotRuns.push_back(
                {x, runStart - _margin + 0.5, runEnd - _margin + 0.5});
        };
        for (int w = 0; w < _wordsPerColumn; ++w) {
            std::uint64_t bits = words[w];
            while (bits != 0) {
                const int row = w * 64 + std::countr_zero(bits);
                bits &= bits - 1;
                if (runStart < 0) {
                    runStart = runEnd = row;
                } else if (row - runEnd - 1 <= _mergeGap) {
                    runEnd = row;
                } else {
                    close();
                    runStart = runEnd = row;
                }
            }
        }
        close();
        // The outer ends of the column are known exactly.
        DotRun& top = g.dotRuns[firstRun];
        top.yTop = c.minY;
        top.yBottom = std::max(top.yBottom, c.minY);
        DotRun& bottom = g.dotRuns.back();
        bottom.yBottom = c.maxY;
        bottom.yTop = std::min(bottom.yTop, c.maxY);
    }

    double _radius;
    double _width;
    double _height;
    int _margin;
    int _columns;
    int _rows;
    int _wordsPerColumn;
    int _keep;
    int _mergeGap;
    std::vector<DotColumn> _dots;
    std::vector<QPointF> _exact;
    std::vector<std::uint64_t> _cells;
};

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
    LineGeometry g;
    if (!mapping.isValid() || width <= 0 || height <= 0) {
        return g;
    }
    const std::size_t n = std::min(x.size(), y.size());
    PolylineBuilder lines(g, width, height);

    if (!options.decimate) {
        const double r = options.dotRadius;
        for (std::size_t k = 0; k < n; ++k) {
            const QPointF p(mapping.x(x[k]), mapping.y(y[k]));
            if (!finite(p.x()) || !finite(p.y())) {
                lines.breakLine();
                continue;
            }
            lines.add(p);
            if (p.x() > -r && p.x() < width + r && p.y() > -r && p.y() < height + r) {
                g.dots.push_back(p);
            }
        }
        lines.finish();
        return g;
    }

    DotGrid dots(width, height, options);
    ColumnRun run;
    const double ax = mapping.ax, bx = mapping.bx, ay = mapping.ay, by = mapping.by;
    const double w = width;
    for (std::size_t k = 0; k < n; ++k) {
        const double px = ax * x[k] + bx;
        const double py = ay * y[k] + by;
        if (!finite(px) || !finite(py)) {
            run.flush(lines);
            lines.breakLine();
            continue;
        }
        const QPointF p(px, py);
        const std::int64_t column = px < 0.0 ? -1 : (px >= w ? width : static_cast<std::int64_t>(px));
        if (run.active && column == run.column) {
            run.extend(p, k);
        } else {
            run.flush(lines);
            run.begin(column, p, k);
        }
        dots.add(p);
    }
    run.flush(lines);
    lines.finish();
    dots.collect(g);
    return g;
}

}  // namespace sorvan::plot
