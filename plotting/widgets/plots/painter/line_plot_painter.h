#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QImage>
#include <QWidget>

#include "plotting/core/graph_widget/plot_settings.h"
#include "plotting/core/plots/line_data.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/stream_mgr.h"
#include "plotting/widgets/plot_style.h"
#include "plotting/widgets/plots/painter/line_layer.h"

class QPainter;

namespace sorvan::plot {

// Paints the drawing area of a line plot of the given size: the grid at the axes' ticks, the
// frame, and, clipped to the inside of the frame, the line and its dots. devicePixelRatio is
// that of the painter's device; layer keeps the line's image between paints.
void paintLinePlot(QPainter& painter, QSizeF size, qreal devicePixelRatio, const LineData& data,
                   const ViewTransform& transform, const PlotTextStyles& styles, LineLayer& layer);

// The grid and the frame alone.
void paintLinePlotGrid(QPainter& painter, QSizeF size, const LineData& data,
                       const ViewTransform& transform, const PlotTextStyles& styles);

// Lines with more points than this are thinned and rendered off the window's thread, once per
// view (size and zoom), and a paint only draws the rendered image; shorter ones are thinned at
// every paint, which costs less than a millisecond.
inline constexpr std::size_t kLongLinePoints = std::size_t{1} << 17;

// A line under one view, in device pixels: what its rendering depends on.
struct LineView
{
    const LineData* line = nullptr;  // which line (compared, never followed)
    PixelMapping mapping;            // of device pixels
    QSize device;
    qreal devicePixelRatio = 1.0;

    friend bool operator==(const LineView&, const LineView&) = default;
};

struct RenderedLine
{
    LineView view;
    QImage image;  // premultiplied, transparent where nothing is drawn
};

// The drawing area of a line plot; it fills what its parent gives it.
//
// A long line (kLongLinePoints) is rendered by a job of its own off the window's thread for the
// view of each paint, one job at a time and the newest view waiting next. Until the rendering
// of the present view arrives, the last rendering of the same line is drawn moved and scaled to
// the present view; before the first, only the grid and the frame.
class LinePlotPainter : public QWidget
{
    Q_OBJECT

public:
    LinePlotPainter(std::shared_ptr<const LineData> lineData, SharedTransform transform,
                    QWidget* parent = nullptr);
    ~LinePlotPainter() override;

    void setLine(std::shared_ptr<const LineData> lineData, SharedTransform transform);

    // Starts rendering a long line under the present size and transform before it is shown,
    // so that it is shown with its picture (rendered() tells when); later views are asked for
    // it, not for the line shown, until it is shown. False, and nothing asked, when this area
    // has no size yet. A null line drops the one waiting.
    bool prepare(const std::shared_ptr<const LineData>& line);

    static bool isLong(const LineData& line) noexcept { return line.size() > kLongLinePoints; }

    // Whether a paint draws the line shown for the present view: a short line always, a long
    // one once its rendering of that view is there.
    bool showsCurrentRendering() const;

signals:
    // A rendering of this line arrived (for the view it was asked for).
    void rendered(const LineData* line);
    // Rendering failed; the text says why in plain words.
    void renderingFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Out of sight (a tile scrolled away) the line's image and its workspace go: a short line
    // is drawn again in well under a millisecond, and an explorer holds many hidden plots.
    void hideEvent(QHideEvent* event) override;

private:
    using Runner = StreamMgr<RenderedLine, std::shared_ptr<const LineData>, LineView>;

    std::optional<LineView> viewOf(const LineData& line) const;
    void request(const std::shared_ptr<const LineData>& line, const LineView& view);
    void arrived(const RenderedLine& rendering);
    void failed(const QString& message);
    void drawRendering(QPainter& painter, const LineView& view);

    std::shared_ptr<const LineData> _lineData;
    // A line about to be shown (prepare).
    std::shared_ptr<const LineData> _next;
    SharedTransform _transform;
    LineLayer _layer;
    // Only the running job touches it.
    std::shared_ptr<LineLayer> _jobLayer = std::make_shared<LineLayer>();
    std::shared_ptr<Runner> _runner;
    CancelFlag _cancel = makeCancelFlag();
    std::optional<LineView> _requested;
    std::optional<RenderedLine> _rendering;
};

}  // namespace sorvan::plot
