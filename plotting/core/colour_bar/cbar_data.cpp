/*
 * Holds one colour bar's state: the histogram of the plotted values, a shared list of colour
 * handles and the two colour limits. It also carries out the edits the bar's gestures make.
 * histogramOf uses the array library's histogram where that fits and otherwise counts the finite
 * values with BinCounts; the constructors and setValues store its result. Handle and limit edits
 * notify through changed(), while the set... methods update silently. The sorted and limit-mapped
 * handle lists are rebuilt from the stored list on each call.
 */
#include "plotting/core/colour_bar/cbar_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "array/expressions/expressions.h"
#include "plotting/core/colour_bar/bin_counts.h"
#include "plotting/core/colour_bar/colour_interpolation.h"
#include "plotting/core/utility/span_scale.h"

namespace sorvan::plot {

namespace {

// Adds end handles at 0 and 1 where the list lacks them and leaves an empty list empty. Example:
// handles at 0.3 and 0.7 become 0, 0.3, 0.7 and 1, with the colours given.
void padEnds(HandleList& list, ArgbColour first, ArgbColour last)
{
    if (list.empty()) {
        return;
    }
    if (list.front().position != 0.0) {
        list.insert(list.begin(), ColourHandle{0.0, first});
    }
    if (list.back().position != 1.0) {
        list.push_back(ColourHandle{1.0, last});
    }
}

// Swaps low and high when they are reversed; an equal pair stays as it is.
ColourLimits ascending(ColourLimits l)
{
    if (l.low > l.high) {
        std::swap(l.low, l.high);
    }
    return l;
}

}  // namespace

CBarData::Histogram CBarData::histogramOf(const nd::ndarray& values)
{
    // The array library's own where it counts the finite values alone: with no infinity among
    // them (its ends are then finite), over a span its arithmetic can divide.
    const nd::Histogram h = nd::histogram(values);
    const std::vector<double> edges = h.edges.flat().toVector();
    // The library's result is kept only when it has 31 edges, both ends are finite and the span is
    // one plain arithmetic divides; otherwise the finite values are counted again below.
    if (edges.size() == kBins + 1 && std::isfinite(edges.front()) && std::isfinite(edges.back()) &&
        SpanScale::of(edges.front(), edges.back()).plain()) {
        return {nd::normalize(h.counts).flat().toVector(), edges};
    }
    const NumberRange finite = nd::finiteRange(values);
    if (finite.empty()) {
        // As of values all NaN: no count, and no end to label.
        return {std::vector<double>(kBins, 0.0),
                std::vector<double>(kBins + 1, std::numeric_limits<double>::quiet_NaN())};
    }
    BinCounts counts(finite.lowest, finite.highest);
    nd::forEachPiece(values, [&counts](std::span<const double> piece) { counts.add(piece); });
    return counts.histogram();
}

CBarData::CBarData(const nd::ndarray& values, QString name, QString unit)
    : _name(std::move(name)), _unit(std::move(unit))
{
    Histogram h = histogramOf(values);
    _histCounts = std::move(h.counts);
    _binEdges = std::move(h.edges);
}

CBarData::CBarData(std::vector<double> histCounts, std::vector<double> binEdges, QString name,
                   QString unit)
    : _histCounts(std::move(histCounts)),
      _binEdges(std::move(binEdges)),
      _name(std::move(name)),
      _unit(std::move(unit))
{}

double CBarData::zMin() const noexcept
{
    return _binEdges.empty() ? std::numeric_limits<double>::quiet_NaN() : _binEdges.front();
}

double CBarData::zMax() const noexcept
{
    return _binEdges.empty() ? std::numeric_limits<double>::quiet_NaN() : _binEdges.back();
}

bool CBarData::hasFiniteRange() const noexcept
{
    return std::isfinite(zMin()) && std::isfinite(zMax());
}

HandleList CBarData::getSortedHandles() const
{
    // The copy is sorted, not the stored list, because the indices callers pass to pop and
    // handleUpdate refer to the stored order.
    HandleList sorted = *_handles;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ColourHandle& a, const ColourHandle& b) { return a.position < b.position; });
    // front() and back() are not valid on an empty list, so an empty list is returned as it is.
    if (!sorted.empty()) {
        padEnds(sorted, sorted.front().colour, sorted.back().colour);
    }
    return sorted;
}

