#include "plotting/widgets/plot_style.h"

#include <QPalette>
#include <QWidget>

namespace sorvan::plot {

namespace {

// Pixel sizes keep the labels the same size on every screen, which the axis strips' fixed
// widths (70 px) and heights (40 px) rely on.
QFont labelFont(const QFont& base, int pixelSize, int weight)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

}  // namespace

PlotTextStyles plotTextStyles(const QWidget& widget)
{
    const QFont& base = widget.font();
    PlotTextStyles styles;
    styles.small = labelFont(base, 11, QFont::Medium);
    styles.medium = labelFont(base, 12, QFont::Medium);
    styles.large = labelFont(base, 14, QFont::Medium);
    styles.text = widget.palette().color(QPalette::WindowText);
    return styles;
}

QColor plotLineColour()
{
    return QColor::fromRgba(0xFF2196F3u);
}

}  // namespace sorvan::plot
