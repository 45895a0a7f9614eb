/*
 * Paints the rows of the dataset list without a widget per row. Small helpers derive each part of
 * a tile (card, heart, mark and text column) from the row's rect. The same helpers serve painting,
 * hit-testing through partAt and partRect, and the row height in tileHeight, so what is drawn and
 * what takes the pointer stay in line. paint and sizeHint ask the owning MeasurementList for the
 * footer state or a TileView per row and pass it to the static painters. A note is wrapped to the
 * text column's width, so a noted tile grows taller as the row narrows.
 */
#include "app/browser/browser_combo/measurement_list_tile.h"

#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/browser/browser_combo/tile_glyphs.h"
#include "app/core/color_scheme.h"
#include "app/shell/theme_palette.h"
#include "common/bounded_text.h"
#include "common/wrapped_lines.h"

#include <QApplication>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

namespace sorvan::app {

namespace {

// The vertical gaps and the divider belong to the row but not to the card; cardRect strips them,
// and tileHeight adds them back.
constexpr int kGapAbove = 3;
constexpr int kGapBelow = 3;
constexpr int kDivider = 1;
constexpr int kMarginX = 9;
constexpr int kMarginY = 7;
constexpr int kHeart = 15;
constexpr int kHeartGap = 10;
constexpr int kMarkGap = 5;
constexpr int kNameLine = 18;
constexpr int kSmallLine = 14;
constexpr int kCurrentBorder = 3;
constexpr int kFade = 20;
constexpr int kHitSlop = 5;
const QColor kCurrentTabBorder = QColor::fromRgba(0xFF59699E);

// Interpolates each colour channel linearly and drops alpha. For example, red 0.2 towards 1.0 at t
// = 0.05 gives 0.24.
QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QFont pixelFont(int pixels, bool medium = false)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    if (medium) {
        f.setWeight(QFont::Medium);
    }
    return f;
}

QRect cardRect(const QRect& row)
{
    // Leaves 3 px above and 4 px below the card: the gap plus the one-pixel divider that paintTile
    // draws on the row's last line.
    return row.adjusted(0, kGapAbove, 0, -(kGapBelow + kDivider));
}

QRect contentRect(const QRect& row)
{
    return cardRect(row).adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
}

QRect heartRect(const QRect& row)
{
    const QRect content = contentRect(row);
    // The heart sits at the content's left edge, centred vertically on the card rather than on the
    // text.
    return {content.left(), cardRect(row).center().y() - kHeart / 2, kHeart, kHeart};
}

QRect markRect(const QRect& row)
{
    const QRect card = cardRect(row);
    // The +1 is needed because QRect::right() is left + width - 1, so the mark's right edge lands
    // exactly kMarginX inside the card. Its top is pinned 5 px below the card's top, so it stays
    // level with the name line however tall the tile grows.
    return {card.right() - kMarginX - MeasurementListTile::kMarkSize + 1, card.top() + 5,
            MeasurementListTile::kMarkSize, MeasurementListTile::kMarkSize};
}

QRect textRect(const QRect& row)
{
    const QRect content = contentRect(row);
    // The text column runs from 10 px after the heart to 5 px before the mark. For a 200 px row at
    // x = 0: the heart spans 9..23, so left = 34; the mark starts at 199 - 9 - 12 + 1 = 179, so
    // right = 174; the column is 34..173, which is 140 px wide.
    const int left = heartRect(row).right() + 1 + kHeartGap;
    const int right = markRect(row).left() - kMarkGap;
    return QRect(QPoint(left, content.top()), QPoint(right - 1, content.bottom()));
}

// One line of text that fades out into the background when it does not fit.
void drawFadingLine(QPainter& p, const QRect& box, const QString& text, const QFont& font,
                    const QColor& color, const QColor& background)
{
    // No character is narrower than a pixel: a longer text (a name of a megabyte) is cut to what
    // the line can show before it is shaped, at every paint.
    const bool cut = text.size() > box.width() + 1;
    // Keeping one character more than the box's width guarantees that the cut text still
    // overflows, so the fade below is drawn for it.
    const QString shown = cut ? textPrefix(text, box.width() + 1) : text;
    p.save();
    p.setFont(font);
    p.setPen(color);
    // Clipping keeps overflowing glyphs off the mark and off the next line.
    p.setClipRect(box);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // The last 20 px are covered by a gradient from transparent to the tile's background, which
    // hides the cut end. The caller must therefore pass the background actually painted, including
    // the hover blend.
    if (cut || QFontMetrics(font).horizontalAdvance(shown) > box.width()) {
        const QRect fade(box.right() - kFade + 1, box.top(), kFade, box.height());
        QLinearGradient g(fade.topLeft(), fade.topRight());
        QColor clear = background;
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(1, background);
        p.fillRect(fade, g);
    }
    p.restore();
}

// A tile's note, broken into the lines of the text column of a row `rowWidth` wide: between
// words, and inside a word only where it alone is wider than the column.
QStringList noteLines(const QString& note, int rowWidth)
{
    // An empty note gives no lines, so tileHeight adds nothing for it.
    if (note.isEmpty()) {
        return {};
    }
    // Only the horizontal edges of textRect depend on the row, so a 1 px tall row at x = 0 yields
    // the column width. For example, a rowWidth of 200 gives a width of 140.
    return wrappedLines(note, pixelFont(11), textRect(QRect(0, 0, rowWidth, 1)).width());
}

QRect inflated(const QRect& r, int by)
{
    return r.adjusted(-by, -by, by, by);
}

}  // namespace

