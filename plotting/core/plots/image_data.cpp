#include "plotting/core/plots/image_data.h"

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

// Read once into a plain buffer; the library's normalised copy is dropped right after.
std::vector<double> normalisedValues(const nd::ndarray& values)
{
    return nd::normalize(values).flat().toVector();
}

}  // namespace

ImageData::ImageData(const nd::ndarray& values, CBarData* cBarData,
                     std::function<void()> onImage, ImageOrientation orientation)
    : _normalizedData(normalisedValues(values)),
      _n(extentsOf(values).n),
      _m(extentsOf(values).m),
      _orientation(orientation),
      _cBarData(cBarData),
      _onImage(std::move(onImage))
{
    start();
}

ImageData::ImageData(std::vector<double> normalizedData, std::int64_t n, std::int64_t m,
                     CBarData* cBarData, std::function<void()> onImage,
                     ImageOrientation orientation)
    : _normalizedData(std::move(normalizedData)),
      _n(n),
      _m(m),
      _orientation(orientation),
      _cBarData(cBarData),
      _onImage(std::move(onImage))
{
    if (n < 0 || m < 0 || static_cast<std::size_t>(n * m) > _normalizedData.size()) {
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

void ImageData::build(const HandleList& handles, std::int64_t jobId,
                      std::shared_ptr<Runner> runner)
{
    const auto count = static_cast<std::size_t>(_n * _m);
    try {
        if (!_pixels || _pixels->size() != count) {
            _pixels = std::make_shared<std::vector<PixelWord>>(count);
        }
        buildPixels(_normalizedData, _n, _m, ColourLookup(handles, count), _orientation, *_pixels);
    } catch (const std::bad_alloc&) {
        _pixels.reset();
        runner->jobFailed(jobId, QStringLiteral("Not enough memory for an image of %1 x %2.")
                                     .arg(_m)
                                     .arg(_n));
        return;
    }
    ++_imagesBuilt;
    runner->stream().add(PixelImage{_pixels, _m, _n, handles});
    runner->callHasFinished(jobId);
    if (_onImage) {
        _onImage();
    }
}

bool isDescending(const nd::ndarray& coordinates)
{
    const std::int64_t size = coordinates.size();
    if (size < 2) {
        return false;
    }
    const double first = coordinates.flat().get(0);
    const double last = coordinates.flat().get(size - 1);
    return first > last;
}

}  // namespace sorvan::plot
