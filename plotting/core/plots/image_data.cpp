#include "plotting/core/plots/image_data.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include <QMetaObject>

#include "array/expressions/expressions.h"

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

// The plotted values read once into a plain buffer, a piece at a time so that each piece is
// prepared while it is in the cache.
LargeBuffer<double> readValues(const nd::ndarray& values, ValueSpan& span)
{
    constexpr std::size_t kPiece = std::size_t{1} << 15;
    LargeBuffer<double> out(static_cast<std::size_t>(values.size()));
    for (std::size_t offset = 0; offset < out.size(); offset += kPiece) {
        const std::span<double> piece =
            out.span().subspan(offset, std::min(kPiece, out.size() - offset));
        values.flat().read(static_cast<std::int64_t>(offset), piece);
        prepareValues(piece, span);
    }
    if (!span.finite()) {
        span = normaliseInPlace(out.span(), span);
    }
    return out;
}

// The codes of the plotted values over their span, read a piece at a time, with the span they
// were found to have; no codes when that is not the span given.
LargeBuffer<std::uint32_t> readCodes(const nd::ndarray& values, const ValueCodes& coding,
                                     ValueSpan& found)
{
    constexpr std::size_t kPiece = std::size_t{1} << 15;
    LargeBuffer<std::uint32_t> out(static_cast<std::size_t>(values.size()));
    std::vector<double> piece(std::min(kPiece, out.size()));
    found = ValueSpan{};
    for (std::size_t offset = 0; offset < out.size(); offset += kPiece) {
        const std::span<double> part(piece.data(), std::min(kPiece, out.size() - offset));
        values.flat().read(static_cast<std::int64_t>(offset), part);
        coding.encode(part, out.data() + offset, found);
    }
    const ValueSpan& given = coding.span();
    if (!(found.lo == given.lo && found.hi == given.hi)) {
        return {};
    }
    return out;
}

// Values normalised elsewhere, as the tests and benchmarks give them.
LargeBuffer<double> copied(std::span<const double> values, ValueSpan& span)
{
    LargeBuffer<double> out(values.size());
    std::copy(values.begin(), values.end(), out.data());
    prepareValues(out.span(), span);
    if (!span.finite()) {
        span = normaliseInPlace(out.span(), span);
    }
    return out;
}

}  // namespace

ImageData::ImageData(const nd::ndarray& values, CBarData* cBarData, std::function<void()> onImage,
                     ImageOrientation orientation, std::optional<ValueSpan> span)
    : _n(extentsOf(values).n),
      _m(extentsOf(values).m),
      _orientation(orientation),
      _cBarData(cBarData),
      _onImage(std::move(onImage))
{
    // The codes need the span before the values are read: the one given, or the array
    // library's own (two passes of its own); the read checks it.
    if (values.size() > 0 && !(span && ValueCodes::usable(*span))) {
        span = ValueSpan{nd::nanmin(values), nd::nanmax(values)};
    }
    if (span && ValueCodes::usable(*span)) {
        _coding = ValueCodes(*span);
        ValueSpan found;
        _codes = readCodes(values, _coding, found);
        if (_codes.size() == 0 && ValueCodes::usable(found)) {
            _coding = ValueCodes(found);
            _codes = readCodes(values, _coding, found);
        }
    }
    if (keepsCodes()) {
        _span = _coding.span();
        _source = values;
    } else {
        _values = readValues(values, _span);
    }
    start();
}

ImageData::ImageData(std::span<const double> values, std::int64_t n, std::int64_t m,
                     CBarData* cBarData, std::function<void()> onImage,
                     ImageOrientation orientation)
    : _values(copied(values, _span)),
      _n(n),
      _m(m),
      _orientation(orientation),
      _cBarData(cBarData),
      _onImage(std::move(onImage))
{
    if (n < 0 || m < 0 || static_cast<std::size_t>(n * m) > _values.size()) {
        _n = 0;
        _m = 0;
    }
    start();
}

ImageData::~ImageData() = default;

void ImageData::start()
{
    // The job holds the runner, not this object: a queued build of a deleted ImageData is
    // dropped with it (the build is queued on this object).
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
    // The image is made when the event loop comes to it, so requests made meanwhile (a burst of
    // pointer moves) collapse into the newest.
    QMetaObject::invokeMethod(
        this, [this, handles, jobId, runner] { build(handles, jobId, runner); },
        Qt::QueuedConnection);
}

void ImageData::build(const HandleList& handles, std::int64_t jobId, std::shared_ptr<Runner> runner)
{
    const auto count = static_cast<std::size_t>(_n * _m);
    try {
        if (!_pixels || _pixels->size() != count) {
            _pixels = std::make_shared<LargeBuffer<PixelWord>>(count);
        }
        _lookup.rebuild(handles, _span);
        if (keepsCodes()) {
            // Values that lie on the table's cell edges (integers over a span of a power of two,
            // say) are each looked up from the array, many times slower than a code: when they
            // are more than a few, the image goes over to plain values and starts again.
            struct TooManyLookUps
            {};
            const nd::ndArrayFlat& source = _source->flat();
            std::int64_t budget = static_cast<std::int64_t>(count / 32) + 1;
            try {
                buildPixels(
                    _codes.span(), _n, _m, _lookup, _coding,
                    [&source, &budget](std::int64_t i) {
                        if (--budget < 0) {
                            throw TooManyLookUps{};
                        }
                        return source.get(i);
                    },
                    _orientation, _pixels->span());
            } catch (const TooManyLookUps&) {
                keepValues();
                _lookup.rebuild(handles, _span);
            }
        }
        if (!keepsCodes()) {
            buildPixels(_values.span(), _n, _m, _lookup, _orientation, _pixels->span());
        }
    } catch (const std::bad_alloc&) {
        _pixels.reset();
        runner->jobFailed(
            jobId, QStringLiteral("Not enough memory for an image of %1 x %2.").arg(_m).arg(_n));
        return;
    }
    ++_imagesBuilt;
    runner->stream().add(PixelImage{_pixels, _m, _n, handles});
    runner->callHasFinished(jobId);
    if (_onImage) {
        _onImage();
    }
}

void ImageData::keepValues()
{
    ValueSpan span;
    LargeBuffer<double> values = readValues(*_source, span);
    _values = std::move(values);
    _span = span;
    _codes = {};
    _source.reset();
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