MeasurementListTile::MeasurementListTile(MeasurementList& list)
    : QStyledItemDelegate(&list), _list(list)
{}

int MeasurementListTile::tileHeight(bool withAttributeLine, const QString& note, int rowWidth)
{
    // The name line and the collection line are always present; the attribute line and the note's
    // wrapped lines are added on top. With an attribute line and no note: 3 + 7 + 18 + 2×14 + 7 +
    // 3 + 1 = 67 px; without it, 53 px. paintTile stacks the same lines.
    const int smallLines = 1 + (withAttributeLine ? 1 : 0) + int(noteLines(note, rowWidth).size());
    return kGapAbove + kMarginY + kNameLine + smallLines * kSmallLine + kMarginY + kGapBelow +
           kDivider;
}

QRect MeasurementListTile::partRect(const QRect& row, TilePart part)
{
    // TilePart::none, and any part without geometry, yields an empty rect.
    switch (part) {
        case TilePart::favourite:
            return heartRect(row);
        case TilePart::mark:
            return markRect(row);
        case TilePart::card:
            return cardRect(row);
        case TilePart::retry:
            return footerRetryRect(row);
        case TilePart::none:
            break;
    }
    return {};
}

TilePart MeasurementListTile::partAt(const QRect& row, const QPoint& pos)
{
    // The heart and the mark each take hits 5 px beyond their rect, which makes the small icons
    // easier to press. They are tested before the card, so their slop wins where it overlaps the
    // card. The gaps and the divider hit nothing, and retry is never returned here.
    if (inflated(heartRect(row), kHitSlop).contains(pos)) {
        return TilePart::favourite;
    }
    if (inflated(markRect(row), kHitSlop).contains(pos)) {
        return TilePart::mark;
    }
    return cardRect(row).contains(pos) ? TilePart::card : TilePart::none;
}

QRect MeasurementListTile::footerRetryRect(const QRect& row)
{
    // A 64×28 button, 8 px in from the row's right edge and centred vertically. For a row spanning
    // x 0..199, its left edge is at 128.
    return {row.right() - 8 - 64 + 1, row.center().y() - 14, 64, 28};
}

