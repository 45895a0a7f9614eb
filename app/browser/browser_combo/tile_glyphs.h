#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace sorvan::app {

// The small glyphs of the dataset list's tiles, drawn on a 24 by 24 grid scaled to the box.
enum class TileGlyph {
    heart,                // outlined: not a favourite
    heartFilled,          // a favourite
    cloudDownload,        // outlined cloud with an arrow: only on the service
    cloudDownloadFilled,  // the same, under the pointer
    downloadDone,         // on the service and here
    folder,               // only here
    questionMark,         // neither (should not happen)
    failed,               // the last synchronisation or download failed
};

void paintTileGlyph(QPainter& painter, TileGlyph glyph, const QRectF& box, const QColor& color);

// A progress circle in `box`: a full arc turning with `angle` (degrees) when the fraction is
// unknown, else an arc over the fraction done on a faint full ring.
void paintProgressCircle(QPainter& painter, const QRectF& box, const QColor& color, double stroke,
                         const double* fraction, int angle);

}  // namespace sorvan::app
