/*
 * Paints the colour bar from a CBarData in three translated frames, each saved and restored so no
 * transform leaks into the next: the end values and rotated title right of the bar, the capsule
 * gradient and handle rings in the bar's column, and the histogram with limit lines in a frame
 * mirrored along x. Text goes through layOut, which wraps with QTextLayout, and fitTitle, which
 * trims the title to the place cBarTitlePlace computes. cBarLabelsWidth and cBarTitleLines
 * recompute from the same offsets and sizes drawLabels uses, so a change to one must be carried to
 * the others.
 */
#include "plotting/widgets/colour_bar/painters/cbar_painter.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <QTextLayout>

#include "plotting/core/colour_bar/cbar_geometry.h"
#include "plotting/core/colour_bar/colour_interpolation.h"
#include "plotting/core/utility/number_text.h"
#include "plotting/widgets/colour_bar/painters/colour_gradient.h"

namespace sorvan::plot {

namespace {

// Lines of a text laid out between a least and a greatest width, wrapping at word boundaries.
struct LaidOut
{
    QStringList lines;
    double width = 0.0;
    double lineHeight = 0.0;
};

// Each QTextLine gets maxWidth and its text is trimmed of the spaces it broke at; the width is the
// widest natural line rounded up, then clamped into [minWidth, maxWidth], so callers must pass
// minWidth no greater than maxWidth.
LaidOut layOut(const QString& text, const QFont& font, double minWidth, double maxWidth)
{
    LaidOut out;
    const QFontMetricsF metrics(font);
    out.lineHeight = metrics.height();
    QTextLayout layout(text, font);
    layout.beginLayout();
    double widest = 0.0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(maxWidth);
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    out.width = std::clamp(std::ceil(widest), minWidth, maxWidth);
    return out;
}

// The title wrapped at 200 px or the room it has, whichever is less, in the lines the place has;
// what does not fit is cut at the end with "…".
LaidOut fitTitle(const QString& title, const QFont& font, const TitlePlace& place)
{
    const QFontMetricsF metrics(font);
    const double width = std::min(200.0, place.length);
    // When the room is under 10 px or under the width of "…" alone, no lines come back, but the
    // line height is kept.
    if (width < std::max(10.0, metrics.horizontalAdvance(QChar(0x2026)))) {
        return LaidOut{{}, 0.0, metrics.height()};  // not even "…" fits
    }
    LaidOut out = layOut(title, font, 10, width);
    if (out.lines.size() > place.lines) {
        const QString rest = out.lines.mid(place.lines - 1).join(QLatin1Char(' '));
        out.lines.resize(place.lines - 1);
        out.lines << metrics.elidedText(rest, Qt::ElideRight, width);
    }
    // A word longer than the line stays on one.
    double widest = 0.0;
    for (QString& line : out.lines) {
        if (metrics.horizontalAdvance(line) > width) {
            line = metrics.elidedText(line, Qt::ElideRight, width);
        }
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // The width may grow to fit an elided line but never past the room.
    out.width = std::max(out.width, std::min(std::ceil(widest), width));
    return out;
}

void drawLaidOut(QPainter& painter, const LaidOut& text, QPointF topLeft, const QFont& font)
{
    painter.setFont(font);
    for (int i = 0; i < text.lines.size(); ++i) {
        // Each line sits one line height below the last; the rect is a pixel wider than the
        // rounded width as slack.
        const QRectF rect(topLeft.x(), topLeft.y() + i * text.lineHeight, text.width + 1,
                          text.lineHeight);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text.lines[i]);
    }
}

QColor withAlpha(Qt::GlobalColor c, int alpha)
{
    QColor colour(c);
    colour.setAlpha(alpha);
    return colour;
}

}  // namespace

CBarPainter::CBarPainter(const CBarData& cBarData, CBarTheme theme)
    : _cBarData(cBarData), _theme(std::move(theme))
{}

void CBarPainter::paint(QPainter& painter, QSizeF size) const
{
    const double height = size.height();
    const double band = cbar::bandLength(height);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Labels start at the bar's right edge and kBandInset down, so their positions 0 to 1 span the
    // band.
    painter.save();
    painter.translate(cbar::kBarRight, cbar::kBandInset);
    drawLabels(painter, QSizeF(30, band), cBarLabels(_cBarData), cBarTitle(_cBarData), _theme);
    painter.restore();

    painter.save();
    // The column keeps the full height: drawColorHandles adds kBandInset itself and the capsule
    // fills the column from top to bottom.
    painter.translate(cbar::kBarLeft, 0);
    renderColorBarColoring(painter, QSizeF(cbar::kBarWidth, height), _cBarData);
    drawColorHandles(painter, QSizeF(cbar::kBarWidth, height), _cBarData.handles());
    painter.restore();

    // Mirrored: the histogram grows leftwards from the bar's left edge.
    painter.save();
    // Translating to kHistWidth and scaling x by -1 maps local x to kHistWidth - x, so x = 0 lands
    // at kHistWidth and larger counts reach further left.
    painter.translate(cbar::kHistWidth, cbar::kBandInset);
    painter.scale(-1.0, 1.0);
    drawHistogram(painter, QSizeF(cbar::kBarWidth, band), _cBarData, _theme);
    drawAxisLimits(painter, QSizeF(cbar::kHistWidth, band), _cBarData.limits(), _theme);
    painter.restore();
}

std::vector<std::pair<double, QString>> cBarLabels(const CBarData& cBarData)
{
    // Without a finite range no end values are drawn, and drawLabels then lets the title reach the
    // band's top and drops the gap to the bottom.
    if (!cBarData.hasFiniteRange()) {
        return {};
    }
    return {{0.0, threeDigitText(cBarData.zMin())}, {1.0, threeDigitText(cBarData.zMax())}};
}

double cBarLabelsWidth(const CBarData& cBarData, const CBarTheme& theme)
{
    const QFontMetricsF metrics(theme.styles.small);
    double widest = 0.0;
    for (const auto& [v, text] : cBarLabels(cBarData)) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // kBarRight, plus the 3 px offset drawLabels gives each label, the widest text rounded up, and
    // the 1 px slack drawLaidOut adds to each line's rect.
    return cbar::kBarRight + 3.0 + std::ceil(widest) + 1.0;
}

QString cBarTitle(const CBarData& cBarData)
{
    // Parts are joined as they are; an empty unit still leaves the parentheses.
    return cBarData.name() + QStringLiteral(" (") + cBarData.unit() + QStringLiteral(")");
}

void drawLabels(QPainter& painter, QSizeF size,
                const std::vector<std::pair<double, QString>>& labels, const QString& title,
                const CBarTheme& theme)
{
    painter.setPen(theme.styles.text);
    for (const auto& [v, text] : labels) {
        // On one line whatever its width: a number broken over two lines misreads.
        const LaidOut t = layOut(text, theme.styles.small, 10, 1e6);
        // A top at v * height - lineHeight / 2 centres the line on its position: in a band of 200
        // with a 14 px line, the value at 1 spans 193 to 207.
        drawLaidOut(painter, t, QPointF(3, v * size.height() - t.lineHeight / 2),
                    theme.styles.small);
    }
    const TitlePlace place = cBarTitlePlace(size.height(), !labels.empty(), theme);
    const LaidOut t = fitTitle(title, theme.styles.large, place);
    painter.save();
    // After rotate(-90) a point (x, y) lands at (y, -x), so (-place.start, 5) is 5 px right and
    // place.start down; the text then advances upwards and further lines stack to the right.
    painter.rotate(-90.0);
    drawLaidOut(painter, t, QPointF(-place.start, 5), theme.styles.large);
    painter.restore();
}

TitlePlace cBarTitlePlace(double band, bool withEndValues, const CBarTheme& theme)
{
    const double line = QFontMetricsF(theme.styles.large).height();
    TitlePlace place;
    // With band 200, a line of 16 and a small height of 12, start is 132, end 8 and length 124;
    // with band 60, start is cut to 60 - 6 - 2 = 52, so length is 44.
    place.start = band / 2 + 2 * line;
    place.end = 0.0;
    if (withEndValues) {
        // The end values are centred on the band's ends; the title keeps a gap to both.
        constexpr double kGap = 2.0;
        const double half = QFontMetricsF(theme.styles.small).height() / 2;
        place.start = std::min(place.start, band - half - kGap);
        place.end = half + kGap;
    }
    place.length = std::max(0.0, place.start - place.end);
    // Lines stack to the right of the first, inside the box.
    place.lines = std::max(1, int((cbar::kBoxWidth - cbar::kBarRight - 5) / line));
    return place;
}

QStringList cBarTitleLines(const QString& title, double band, bool withEndValues,
                           const CBarTheme& theme)
{
    // Same place and fitting as drawLabels, which passes its own size height as the band.
    return fitTitle(title, theme.styles.large, cBarTitlePlace(band, withEndValues, theme)).lines;
}

void renderColorBarColoring(QPainter& painter, QSizeF size, const CBarData& cBarData)
{
    // Fills the whole column whatever the colour limits are; an empty handle list paints nothing.
    paintColourCapsule(painter, QRectF(QPointF(0, 0), size), Qt::Vertical,
                       cBarData.getSortedHandles());
}

void drawColorHandles(QPainter& painter, QSizeF size, const HandleList& handles)
{
    // Taking off 0.75, half the 1.5 px pen, keeps each ring's outer edge inside the column.
    const double radius = size.width() / 2 - 0.75;
    // Positions map as in the band: y = kBandInset + position * band.
    const double band = size.height() - 2 * cbar::kBandInset;
    painter.setBrush(Qt::NoBrush);
    for (const ColourHandle& h : handles) {
        // A luminance of at least 0.1 gets a black ring at alpha 204, darker colours a white one;
        // with no brush the gradient shows inside.
        const QColor ring =
            relativeLuminance(h.colour) >= 0.1 ? withAlpha(Qt::black, 204) : QColor(Qt::white);
        painter.setPen(QPen(ring, 1.5));
        painter.drawEllipse(QPointF(size.width() / 2, cbar::kBandInset + h.position * band), radius,
                            radius);
    }
}

std::vector<QPointF> histogramOutline(const std::vector<double>& counts, QSizeF size)
{
    const std::size_t n = counts.size();
    if (n == 0) {
        return {};
    }
    const double w = size.width();
    const double h = size.height();
    const auto c = [&](std::size_t k) {
        const double v = counts[k];
        // Counts are clamped to [0, 1] before scaling, so a bin never passes the width; NaN and
        // infinities draw as 0.
        return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) * w : 0.0;
    };
    const auto y = [&](std::size_t k) {
        return static_cast<double>(k) * h / static_cast<double>(n);
    };
    // Counts {0.5, 1.0} in size (10, 100) give (0,0), (5,0), (5,50), (10,50), (10,100), (0,100):
    // one step per bin, closed back along x = 0.
    std::vector<QPointF> points = {{0, 0}, {c(0), 0}};
    for (std::size_t k = 1; k < n; ++k) {
        points.emplace_back(c(k - 1), y(k));
        points.emplace_back(c(k), y(k));
    }
    points.emplace_back(c(n - 1), h);
    points.emplace_back(0, h);
    return points;
}

