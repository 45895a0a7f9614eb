#pragma once

#include <array>

namespace sorvan::plot {

// A plot's 4 x 4 view transform in doubles (zoom and pan). Only the
// horizontal and vertical scale and translation are used: a point (X, Y) of
// the unzoomed plot area shows at (sx * X + tx, sy * Y + ty). A plot, its
// zoom area, its axes and its stored settings share one object and edit it in
// place.
class ViewTransform
{
public:
    ViewTransform() { setIdentity(); }

    static ViewTransform identity() { return ViewTransform(); }

    void setIdentity()
    {
        _m.fill(0.0);
        for (int i = 0; i < 4; ++i) {
            at(i, i) = 1.0;
        }
    }

    // Row-major element access.
    double& at(int row, int column) { return _m[static_cast<std::size_t>(row * 4 + column)]; }
    double at(int row, int column) const { return _m[static_cast<std::size_t>(row * 4 + column)]; }

    double scaleX() const { return at(0, 0); }
    double scaleY() const { return at(1, 1); }
    double translateX() const { return at(0, 3); }
    double translateY() const { return at(1, 3); }
    void setScaleX(double v) { at(0, 0) = v; }
    void setScaleY(double v) { at(1, 1) = v; }
    void setTranslateX(double v) { at(0, 3) = v; }
    void setTranslateY(double v) { at(1, 3) = v; }

    bool isIdentity() const { return *this == ViewTransform(); }

    friend bool operator==(const ViewTransform&, const ViewTransform&) = default;

private:
    std::array<double, 16> _m{};
};

}  // namespace sorvan::plot
