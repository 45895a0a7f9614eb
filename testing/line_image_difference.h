#pragma once

// How two drawings of one line on one background differ: the measure by which a thinned line is
// checked against the whole one (the line painter test, the line plot benchmark).

#include <QImage>

namespace sorvan::testkit {

struct LineImageDifference
{
    // Share of the pixels differing by more than a quarter of full scale in a channel.
    double share = 0.0;
    // The largest difference of one channel.
    int largest = 0;
    // Share of the pixels drawn (mostly line colour) in one image and left (mostly background)
    // in the other.
    double drawnVersusLeft = 0.0;
    // How many of those have no drawn pixel within one pixel in the other image: a stroke edge
    // moved by more than a pixel, a dot or a segment missing or added.
    int farFromInk = 0;
};

// Compares two images of one size drawn with `line` over `background` (how far a pixel is from
// the one towards the other is read from the blue channel, which the two must differ in).
LineImageDifference compareLineImages(const QImage& a, const QImage& b, QRgb background,
                                      QRgb line);

}  // namespace sorvan::testkit