QString MeasurementListTile::footerText(const FooterView& footer)
{
    // A failed page fetch takes precedence over a service failure. The "all loaded" text shows
    // only when neither failed; otherwise the result is empty.
    if (!footer.failure.isEmpty()) {
        return QStringLiteral("Could not load more datasets: ") + footer.failure;
    }
    if (!footer.serviceFailure.isEmpty()) {
        return footer.serviceFailure;
    }
    return footer.allLoaded ? QStringLiteral("No more data to load") : QString();
}

QString MeasurementListTile::markToolTip(const TileView& tile)
{
    // The tooltip follows the same order as paintTile's mark: nothing while downloading, then the
    // failure with a hint, then "Download" for a dataset that is only remote.
    if (tile.state.downloading) {
        return {};
    }
    if (!tile.state.failure.isEmpty()) {
        return tile.state.failure + QStringLiteral("\nPress to try again.");
    }
    return tile.isRemote && !tile.isLocal ? QStringLiteral("Download") : QString();
}

void MeasurementListTile::paintTile(QPainter& p, const QRect& row, const TileView& tile,
                                    const ColorScheme& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRect card = cardRect(row);
    // An opened dataset's card takes the same colour as the tab body in MultiTab. If the scheme
    // has no valid colour for it, surface is used instead.
    QColor background = tile.opened ? c.onInverseSurface : c.surfaceVariant;
    if (!background.isValid()) {
        background = c.surface;
    }
    // Hovering any part, not only the card, tints the whole card 5% towards onSurface.
    if (tile.hovered != TilePart::none) {
        background = blend(background, c.onSurface, 0.05);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 3, 3);
    p.fillPath(shape, background);
    // The 3 px bar is clipped to the rounded shape, so its corners follow the card's rounding.
    if (tile.current) {
        p.save();
        p.setClipPath(shape);
        p.fillRect(QRect(card.left(), card.top(), kCurrentBorder, card.height()),
                   kCurrentTabBorder);
        p.restore();
    }
    // The thin divider under every row.
    p.fillRect(QRect(row.left(), row.bottom(), row.width(), kDivider), c.outlineVariant);

    const QColor iconColor = c.onSurfaceVariant;
    paintTileGlyph(p, tile.favourite ? TileGlyph::heartFilled : TileGlyph::heart, heartRect(row),
                   tile.hovered == TilePart::favourite ? c.onSurface : iconColor);

    const QRect text = textRect(row);
    drawFadingLine(p, QRect(text.left(), text.top(), text.width(), kNameLine), tile.texts.name,
                   pixelFont(14, true), c.onSurface, background);
    drawFadingLine(p, QRect(text.left(), text.top() + kNameLine, text.width(), kSmallLine),
                   tile.texts.collected, pixelFont(11), c.onSurfaceVariant, background);
    // lineTop walks down the optional lines. Its steps must match the line count in tileHeight, or
    // text would spill past the card.
    int lineTop = text.top() + kNameLine + kSmallLine;
    if (!tile.texts.attributeLine.isEmpty()) {
        drawFadingLine(p, QRect(text.left(), lineTop, text.width(), kSmallLine),
                       tile.texts.attributeLine, pixelFont(11), c.onSurfaceVariant, background);
        lineTop += kSmallLine;
    }
    // The note is read whole: its lines are broken to the width, never faded.
    for (const QString& line : noteLines(tileNote(tile.state), row.width())) {
        drawFadingLine(p, QRect(text.left(), lineTop, text.width(), kSmallLine), line,
                       pixelFont(11), c.primary, background);
        lineTop += kSmallLine;
    }

    // The mark shows one state, chosen in this order: downloading, failed, remote only, both
    // remote and local, local only, or neither.
    const QRectF mark = markRect(row);
    const bool markHovered = tile.hovered == TilePart::mark;
    if (tile.state.downloading) {
        // Passes no fraction when the progress is unknown.
        const double fraction = tile.state.progress.value_or(0);
        paintProgressCircle(p, mark, c.primary, 2, tile.state.progress ? &fraction : nullptr,
                            tile.spinnerAngle);
    } else if (!tile.state.failure.isEmpty()) {
        paintTileGlyph(p, TileGlyph::failed, mark.adjusted(-1, -1, 1, 1), c.error);
    } else if (tile.isRemote && !tile.isLocal) {
        paintTileGlyph(p, markHovered ? TileGlyph::cloudDownloadFilled : TileGlyph::cloudDownload,
                       mark.adjusted(-1, -1, 1, 1), markHovered ? c.primary : iconColor);
    } else if (tile.isRemote && tile.isLocal) {
        paintTileGlyph(p, TileGlyph::downloadDone, mark, iconColor);
    } else if (tile.isLocal) {
        paintTileGlyph(p, TileGlyph::folder, mark, iconColor);
    } else {
        paintTileGlyph(p, TileGlyph::questionMark, mark.adjusted(-2, -2, 2, 2), iconColor);
    }
    p.restore();
}

