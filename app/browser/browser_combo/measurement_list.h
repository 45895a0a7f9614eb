#pragma once

#include "app/browser/browser_combo/measurement_list_tile.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <set>
#include <string>

class QLabel;
class QListView;
class QPropertyAnimation;
class QPushButton;
class QStackedLayout;

namespace sorvan::app {

class DatasetListModel;
class DsListNotifier;
class MeasurementListLoader;
class OpenedDatasetsLink;
class Spinner;

// The dataset list of the browser's left panel: the datasets of the current selection, merged
// from the service and the local database, newest first, loaded a page at a time as the user
// scrolls near the end and polled every 5 s for newer ones. Rows are painted lazily by a list
// view; each tile toggles the favourite mark, downloads (with its progress) and opens its
// dataset on a click, and offers the copy menu on a right click.
//
// The page hands in its DsListNotifier and, once the tabs exist, an OpenedDatasetsLink for the
// marks of opened datasets and for opening them; it calls openedDatasetsChanged() whenever the
// tabs change.
class MeasurementList : public QWidget
{
    Q_OBJECT
public:
    explicit MeasurementList(DsListNotifier& list, QWidget* parent = nullptr);
    ~MeasurementList() override;

    void setOpenedDatasets(OpenedDatasetsLink* link);
    MeasurementListLoader& loader() const { return *_loader; }
    DatasetTileController& tiles() const { return *_tiles; }
    DatasetListModel& model() const { return *_model; }
    QListView* listView() const { return _view; }

    // Scrolls to the top over 500 ms.
    void scrollToTop();

    // What the rows show, for painting and for tests.
    std::optional<TileView> tileView(int row) const;
    bool hasAttributeLine(int row) const;
    QString tileNote(int row) const;  // empty: none
    FooterView footerView() const;
    // The text in the middle of an empty list ("" while it shows only the spinner), or "" when
    // the list has entries.
    QString centreText() const;
    bool showsCentreSpinner() const;
    // A part of the row of the dataset, in the list view's viewport; empty when the row is not
    // laid out.
    QRect partRect(const std::string& uuid, TilePart part) const;
    QRect footerRect() const;

public slots:
    // The page's tabs changed: the marks are painted anew.
    void openedDatasetsChanged();

signals:
    // A primary click on a tile, before it is handled (the tab opens through the link).
    void tileClicked(const QString& uuid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncRows();
    void updateCentre();
    void checkForMore();
    void scheduleMoreCheck();
    void updateAnimation();
    void setHover(int row, TilePart part);
    void activate(int row, TilePart part);
    void showCopyMenu(int row, const QPoint& globalPos);
    int rowAt(const QPoint& pos) const;
    TilePart partAt(int row, const QPoint& pos) const;

    QPointer<DsListNotifier> _list;
    MeasurementListLoader* _loader;
    DatasetTileController* _tiles;
    DatasetListModel* _model;
    QListView* _view;
    MeasurementListTile* _delegate;
    QStackedLayout* _stack;
    QWidget* _centre;
    Spinner* _spinner;
    QLabel* _message;
    QPushButton* _retry;
    QPropertyAnimation* _scrollAnimation;
    OpenedDatasetsLink* _opened = nullptr;
    QTimer _moreCheck;
    QTimer _animation;
    int _angle = 0;
    int _hoverRow = -1;
    TilePart _hoverPart = TilePart::none;
    int _pressRow = -1;
    TilePart _pressPart = TilePart::none;
    int _restoreScroll = -1;
    // The next check of the rows shown follows a scroll of the user.
    bool _userScrolled = false;
    // Datasets whose tiles show a note, which makes them taller and depends on the width.
    std::set<std::string> _noted;
};

}  // namespace sorvan::app
