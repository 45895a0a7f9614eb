#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

#include <QObject>
#include <QPointer>

#include "array/base/ndarray.h"
#include "plotting/core/colour_bar/bin_counts.h"
#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/core/plots/image_pixels.h"
#include "plotting/core/utility/large_buffer.h"
#include "plotting/core/utility/stream_mgr.h"

namespace sorvan::plot {

// The pixels of a colour-mesh image. They are coloured off the window's thread, and the next
// image of the same plot is coloured into the same buffer (a second one would cost as much
// memory as the codes of the values): whoever reads them while that may happen (a paint) holds
// lock() shared; the colouring takes it exclusively for a band of rows at a time.
class PixelBuffer : public LargeBuffer<PixelWord>
{
public:
    using LargeBuffer<PixelWord>::LargeBuffer;

    std::shared_mutex& lock() const noexcept { return _lock; }

private:
    mutable std::shared_mutex _lock;
};

// One finished colour-mesh image: width x height pixel words, rows from the top, each row left to
// right; as bytes R, G, B, A (an RGBA8888 image). The buffer is shared with the ImageData that
// built it, which colours its next image into the same buffer once this one has been delivered.
struct PixelImage
{
    std::shared_ptr<const PixelBuffer> pixels;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The handles it was coloured with.
    HandleList handles;
};

// What the images of one set of plotted values are coloured from: the values read once, kept as
// 32-bit codes (ValueCodes) next to the array itself, which gives back the few values whose code
// cannot tell their colour (the image then costs half of the values beside the pixels), or as
// plain values where codes do not serve. Made off the window's thread (reading a large array
// takes long); then used by one image job at a time. The array must not change meanwhile.
class ImageSource
{
public:
    // values: n rows (y index) by m columns (x index); a 1-D array counts as one row. span: the
    // lowest and highest finite number among the values where the caller knows them (the colour
    // bar's histogram ends, or what the reader found); checked while the values are read, and
    // found anew when wrong. counts, for the span given: the values counted on the way, unless they
    // did not have that span (then it is left as it was). Raises what the array library raises,
    // std::bad_alloc, and Cancelled once cancelled is set.
    static std::shared_ptr<ImageSource> read(const nd::ndarray& values,
                                             std::optional<ValueSpan> span = {},
                                             const std::atomic<bool>* cancelled = nullptr,
                                             BinCounts* counts = nullptr);
    // From n * m plain values (copied), normalised over their own span as from an array.
    static std::shared_ptr<ImageSource> copy(std::span<const double> values, std::int64_t n,
                                             std::int64_t m);

    struct Cancelled
    {
    };

    std::int64_t n() const noexcept { return _n; }
    std::int64_t m() const noexcept { return _m; }
    // Whether the values are kept as codes (values from an array of a usable span).
    bool keepsCodes() const noexcept { return _keepsCodes.load(std::memory_order_relaxed); }

    // Colours the image with these handles (ascending, as cBarHandles gives them) into out
    // (n * m pixels). Pixels that may be shown (a paint may read them) are coloured a band of
    // rows at a time under out's lock; others on the idle plot workers too. Values that lie on
    // the colour table's cell edges (integers over a span of a power of two, say) are each
    // looked up from the array, many times slower than a code: when they are more than a few,
    // the source goes over to plain values (for good) and starts again.
    void colour(const HandleList& handles, ImageOrientation orientation, PixelBuffer& out,
                bool shown = true);

private:
    ImageSource() = default;
    void keepValues();

    ValueSpan _span;
    LargeBuffer<double> _values;
    ValueCodes _coding;
    LargeBuffer<std::uint32_t> _codes;
    std::optional<nd::ndarray> _array;
    std::int64_t _n = 0;
    std::int64_t _m = 0;
    std::atomic<bool> _keepsCodes{false};
    ColourLookup _lookup;
};

// The image of one set of plotted values, re-coloured on every change of the colour bar model by
// its own job runner, off the window's thread. A request that arrives while an image is built
// waits; only the newest waiting one runs, so a drag of the bar costs one image in progress and
// one waiting. Each image is delivered on stream() (one listener), and onImage runs after each;
// the next starts after that delivery.
//
// Only the current ImageData of a plot should exist: it stops listening and producing when
// deleted (an image being coloured then is finished, into the buffer its reader still holds).
class ImageData : public QObject
{
    Q_OBJECT
public:
    using Runner = StreamMgr<PixelImage, HandleList>;

    // The images of a source made off the window's thread (ImageSource::read).
    ImageData(std::shared_ptr<ImageSource> source, CBarData* cBarData,
              std::function<void()> onImage, ImageOrientation orientation = {});
    // The same, the values read here, on the calling thread (ImageSource::read).
    ImageData(const nd::ndarray& values, CBarData* cBarData, std::function<void()> onImage,
              ImageOrientation orientation = {}, std::optional<ValueSpan> span = {});
    // From n * m plain values (ImageSource::copy).
    ImageData(std::span<const double> values, std::int64_t n, std::int64_t m, CBarData* cBarData,
              std::function<void()> onImage, ImageOrientation orientation = {});
    ~ImageData() override;

    std::int64_t n() const noexcept { return _n; }
    std::int64_t m() const noexcept { return _m; }
    ImageOrientation orientation() const noexcept { return _orientation; }
    bool keepsCodes() const noexcept { return _source && _source->keepsCodes(); }

    ResultStream<PixelImage>& stream() { return _streamMgr->stream(); }

    // Requests an image coloured with these handles (ascending, as cBarHandles gives them).
    void updateImage(HandleList handles);

    // Images built so far.
    std::int64_t imagesBuilt() const noexcept { return _imagesBuilt; }

private:
    void start();
    void generateImage(const HandleList& handles, std::int64_t jobId,
                       const std::shared_ptr<Runner>& runner);
    void built(std::shared_ptr<PixelBuffer> pixels, const HandleList& handles, std::int64_t jobId,
               const std::shared_ptr<Runner>& runner);

    std::shared_ptr<ImageSource> _source;
    std::int64_t _n = 0;
    std::int64_t _m = 0;
    ImageOrientation _orientation;
    QPointer<CBarData> _cBarData;
    std::function<void()> _onImage;
    std::shared_ptr<Runner> _streamMgr;
    std::shared_ptr<PixelBuffer> _pixels;
    std::int64_t _imagesBuilt = 0;
};

// Whether a coordinate array descends: its first finite element larger than its last finite one
// (flat order), so NaN at either end does not change the direction. Arrays with fewer than two
// finite elements do not descend.
bool isDescending(const nd::ndarray& coordinates);

}  // namespace sorvan::plot
