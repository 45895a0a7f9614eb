#include "plotting/core/plots/image_data.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include <QMetaObject>

#include "array/expressions/expressions.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/picture_trace.h"

namespace sorvan::plot {

namespace {

struct Extents
{
    std::int64_t n = 0;
    std::int64_t m = 0;
};

Extents extentsOf(const nd::ndarray& values)
{
    const std::vector<std::int64_t>& shape = values.shapeRef();
    if (shape.size() >= 2 && shape[0] > 0) {
        return {shape[0], values.size() / shape[0]};
    }
    return {values.size() > 0 ? 1 : 0, values.size()};
}

constexpr std::size_t kPiece = std::size_t{1} << 15;
// Rows coloured under one hold of the buffer's lock: a paint waits for at most about a
// millisecond.
constexpr std::int64_t kBandPixels = std::int64_t{1} << 20;
// A band on screen is split among idle workers into parts of at least this many pixels.
constexpr std::int64_t kPartPixels = std::int64_t{1} << 17;

void checkCancelled(const std::atomic<bool>* cancelled)
{
    if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) {
        throw ImageSource::Cancelled{};
    }
}

// A large array is read in parts of this many values, on as many plot workers as are idle.
constexpr std::size_t kPart = std::size_t{1} << 20;

std::size_t partsOf(std::size_t count)
{
    return (count + kPart - 1) / kPart;
}

void widen(ValueSpan& span, const ValueSpan& part)
{
    if (std::isnan(part.lo)) {
        return;
    }
    span.lo = std::isnan(span.lo) || part.lo < span.lo ? part.lo : span.lo;
    span.hi = std::isnan(span.hi) || part.hi > span.hi ? part.hi : span.hi;
}

// The plotted values read once into a plain buffer, prepared (prepareValues) on the way and
// settled over their span (settleValues), which is returned in span.
LargeBuffer<double> readValues(const nd::ndarray& values, ValueSpan& span,
                               const std::atomic<bool>* cancelled)
{
    LargeBuffer<double> out(static_cast<std::size_t>(values.size()));
    const std::size_t parts = partsOf(out.size());
    std::vector<ValueSpan> spans(parts);
    std::vector<char> infinities(parts, 0);
    runOnIdleWorkers(parts, [&](std::size_t part) {
        const std::size_t first = part * kPart;
        const std::size_t count = std::min(kPart, out.size() - first);
        const std::span<double> mine = out.span().subspan(first, count);
        for (std::size_t offset = 0; offset < count; offset += kPiece) {
            checkCancelled(cancelled);
            const std::span<double> piece = mine.subspan(offset, std::min(kPiece, count - offset));
            values.flat().read(static_cast<std::int64_t>(first + offset), piece);
            infinities[part] |= prepareValues(piece, spans[part]) ? 1 : 0;
        }
    });
    for (const ValueSpan& part : spans) {
        widen(span, part);
    }
    span = settleValues(out.span(), span,
                        std::find(infinities.begin(), infinities.end(), 1) != infinities.end());
    return out;
}

// The codes of the plotted values over their span, with the span they were found to have; no
// codes when that is not the span given. counts, where given (for that span), gets the values
// counted on the way when they had it.
LargeBuffer<std::uint32_t> readCodes(const nd::ndarray& values, const ValueCodes& coding,
                                     ValueSpan& found, const std::atomic<bool>* cancelled,
                                     BinCounts* counts = nullptr)
{
    LargeBuffer<std::uint32_t> out(static_cast<std::size_t>(values.size()));
    const std::size_t parts = partsOf(out.size());
    std::vector<ValueSpan> spans(parts);
    std::vector<BinCounts> partCounts(counts != nullptr ? parts : 0,
                                      counts != nullptr ? *counts : BinCounts(0.0, 1.0));
    runOnIdleWorkers(parts, [&](std::size_t part) {
        const std::size_t first = part * kPart;
        const std::size_t count = std::min(kPart, out.size() - first);
        std::vector<double> buffer(std::min(kPiece, count));
        for (std::size_t offset = 0; offset < count; offset += kPiece) {
            checkCancelled(cancelled);
            const std::span<double> piece(buffer.data(), std::min(kPiece, count - offset));
            values.flat().read(static_cast<std::int64_t>(first + offset), piece);
            coding.encode(piece, out.data() + first + offset, spans[part]);
            if (counts != nullptr) {
                partCounts[part].add(piece);
            }
        }
    });
    found = ValueSpan{};
    for (const ValueSpan& part : spans) {
        widen(found, part);
    }
    const ValueSpan& given = coding.span();
    if (!(found.lo == given.lo && found.hi == given.hi)) {
        return {};
    }
    for (const BinCounts& part : partCounts) {
        counts->add(part);
    }
    return out;
}

// Values normalised elsewhere, as the tests and benchmarks give them.
LargeBuffer<double> copied(std::span<const double> values, ValueSpan& span)
{
    LargeBuffer<double> out(values.size());
    std::copy(values.begin(), values.end(), out.data());
    const bool infinities = prepareValues(out.span(), span);
    span = settleValues(out.span(), span, infinities);
    return out;
}

// Where data rows [first, first + rows) go in an image of n rows of m pixels.
std::span<PixelWord> band(PixelBuffer& out, std::int64_t first, std::int64_t rows, std::int64_t n,
                          std::int64_t m, ImageOrientation orientation)
{
    const std::int64_t top = orientation.descendingY ? first : n - first - rows;
    return out.span().subspan(static_cast<std::size_t>(top * m),
                              static_cast<std::size_t>(rows * m));
}

}  // namespace

