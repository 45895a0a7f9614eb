// The colour-mesh image's own job runner: the first image, re-colouring on every model change,
// bursts collapsing into one image with the newest handles, and a replaced image going quiet.

#include "plotting/core/plots/image_data.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "array/base/generators.h"

namespace plot = sorvan::plot;
namespace nd = sorvan::nd;
using plot::HandleList;
using plot::PixelWord;

namespace {

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

std::unique_ptr<plot::CBarData> greyModel()
{
    auto data = std::make_unique<plot::CBarData>(
        std::vector<double>(30, 0.0), std::vector<double>(31, 0.0), QString(), QString());
    data->setHandleList(std::make_shared<HandleList>(HandleList{{0.0, kBlack}, {1.0, kWhite}}));
    return data;
}

struct Images
{
    std::vector<plot::PixelImage> received;
    std::vector<std::vector<PixelWord>> pixels;  // copied at delivery
    int onImage = 0;

    void attach(plot::ImageData& image)
    {
        image.stream().listen([this](const plot::PixelImage& i) {
            received.push_back(i);
            pixels.emplace_back(i.pixels->data(), i.pixels->data() + i.pixels->size());
        });
    }
};

}  // namespace

class ImageDataTest : public QObject
{
    Q_OBJECT

private slots:
    void firstImageFromValues()
    {
        // 2 rows x 3 columns from -8 to 8, one NaN; normalised over their own range.
        nd::ndarray values = nd::zeros({2, 3});
        const double v[] = {-8.0, -6.0, -4.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 8.0};
        for (int i = 0; i < 6; ++i) {
            values.flat()[i] = v[i];
        }
        auto model = greyModel();
        Images images;
        plot::ImageData image(values, model.get(), [&] { ++images.onImage; });
        images.attach(image);
        QCOMPARE(image.n(), 2);
        QCOMPARE(image.m(), 3);
        // Built when the event loop comes to it, not in the constructor.
        QCOMPARE(image.imagesBuilt(), 0);
        QTRY_COMPARE(images.received.size(), std::size_t(1));
        QCOMPARE(images.onImage, 1);
        const plot::PixelImage& first = images.received[0];
        QCOMPARE(first.width, 3);
        QCOMPARE(first.height, 2);
        // Top row: data row 1 (0, NaN, 8) -> 127, black, 255; bottom (-8, -6, -4): 0, 31, 63.
        const std::vector<PixelWord> expected = {0xFF7F7F7F, 0xFF000000, 0xFFFFFFFF,
                                                 0xFF000000, 0xFF1F1F1F, 0xFF3F3F3F};
        QCOMPARE(images.pixels[0], expected);
    }

    // An image of an array keeps codes of its values, with the pixels the plain values give:
    // with no span given, the right one, or a wrong one (found anew while reading); an array with
    // an infinity too (its span is the finite values').
    void imagesOfArraysGiveThePixelsOfTheirValues()
    {
        constexpr std::int64_t n = 40, m = 50;
        std::vector<double> v(static_cast<std::size_t>(n * m));
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = std::sin(0.01 * static_cast<double>(i)) * 3.0 - 1.0;
        }
        v[17] = std::numeric_limits<double>::quiet_NaN();
        nd::ndarray values = nd::zeros({n, m});
        values.flat().write(0, v);
        std::vector<double> infinite = v;
        infinite[5] = std::numeric_limits<double>::infinity();
        nd::ndarray withInfinity = nd::zeros({n, m});
        withInfinity.flat().write(0, infinite);

        auto model = greyModel();
        model->limitUpdate(0, 0.2);
        const auto pixelsOf = [](plot::ImageData& image) {
            Images images;
            images.attach(image);
            [&] { QTRY_COMPARE(images.received.size(), std::size_t(1)); }();
            return images.pixels.empty() ? std::vector<PixelWord>{} : images.pixels[0];
        };
        plot::ImageData plain(v, n, m, model.get(), {});
        const std::vector<PixelWord> expected = pixelsOf(plain);
        QCOMPARE(expected.size(), v.size());
        QVERIFY(!plain.keepsCodes());