HandleList CBarData::cBarHandles() const
{
    HandleList list = getSortedHandles();
    if (list.empty()) {
        return list;
    }
    // Example: handles at 0, 0.5 and 1 with limits (0.2, 0.6) map to 0.2, 0.4 and 0.6. Padding
    // then adds 0 with the first colour and 1 with the last, so the map spans only the window.
    const ArgbColour first = list.front().colour;
    const ArgbColour last = list.back().colour;
    const double span = _limits.high - _limits.low;
    for (ColourHandle& h : list) {
        h.position = _limits.low + h.position * span;
    }
    padEnds(list, first, last);
    return list;
}

void CBarData::add(double position)
{
    const HandleList sorted = getSortedHandles();
    ArgbColour colour = kOpaqueBlack;
    // This finds the first handle strictly after the position. A position equal to a handle's
    // lands after that handle, so t is 0 and its colour is taken; next is strictly greater, so the
    // division below never divides by zero.
    const auto next = std::find_if(sorted.begin(), sorted.end(), [position](const ColourHandle& h) {
        return position < h.position;
    });
    if (sorted.empty()) {
        // Not reached while the bar keeps at least one handle.
    } else if (next == sorted.begin()) {
        colour = next->colour;
    } else if (next == sorted.end()) {
        colour = sorted.back().colour;
    } else {
        const ColourHandle& before = *(next - 1);
        // Example: neighbours at 0.25 and 0.75 with the position at 0.5 give t = 0.5.
        const double t = (position - before.position) / (next->position - before.position);
        colour = interpolateColour(before.colour, next->colour, t);
    }
    // The new handle goes at the end of the stored list, not at its sorted place.
    _handles->push_back(ColourHandle{position, colour});
    emit changed();
}

bool CBarData::pop(std::size_t index)
{
    if (index >= _handles->size()) {
        return false;
    }
    _handles->erase(_handles->begin() + static_cast<std::ptrdiff_t>(index));
    emit changed();
    return true;
}

bool CBarData::handleUpdate(std::size_t index, ColourHandle handle)
{
    if (index >= _handles->size()) {
        return false;
    }
    (*_handles)[index] = handle;
    emit changed();
    return true;
}

void CBarData::provideNewHandles(const HandleList& handles)
{
    *_handles = handles;
    emit changed();
}

void CBarData::limitUpdate(int index, double position)
{
    if (index == 0) {
        _limits.low = position;
    } else if (index == 1) {
        _limits.high = position;
    }
    // Ordering after the update lets one limit pass the other: from (0.2, 0.6), setting limit 0 to
    // 0.8 gives (0.6, 0.8). changed() is emitted for any index, even one that set nothing.
    _limits = ascending(_limits);
    emit changed();
}

void CBarData::startLimitTranslationUpdate(double position)
{
    // The limits are stored in ascending order, the same order limits() reports.
    _dragStart = DragStart{ascending(_limits), position};
}

void CBarData::limitTranslationUpdate(double position)
{
    // The offset is measured from the drag start, not from the last call, so repeated calls do not
    // add up; startLimitTranslationUpdate must have run for this drag. Example: start (0.2, 0.6)
    // at 0.5 and the pointer at 0.2 give d = -0.3 and lower = -0.1, so the window stops at (0,
    // 0.4).
    const double d = position - _dragStart.position;
    const double lower = _dragStart.limits.low + d;
    const double upper = _dragStart.limits.high + d;
    if (lower < 0.0) {
        _limits = ColourLimits{0.0, upper - lower};
    } else if (upper > 1.0) {
        _limits = ColourLimits{lower - upper + 1.0, 1.0};
    } else {
        _limits = ColourLimits{lower, upper};
    }
    emit changed();
}

void CBarData::setHandleList(SharedHandleList handles)
{
    // A null pointer is replaced by a new empty list, so _handles is never null for the methods
    // that dereference it.
    _handles = handles ? std::move(handles) : std::make_shared<HandleList>();
}

void CBarData::setLimits(ColourLimits limits)
{
    _limits = ascending(limits);
}

void CBarData::setValues(const nd::ndarray& values)
{
    Histogram h = histogramOf(values);
    setHistogram(std::move(h.counts), std::move(h.edges));
}

void CBarData::setHistogram(std::vector<double> histCounts, std::vector<double> binEdges)
{
    _histCounts = std::move(histCounts);
    _binEdges = std::move(binEdges);
}

}  // namespace sorvan::plot
