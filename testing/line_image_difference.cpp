/*
 * Compares two line drawings pixel by pixel in one pass, tallying channel differences and pixels
 * drawn in one image but left as background in the other. inked places a pixel between background
 * (0) and line (1) along the blue channel. drawnNear searches the other image's 3x3 neighbourhood
 * to tell a stroke shifted by one pixel from one missing or moved further.
 */
#include "testing/line_image_difference.h"

#include <algorithm>
#include <cstdlib>

namespace sorvan::testkit {

LineImageDifference compareLineImages(const QImage& a, const QImage& b, QRgb background,
                                      QRgb line)
{
    const QImage ia = a.convertToFormat(QImage::Format_RGB32);
    const QImage ib = b.convertToFormat(QImage::Format_RGB32);
    const int from = qBlue(background);
    const double span = double(qBlue(line) - from);
    // Example: background blue 255 and line blue 0 give span -255; a pixel of blue 64 reads
    // (64-255)/-255, about 0.749, just below the drawn threshold.
    const auto inked = [&](QRgb p) { return std::clamp((qBlue(p) - from) / span, 0.0, 1.0); };
    const auto pixel = [](const QImage& image, int x, int y) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    };
    const auto drawnNear = [&](const QImage& image, int x, int y) {
        // The window is clipped at the borders, so an edge pixel searches only its neighbours
        // inside the image.
        for (int v = std::max(0, y - 1); v <= std::min(image.height() - 1, y + 1); ++v) {
            for (int u = std::max(0, x - 1); u <= std::min(image.width() - 1, x + 1); ++u) {
                if (inked(pixel(image, u, v)) > 0.75) {
                    return true;
                }
            }
        }
        return false;
    };
    LineImageDifference d;
    int differing = 0;
    int drawnVersusLeft = 0;
    for (int y = 0; y < ia.height(); ++y) {
        for (int x = 0; x < ia.width(); ++x) {
            const QRgb pa = pixel(ia, x, y);
            const QRgb pb = pixel(ib, x, y);
            const int c = std::max({std::abs(qRed(pa) - qRed(pb)),
                                    std::abs(qGreen(pa) - qGreen(pb)),
                                    std::abs(qBlue(pa) - qBlue(pb))});
            d.largest = std::max(d.largest, c);
            differing += c > 64 ? 1 : 0;
            const double inkA = inked(pa);
            const double inkB = inked(pb);
            // Pixels between 0.25 and 0.75, as anti-aliased edges often are, count as neither
            // drawn nor left.
            if (inkA > 0.75 && inkB < 0.25) {
                ++drawnVersusLeft;
                d.farFromInk += drawnNear(ib, x, y) ? 0 : 1;
            } else if (inkB > 0.75 && inkA < 0.25) {
                ++drawnVersusLeft;
                d.farFromInk += drawnNear(ia, x, y) ? 0 : 1;
            }
        }
    }
    // share and drawnVersusLeft become fractions of all pixels, while farFromInk stays a count.
    const double all = double(ia.width()) * ia.height();
    d.share = differing / all;
    d.drawnVersusLeft = drawnVersusLeft / all;
    return d;
}

}  // namespace sorvan::testkit