        plot::ValueSpan span;
        span.add(v);
        const std::optional<plot::ValueSpan> spans[] = {
            std::nullopt, span, plot::ValueSpan{-1.0, 1e9}, plot::ValueSpan{0.0, 1.0}};
        for (const std::optional<plot::ValueSpan>& given : spans) {
            plot::ImageData image(values, model.get(), {}, {}, given);
            QVERIFY(image.keepsCodes());
            QCOMPARE(pixelsOf(image), expected);
        }

        plot::ImageData plainInfinite(infinite, n, m, model.get(), {});
        const std::vector<PixelWord> expectedInfinite = pixelsOf(plainInfinite);
        for (const std::optional<plot::ValueSpan>& given : spans) {
            plot::ImageData image(withInfinity, model.get(), {}, {}, given);
            QVERIFY(image.keepsCodes());
            QCOMPARE(pixelsOf(image), expectedInfinite);
        }
    }

    // Integers over a span of a power of two lie on the colour table's cell edges, where a code
    // cannot tell its cell: such an image goes over to its plain values after the first, with
    // the same pixels.
    void valuesOnCellEdgesAreKeptAsValues()
    {
        constexpr std::int64_t n = 64, m = 64;
        std::vector<double> v(static_cast<std::size_t>(n * m));
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = static_cast<double>((i * 7) % 2049);
        }
        nd::ndarray values = nd::zeros({n, m});
        values.flat().write(0, v);
        auto model = greyModel();
        Images plainImages;
        plot::ImageData plain(v, n, m, model.get(), {});
        plainImages.attach(plain);
        // Read as codes (the first image, coloured meanwhile on a worker, may go over at once).
        QVERIFY(plot::ImageSource::read(values)->keepsCodes());
        Images images;
        plot::ImageData image(values, model.get(), {});
        images.attach(image);
        QTRY_COMPARE(images.received.size(), std::size_t(1));
        QTRY_COMPARE(plainImages.received.size(), std::size_t(1));
        QVERIFY(!image.keepsCodes());
        QCOMPARE(images.pixels[0], plainImages.pixels[0]);
        model->limitUpdate(1, 0.5);
        QTRY_COMPARE(images.received.size(), std::size_t(2));
        QTRY_COMPARE(plainImages.received.size(), std::size_t(2));
        QCOMPARE(images.pixels[1], plainImages.pixels[1]);
    }

    void recoloursOnEveryModelChange()
    {
        auto model = greyModel();
        Images images;
        const std::vector<double> values = {0.0, 0.5, 1.0};
        plot::ImageData image(values, 1, 3, model.get(), {});
        images.attach(image);
        QTRY_COMPARE(images.received.size(), std::size_t(1));
        model->limitUpdate(1, 0.5);  // the whole ramp squeezed into the upper half
        QTRY_COMPARE(images.received.size(), std::size_t(2));
        QCOMPARE(images.pixels[1], (std::vector<PixelWord>{0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}));
        // The buffer is reused from one image to the next.
        QCOMPARE(images.received[0].pixels.get(), images.received[1].pixels.get());
    }

    // An image on screen is coloured a band at a time, each band split among the idle workers;
    // one not shown yet band by band on the workers. Both give the pixels of one pass over the
    // whole image, in every orientation.
    void imagesColouredInPartsGiveThePixelsOfOnePass()
    {
        constexpr std::int64_t n = 1500, m = 1000;  // two bands, each in parts of 131 rows
        std::vector<double> v(static_cast<std::size_t>(n * m));
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto x = static_cast<double>(i);
            v[i] = std::sin(0.001 * x) * 2.0 + 0.5 * std::cos(0.37 * x);
        }
        nd::ndarray values = nd::zeros({n, m});
        values.flat().write(0, v);
        auto model = greyModel();
        model->limitUpdate(0, 0.2);
        const HandleList handles = model->cBarHandles();
        plot::ValueSpan span;
        span.add(v);
        plot::ColourLookup lookup;
        lookup.rebuild(handles, span);
        const std::shared_ptr<plot::ImageSource> source = plot::ImageSource::read(values);
        QVERIFY(source->keepsCodes());
        for (const plot::ImageOrientation o :
             {plot::ImageOrientation{}, plot::ImageOrientation{true, false},
              plot::ImageOrientation{false, true}, plot::ImageOrientation{true, true}}) {
            std::vector<PixelWord> expected(v.size());
            plot::buildPixels(v, n, m, lookup, o, expected);
            for (const bool shown : {false, true}) {
                plot::PixelBuffer pixels(v.size());
                std::fill(pixels.data(), pixels.data() + pixels.size(), PixelWord{0});
                source->colour(handles, o, pixels, shown);
                QVERIFY2(std::equal(expected.begin(), expected.end(), pixels.data()),
                         qPrintable(QStringLiteral("descending x %1, y %2, shown %3")
                                        .arg(o.descendingX)
                                        .arg(o.descendingY)
                                        .arg(shown)));
            }
        }
    }

    void burstWhileBuildingGivesOneImageWithTheLastHandles()
    {
        auto model = greyModel();
        Images images;
        const std::vector<double> values = {0.0, 0.25, 0.5, 1.0};
        plot::ImageData image(values, 2, 2, model.get(), [&] { ++images.onImage; });
        images.attach(image);
        // The first image is under way; twenty moves of the white handle arrive meanwhile.
        for (int i = 1; i <= 20; ++i) {
            QVERIFY(model->handleUpdate(1, {1.0, plot::argb(255, 10 * i, 10 * i, 10 * i)}));
        }
        QTRY_COMPARE(image.imagesBuilt(), 2);
        QTRY_COMPARE(images.received.size(), std::size_t(2));
        // Nothing further is waiting.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(image.imagesBuilt(), 2);
        QCOMPARE(images.received.size(), std::size_t(2));
        QCOMPARE(images.onImage, 2);
        const HandleList last = {{0.0, kBlack}, {1.0, 0xFFC8C8C8}};
        QCOMPARE(images.received[1].handles, last);
        // Value 0.5 between black and 200 grey: 100.
        QCOMPARE(images.pixels[1][0], PixelWord(0xFF646464));
    }

    void replacedImageStopsListening()
    {
        auto model = greyModel();
        const std::vector<double> half = {0.5};
        auto old =
            std::make_unique<plot::ImageData>(half, 1, 1, model.get(), std::function<void()>{});
        QTRY_COMPARE(old->imagesBuilt(), 1);
        model->add(0.5);  // a request that is still waiting when the image goes
        old.reset();
        Images images;
        plot::ImageData current(half, 1, 1, model.get(), {});
        images.attach(current);
        QTRY_COMPARE(images.received.size(), std::size_t(1));
        model->limitUpdate(0, 0.2);
        QTRY_COMPARE(images.received.size(), std::size_t(2));
        QCOMPARE(current.imagesBuilt(), 2);
    }

    void descendingCoordinates()
    {
        QVERIFY(plot::isDescending(nd::linspace(5.0, 1.0, 4)));
        QVERIFY(!plot::isDescending(nd::linspace(1.0, 5.0, 4)));
        QVERIFY(!plot::isDescending(nd::zeros({1})));
        // From the finite values only: NaN at the end, at the start, in the middle.
        const double nan = std::nan("");
        const auto of = [](std::vector<double> v) {
            nd::ndarray a = nd::zeros({static_cast<std::int64_t>(v.size())});
            a.flat().write(0, v);
            return a;
        };
        QVERIFY(plot::isDescending(of({3, 2, 1, nan})));
        QVERIFY(plot::isDescending(of({30, 20, nan})));
        QVERIFY(plot::isDescending(of({nan, 3, 2, 1})));
        QVERIFY(plot::isDescending(of({3, nan, 1})));
        QVERIFY(plot::isDescending(of({nan, 3, nan, 1, nan, nan})));
        QVERIFY(!plot::isDescending(of({1, 2, 3, nan})));
        QVERIFY(!plot::isDescending(of({nan, 1, 2, 3})));
        QVERIFY(!plot::isDescending(of({1, nan, 3})));
        // Too few finite values to have a direction.
        QVERIFY(!plot::isDescending(of({nan, nan, nan})));
        QVERIFY(!plot::isDescending(of({nan, 4, nan})));
    }
};

QTEST_GUILESS_MAIN(ImageDataTest)
#include "image_data_test.moc"
