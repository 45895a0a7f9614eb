#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "array/base/ndarray.h"
#include "plotting/core/graph_widget/plot_settings.h"

namespace sorvan::plot {

using HandleList = std::vector<ColourHandle>;
using SharedHandleList = std::shared_ptr<HandleList>;

// The model of one colour-mesh plot's colour bar: the histogram of the plotted values, the colour
// handles (the colour map, in list order, not kept sorted) and the two colour limits, which
// stretch the map over a window of the bar. Positions and limits are fractions of the bar: 0 at
// its top end stands for the lowest value (zMin), 1 at its bottom end for the highest (zMax).
//
// The operations that change handles or limits emit changed() once, synchronously, before they
// return; listeners (direct connections) run in connection order. The set...() methods are
// silent. The handle list is held by reference so that it can be the very list of the
// Settings2D it came from (setHandleList).
class CBarData : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBins = 30;

    // The 30-bin histogram of the finite values (NaN and infinities left out): counts
    // normalised to [0, 1], and the 31 ascending edges from the lowest to the highest finite
    // value (NaN where there is none).
    struct Histogram
    {
        std::vector<double> counts;
        std::vector<double> edges;
    };
    // Raises what the array library raises. Needs no model: it may run on any thread.
    static Histogram histogramOf(const nd::ndarray& values);

    // The histogram of the values; no handles; limits (0, 1). Raises what the array library
    // raises.
    CBarData(const nd::ndarray& values, QString name, QString unit);
    // From a histogram made elsewhere (counts normalised to [0, 1], ascending edges).
    CBarData(std::vector<double> histCounts, std::vector<double> binEdges, QString name,
             QString unit);

    const std::vector<double>& histCounts() const noexcept { return _histCounts; }
    const std::vector<double>& binEdges() const noexcept { return _binEdges; }
    const QString& name() const noexcept { return _name; }
    const QString& unit() const noexcept { return _unit; }
    // First and last bin edge: the lowest and highest finite value; NaN without edges or when
    // the values have no finite element.
    double zMin() const noexcept;
    double zMax() const noexcept;
    // Whether both ends are finite numbers, so that the bar can label them.
    bool hasFiniteRange() const noexcept;

    const HandleList& handles() const noexcept { return *_handles; }
    // The limits as stored, always ascending.
    ColourLimits limits() const noexcept { return _limits; }

    struct DragStart
    {
        ColourLimits limits{0.0, 0.0};
        double position = 0.0;
    };
    DragStart dragStart() const noexcept { return _dragStart; }

    // A sorted copy (stable, so equal positions keep their list order) padded with the colour of
    // the first handle at 0 and of the last at 1 where those ends are missing.
    HandleList getSortedHandles() const;
    // getSortedHandles mapped into the limits and padded again: the list the image colours
    // with. Values below the lower limit take the first colour, above the upper the last.
    HandleList cBarHandles() const;

    // Appends a handle at the position with the colour the map has there.
    void add(double position);
    // Removes or replaces handle `index`. An index outside the list changes and notifies
    // nothing and gives false: a caller's index can be older than the list.
    bool pop(std::size_t index);
    bool handleUpdate(std::size_t index, ColourHandle handle);
    // Replaces the whole list by a copy of `handles`.
    void provideNewHandles(const HandleList& handles);
    // Sets limit 0 (lower) or 1 (upper; any other index sets neither), then orders the pair.
    void limitUpdate(int index, double position);
    // Records the limits and the pointer position at the start of a window drag (silent).
    void startLimitTranslationUpdate(double position);
    // Moves both limits by the distance from the drag start, keeping the window's width and
    // stopping it at either end of the bar.
    void limitTranslationUpdate(double position);

    // Silent setters for the plot state and the bar. setHandleList shares the list given;
    // setHandlesSilently replaces the contents of the list held (shared or not).
    void setHandleList(SharedHandleList handles);
    void setHandlesSilently(HandleList handles) { *_handles = std::move(handles); }
    void setLimits(ColourLimits limits);
    // New data: the histogram and end values follow them; handles and limits stay.
    void setValues(const nd::ndarray& values);
    void setHistogram(std::vector<double> histCounts, std::vector<double> binEdges);

signals:
    void changed();

private:
    std::vector<double> _histCounts;
    std::vector<double> _binEdges;
    QString _name;
    QString _unit;
    SharedHandleList _handles = std::make_shared<HandleList>();
    ColourLimits _limits{0.0, 1.0};
    DragStart _dragStart;
};

}  // namespace sorvan::plot