void MeasurementListTile::paintFooter(QPainter& p, const QRect& row, const FooterView& footer,
                                      const ColorScheme& c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // With a retry button, the error text fills the space from 8 px after the row's left edge to 8
    // px before the button. It wraps, and eliding to twice the width keeps it to about two lines.
    if (footer.offersRetry()) {
        const QRect retry = footerRetryRect(row);
        const QRect text(row.left() + 8, row.top(), retry.left() - row.left() - 16, row.height());
        p.setFont(pixelFont(12));
        p.setPen(c.error);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   QFontMetrics(p.font()).elidedText(footerText(footer), Qt::ElideRight,
                                                     text.width() * 2));
        QPainterPath button;
        button.addRoundedRect(QRectF(retry).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The button is filled only on hover, 12% towards primary; otherwise only its outline is
        // drawn.
        if (footer.hovered == TilePart::retry) {
            p.fillPath(button, blend(c.surfaceVariant, c.primary, 0.12));
        }
        p.setPen(QPen(c.outline, 1));
        p.drawPath(button);
        p.setPen(c.primary);
        p.setFont(pixelFont(12, true));
        p.drawText(retry, Qt::AlignCenter, QStringLiteral("Retry"));
    } else if (footer.allLoaded) {
        p.setFont(pixelFont(12));
        p.setPen(c.onSurfaceVariant);
        p.drawText(row, Qt::AlignCenter, footerText(footer));
    } else {
        // While more pages can load and nothing failed, a 22 px spinner turns in the footer's
        // centre.
        const QRect spinner(row.center().x() - 11, row.center().y() - 11, 22, 22);
        paintProgressCircle(p, spinner, c.primary, 3, nullptr, footer.spinnerAngle);
    }
    p.restore();
}

void MeasurementListTile::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const ColorScheme& scheme = currentColorScheme();
    // The footer row is recognised through the model. A tile row for which the list has no
    // TileView paints nothing.
    if (_list.model().isFooter(index.row())) {
        paintFooter(*painter, option.rect, _list.footerView(), scheme);
        return;
    }
    if (const auto view = _list.tileView(index.row())) {
        paintTile(*painter, option.rect, *view, scheme);
    }
}

QSize MeasurementListTile::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // When the option carries no width, 200 px stands in for the returned width only; the note
    // still wraps at the viewport's width.
    const int width = option.rect.width() > 0 ? option.rect.width() : 200;
    if (_list.model().isFooter(index.row())) {
        return {width, kFooterHeight};
    }
    // Not every view hands the row's width; the note's lines are broken at the viewport's.
    const int rowWidth =
        option.rect.width() > 0 ? option.rect.width() : _list.listView()->viewport()->width();
    return {width,
            tileHeight(_list.hasAttributeLine(index.row()), _list.tileNote(index.row()), rowWidth)};
}

}  // namespace sorvan::app