std::shared_ptr<ImageSource> ImageSource::read(const nd::ndarray& values,
                                               std::optional<ValueSpan> span,
                                               const std::atomic<bool>* cancelled,
                                               BinCounts* counts)
{
    std::shared_ptr<ImageSource> source(new ImageSource);
    const Extents extents = extentsOf(values);
    source->_n = extents.n;
    source->_m = extents.m;
    // The codes need the span before the values are read: the one given, or the span of the
    // finite values (the array library's two passes of its own, where no value is infinite);
    // the read checks it.
    if (values.size() > 0 && !(span && ValueCodes::usable(*span))) {
        const NumberRange finite = nd::finiteRange(values, runOnIdleWorkers);
        span = ValueSpan{finite.lowest, finite.highest};
    }
    if (span && ValueCodes::usable(*span)) {
        source->_coding = ValueCodes(*span);
        ValueSpan found;
        source->_codes = readCodes(values, source->_coding, found, cancelled, counts);
        if (source->_codes.size() == 0 && ValueCodes::usable(found)) {
            source->_coding = ValueCodes(found);
            source->_codes = readCodes(values, source->_coding, found, cancelled);
        }
    }
    if (source->_codes.size() > 0) {
        source->_span = source->_coding.span();
        source->_array = values;
        source->_keepsCodes = true;
    } else {
        source->_values = readValues(values, source->_span, cancelled);
    }
    return source;
}

std::shared_ptr<ImageSource> ImageSource::copy(std::span<const double> values, std::int64_t n,
                                               std::int64_t m)
{
    std::shared_ptr<ImageSource> source(new ImageSource);
    source->_values = copied(values, source->_span);
    source->_n = n;
    source->_m = m;
    if (n < 0 || m < 0 || static_cast<std::size_t>(n * m) > source->_values.size()) {
        source->_n = 0;
        source->_m = 0;
    }
    return source;
}

void ImageSource::colour(const HandleList& handles, ImageOrientation orientation, PixelBuffer& out,
                         bool shown)
{
    const std::int64_t count = _n * _m;
    if (count <= 0 || out.size() < static_cast<std::size_t>(count)) {
        return;
    }
    const std::int64_t bandRows = std::max<std::int64_t>(1, kBandPixels / _m);
    const auto bands = static_cast<std::size_t>((_n + bandRows - 1) / bandRows);
    // Pixels nobody reads yet are coloured by as many workers as are idle; those of an image on
    // screen a band at a time, each under the lock that its paint takes (so a paint waits for
    // one band at most), the band split among the workers that are idle.
    const auto eachBand = [&](const std::function<void(std::int64_t, std::int64_t)>& colourBand) {
        const auto one = [&](std::size_t k) {
            const std::int64_t first = static_cast<std::int64_t>(k) * bandRows;
            colourBand(first, std::min(bandRows, _n - first));
        };
        if (!shown) {
            runOnIdleWorkers(bands, one);
            return;
        }
        for (std::size_t k = 0; k < bands; ++k) {
            const std::int64_t first = static_cast<std::int64_t>(k) * bandRows;
            const std::int64_t rows = std::min(bandRows, _n - first);
            const std::int64_t partRows = std::max<std::int64_t>(1, kPartPixels / _m);
            const auto parts = static_cast<std::size_t>((rows + partRows - 1) / partRows);
            const std::unique_lock hold(out.lock());
            runOnIdleWorkers(parts, [&](std::size_t j) {
                const std::int64_t from = first + static_cast<std::int64_t>(j) * partRows;
                colourBand(from, std::min(partRows, first + rows - from));
            });
        }
    };
    _lookup.rebuild(handles, _span);
    if (keepsCodes()) {
        struct TooManyLookUps
        {
        };
        const nd::ndArrayFlat& source = _array->flat();
        std::atomic<std::int64_t> budget = count / 32 + 1;
        try {
            eachBand([&](std::int64_t first, std::int64_t rows) {
                const std::int64_t base = first * _m;
                buildPixels(
                    _codes.span().subspan(static_cast<std::size_t>(base),
                                          static_cast<std::size_t>(rows * _m)),
                    rows, _m, _lookup, _coding,
                    [&source, &budget, base](std::int64_t i) {
                        if (budget.fetch_sub(1, std::memory_order_relaxed) <= 0) {
                            throw TooManyLookUps{};
                        }
                        return source.get(base + i);
                    },
                    orientation, band(out, first, rows, _n, _m, orientation));
            });
            return;
        } catch (const TooManyLookUps&) {
            keepValues();
            _lookup.rebuild(handles, _span);
        }
    }
    eachBand([&](std::int64_t first, std::int64_t rows) {
        buildPixels(_values.span().subspan(static_cast<std::size_t>(first * _m),
                                           static_cast<std::size_t>(rows * _m)),
                    rows, _m, _lookup, orientation, band(out, first, rows, _n, _m, orientation));
    });
}

