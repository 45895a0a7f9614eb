#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QObject>
#include <QPointer>

#include "array/base/ndarray.h"
#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/core/plots/image_pixels.h"
#include "plotting/core/utility/large_buffer.h"
#include "plotting/core/utility/stream_mgr.h"

namespace sorvan::plot {

// One finished colour-mesh image: width x height pixel words, rows from the top, each row left to
// right; as bytes R, G, B, A (an RGBA8888 image). The buffer is shared with the ImageData that
// built it, which colours its next image into the same buffer.
struct PixelImage
{
    std::shared_ptr<const LargeBuffer<PixelWord>> pixels;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The handles it was coloured with.
    HandleList handles;
};

// The image of one set of plotted values: the values read once into a plain buffer,
// re-coloured on every change of the colour bar model by its own job runner. Values from an
// array are kept as 32-bit codes (ValueCodes) next to the array itself, which gives back the
// few values whose code cannot tell their colour: the image then costs half of the values
// beside the pixels. The array must not change while the image exists. A request that
// arrives while an image is built waits; only the newest waiting one runs, so a drag of the bar
// costs one image in progress and one waiting. Each image is built when the event loop gets to
// it, and delivered on stream() (one listener) after that; onImage runs after each.
//
// Only the current ImageData of a plot should exist: it stops listening and producing when
// deleted.
class ImageData : public QObject
{
    Q_OBJECT
public:
    using Runner = StreamMgr<PixelImage, HandleList>;

    // values: n rows (y index) by m columns (x index); a 1-D array counts as one row. span: the
    // lowest and highest number among the values where the caller knows them (the colour bar's
    // histogram ends); checked while the values are read, and found anew when wrong. Raises
    // what the array library raises.
    ImageData(const nd::ndarray& values, CBarData* cBarData, std::function<void()> onImage,
              ImageOrientation orientation = {}, std::optional<ValueSpan> span = {});
    // From n * m plain values (copied), normalised over their own span as from an array.
    ImageData(std::span<const double> values, std::int64_t n, std::int64_t m, CBarData* cBarData,
              std::function<void()> onImage, ImageOrientation orientation = {});
    ~ImageData() override;

    std::int64_t n() const noexcept { return _n; }
    std::int64_t m() const noexcept { return _m; }
    ImageOrientation orientation() const noexcept { return _orientation; }
    // Whether the values are kept as codes (values from an array of a usable span).
    bool keepsCodes() const noexcept { return _codes.size() > 0; }

    ResultStream<PixelImage>& stream() { return _streamMgr->stream(); }

    // Requests an image coloured with these handles (ascending, as cBarHandles gives them).
    void updateImage(HandleList handles);

    // Images built so far.
    std::int64_t imagesBuilt() const noexcept { return _imagesBuilt; }

private:
    void start();
    void generateImage(const HandleList& handles, std::int64_t jobId,
                       const std::shared_ptr<Runner>& runner);
    void build(const HandleList& handles, std::int64_t jobId, std::shared_ptr<Runner> runner);
    // From codes to plain values read out of the array again.
    void keepValues();

    // Either the values as the image reads them (prepareValues; normalising over their span is
    // folded into the colour table), or their codes with the array they came from.
    ValueSpan _span;
    LargeBuffer<double> _values;
    ValueCodes _coding;
    LargeBuffer<std::uint32_t> _codes;
    std::optional<nd::ndarray> _source;
    std::int64_t _n = 0;
    std::int64_t _m = 0;
    ImageOrientation _orientation;
    QPointer<CBarData> _cBarData;
    std::function<void()> _onImage;
    std::shared_ptr<Runner> _streamMgr;
    std::shared_ptr<LargeBuffer<PixelWord>> _pixels;
    ColourLookup _lookup;
    std::int64_t _imagesBuilt = 0;
};

// Whether a coordinate array descends: its first finite element larger than its last finite one
// (flat order), so NaN at either end does not change the direction. Arrays with fewer than two
// finite elements do not descend.
bool isDescending(const nd::ndarray& coordinates);

}  // namespace sorvan::plot
