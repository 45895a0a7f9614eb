#pragma once

#include "app/core/browser_combo/dataset_tile_controller.h"
#include "app/core/browser_combo/dataset_tile_texts.h"

#include <QRect>
#include <QStyledItemDelegate>

namespace sorvan::app {

struct ColorScheme;
class MeasurementList;

// The parts of a tile (and of the footer row) that take the pointer.
enum class TilePart { none, card, favourite, mark, retry };

// Everything one tile shows, gathered before it is painted.
struct TileView
{
    DatasetTileTexts texts;
    bool favourite = false;
    bool isRemote = false;
    bool isLocal = false;
    TileState state;
    bool opened = false;   // the dataset has a tab
    bool current = false;  // ... and it is the current one
    TilePart hovered = TilePart::none;
    int spinnerAngle = 0;
};

// What the footer row shows.
struct FooterView
{
    bool allLoaded = false;
    QString failure;  // a failed page fetch: the text and a retry button
    // The service could not be asked (a sentence); shown with a retry button below the local
    // rows when no fetch failed.
    QString serviceFailure;
    TilePart hovered = TilePart::none;
    int spinnerAngle = 0;

    bool offersRetry() const { return !failure.isEmpty() || !serviceFailure.isEmpty(); }
};

// Draws the rows of the dataset list: a MeasurementListTile per dataset (a card with the
// favourite toggle, name, collection date, attribute values and the mark of where the dataset
// is, with its download button) and the footer. Widgets are not made per row; the list hands
// the painter what to show and hit-tests with the same geometry.
class MeasurementListTile : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kFooterHeight = 44;
    static constexpr int kMarkSize = 12;

    explicit MeasurementListTile(MeasurementList& list);

    // A tile row's height: its lines of text, and its note (tileNote) in as many lines as it
    // needs in a row `rowWidth` wide.
    static int tileHeight(bool withAttributeLine, const QString& note = {}, int rowWidth = 0);
    // The part of a tile row's rect (`row`) at `pos`, and the rect of a part.
    static QRect partRect(const QRect& row, TilePart part);
    static TilePart partAt(const QRect& row, const QPoint& pos);
    static QRect footerRetryRect(const QRect& row);

    static QString footerText(const FooterView& footer);
    static QString markToolTip(const TileView& tile);

    static void paintTile(QPainter& painter, const QRect& row, const TileView& tile,
                          const ColorScheme& scheme);
    static void paintFooter(QPainter& painter, const QRect& row, const FooterView& footer,
                            const ColorScheme& scheme);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    MeasurementList& _list;
};

}  // namespace sorvan::app