void ImageSource::keepValues()
{
    ValueSpan span;
    LargeBuffer<double> values = readValues(*_array, span, nullptr);
    _values = std::move(values);
    _span = span;
    _keepsCodes = false;
    _codes = {};
    _array.reset();
}

ImageData::ImageData(std::shared_ptr<ImageSource> source, CBarData* cBarData,
                     std::function<void()> onImage, ImageOrientation orientation)
    : _source(std::move(source)),
      _n(_source ? _source->n() : 0),
      _m(_source ? _source->m() : 0),
      _orientation(orientation),
      _cBarData(cBarData),
      _onImage(std::move(onImage))
{
    start();
}

ImageData::ImageData(const nd::ndarray& values, CBarData* cBarData, std::function<void()> onImage,
                     ImageOrientation orientation, std::optional<ValueSpan> span)
    : ImageData(ImageSource::read(values, span), cBarData, std::move(onImage), orientation)
{}

ImageData::ImageData(std::span<const double> values, std::int64_t n, std::int64_t m,
                     CBarData* cBarData, std::function<void()> onImage,
                     ImageOrientation orientation)
    : ImageData(ImageSource::copy(values, n, m), cBarData, std::move(onImage), orientation)
{}

ImageData::~ImageData() = default;

void ImageData::start()
{
    // The job holds the runner and the source, not this object: the result of a job of a
    // deleted ImageData goes nowhere.
    _streamMgr = Runner::createAsync(
        [this](const HandleList& handles, std::int64_t jobId, std::shared_ptr<Runner> runner) {
            generateImage(handles, jobId, runner);
        });
    if (_cBarData) {
        updateImage(_cBarData->cBarHandles());
        connect(_cBarData, &CBarData::changed, this, [this] {
            if (_cBarData) {
                updateImage(_cBarData->cBarHandles());
            }
        });
    }
}

void ImageData::updateImage(HandleList handles)
{
    _streamMgr->launchNewJob(std::move(handles));
}

void ImageData::generateImage(const HandleList& handles, std::int64_t jobId,
                              const std::shared_ptr<Runner>& runner)
{
    const QPointer<ImageData> self(this);
    runOffThread<std::shared_ptr<PixelBuffer>>(
        [source = _source, pixels = _pixels, handles, orientation = _orientation, n = _n,
         m = _m]() mutable {
            picturePathMark("image: colouring");
            const auto count = static_cast<std::size_t>(n * m);
            const bool fresh = !pixels || pixels->size() != count;
            if (fresh) {
                pixels.reset();
                try {
                    pixels = std::make_shared<PixelBuffer>(count);
                } catch (const std::bad_alloc&) {
                    throw std::runtime_error(
                        QStringLiteral("Not enough memory for an image of %1 x %2.")
                            .arg(m)
                            .arg(n)
                            .toStdString());
                }
            }
            if (source) {
                source->colour(handles, orientation, *pixels, !fresh);
            }
            picturePathMark("image: coloured");
            return pixels;
        },
        [self, handles, jobId, runner](Outcome<std::shared_ptr<PixelBuffer>> outcome) {
            picturePathMark("image: handed over");
            if (!self) {
                return;
            }
            if (!outcome.value) {
                runner->jobFailed(jobId, outcome.error);
                return;
            }
            self->built(std::move(*outcome.value), handles, jobId, runner);
        });
}

void ImageData::built(std::shared_ptr<PixelBuffer> pixels, const HandleList& handles,
                      std::int64_t jobId, const std::shared_ptr<Runner>& runner)
{
    _pixels = std::move(pixels);
    ++_imagesBuilt;
    runner->stream().add(PixelImage{_pixels, _m, _n, handles});
    // The next image goes into the same buffer: it starts once this one has been delivered
    // (the delivery is queued before this).
    QMetaObject::invokeMethod(
        this, [runner, jobId] { runner->callHasFinished(jobId); }, Qt::QueuedConnection);
    if (_onImage) {
        _onImage();
    }
}

bool isDescending(const nd::ndarray& coordinates)
{
    // From the finite values only, as the axis range is made: a sweep still being recorded ends
    // in NaN, and a downward one is drawn flipped all the same.
    const std::int64_t size = coordinates.size();
    const auto& flat = coordinates.flat();
    std::int64_t first = 0;
    while (first < size && !std::isfinite(flat.get(first))) {
        ++first;
    }
    std::int64_t last = size - 1;
    while (last > first && !std::isfinite(flat.get(last))) {
        --last;
    }
    return first < last && flat.get(first) > flat.get(last);
}

}  // namespace sorvan::plot