void drawHistogram(QPainter& painter, QSizeF size, const CBarData& cBarData, const CBarTheme& theme)
{
    const std::vector<QPointF> outline = histogramOutline(cBarData.histCounts(), size);
    if (outline.empty()) {
        return;
    }
    const QPolygonF polygon(QList<QPointF>(outline.begin(), outline.end()));
    // Dark themes fill with white at alpha 153; light ones take the fixed colour with its alpha
    // forced to 26.
    QColor fill = theme.dark ? withAlpha(Qt::white, 153) : QColor::fromRgba(0xff07006d);
    if (!theme.dark) {
        fill.setAlpha(26);
    }
    // A width of 0 makes a cosmetic pen, one device pixel wide whatever the mirroring scale.
    QPen stroke(theme.dark ? QColor(Qt::white) : withAlpha(Qt::black, 102), 0);  // hairline
    const auto draw = [&] {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(polygon);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(polygon);
    };
    draw();
    const ColourLimits limits = cBarData.limits();
    painter.save();
    // The second pass is clipped to the rows between the limits, so the translucent fill there is
    // laid twice and shows denser.
    painter.setClipRect(QRectF(QPointF(0, limits.low * size.height()),
                               QPointF(size.width(), limits.high * size.height())),
                        Qt::IntersectClip);
    draw();
    painter.restore();
}

void drawAxisLimits(QPainter& painter, QSizeF size, ColourLimits limits, const CBarTheme& theme)
{
    const double h = size.height();
    // Limit lines are white on dark themes and black at alpha 179 on light ones.
    QPen pen(theme.dark ? QColor(Qt::white) : withAlpha(Qt::black, 179), 1.5);
    painter.setPen(pen);
    painter.drawLine(QPointF(0, limits.low * h), QPointF(size.width(), limits.low * h));
    painter.drawLine(QPointF(0, limits.high * h), QPointF(size.width(), limits.high * h));
    // The link along x = 0, which paint's frame puts at kHistWidth, is black at alpha 77 on both
    // themes and overshoots each end by 0.75 px, half the pen, so it meets the limit lines' outer
    // edges when low lies above high.
    pen.setColor(withAlpha(Qt::black, 77));
    painter.setPen(pen);
    painter.drawLine(QPointF(0, limits.low * h - 0.75), QPointF(0, limits.high * h + 0.75));
}

}  // namespace sorvan::plot
