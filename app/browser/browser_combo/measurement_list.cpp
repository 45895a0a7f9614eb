/*
 * Shows the dataset list in a QListView over DatasetListModel, with a centre page (spinner,
 * message, retry) swapped in while the list is empty. Signals from the list and the loader go
 * through syncRows, which syncs the model, refreshes tile heights, the centre page and the spinner
 * animation, and schedules a check for more rows. The delegate reads each row's state through
 * tileView, footerView, tileNote and hasAttributeLine. eventFilter handles mouse input on the
 * viewport: it tracks hover, turns matching press and release pairs into tile actions or the copy
 * menu, and shows tool tips for marks and failed footers.
 */
#include "app/browser/browser_combo/measurement_list.h"

#include "app/browser/browser_combo/dataset_copy_menu.h"
#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/list_log.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/browser_combo/opened_datasets_link.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/shell/empty_page.h"
#include "app/shell/snack_bar.h"

#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

namespace sorvan::app {

namespace {

// The spinner steps 12 degrees every 40 ms, so one turn takes 30 steps, or 1.2 s.
constexpr int kAnimationMs = 40;
constexpr int kScrollToTopMs = 500;

}  // namespace

MeasurementList::MeasurementList(DsListNotifier& list, QWidget* parent)
    : QWidget(parent),
      _list(&list),
      _loader(new MeasurementListLoader(list, this)),
      _tiles(new DatasetTileController(list, this)),
      _model(new DatasetListModel(*_loader, this)),
      _view(new QListView(this)),
      _delegate(new MeasurementListTile(*this)),
      _stack(new QStackedLayout(this)),
      _centre(new QWidget(this)),
      _spinner(new Spinner(_centre)),
      _message(new QLabel(_centre)),
      _retry(new QPushButton(QStringLiteral("Retry"), _centre)),
      _scrollAnimation(new QPropertyAnimation(_view->verticalScrollBar(), "value", this))
{
    setObjectName(QStringLiteral("measurementList"));
    _view->setObjectName(QStringLiteral("measurementListView"));
    _view->setModel(_model);
    _view->setItemDelegate(_delegate);
    _view->setUniformItemSizes(false);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->verticalScrollBar()->setSingleStep(20);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setFocusPolicy(Qt::NoFocus);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setMouseTracking(true);
    _view->setBackgroundRole(QPalette::Window);
    _view->viewport()->setBackgroundRole(QPalette::Window);
    // Viewport events go to eventFilter, which does all hit-testing and click handling for the
    // tiles.
    _view->viewport()->installEventFilter(this);

    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    auto* centreLayout = new QVBoxLayout(_centre);
    centreLayout->addStretch(1);
    centreLayout->addWidget(_spinner, 0, Qt::AlignHCenter);
    centreLayout->addWidget(_message);
    centreLayout->addWidget(_retry, 0, Qt::AlignHCenter);
    centreLayout->addStretch(1);
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_view);
    _stack->addWidget(_centre);

    _scrollAnimation->setDuration(kScrollToTopMs);
    _scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // A single-shot timer with zero interval merges the scroll and sync events of one pass of the
    // event loop into one checkForMore.
    _moreCheck.setSingleShot(true);
    _moreCheck.setInterval(0);
    _animation.setInterval(kAnimationMs);

    // Both the list and the loader trigger syncRows; each call brings the model fully in line, so
    // a repeated call only repaints.
    connect(&list, &DsListNotifier::changed, this, &MeasurementList::syncRows);
    connect(_loader, &MeasurementListLoader::changed, this, &MeasurementList::syncRows);
    connect(_loader, &MeasurementListLoader::scrollToTopRequested, this,
            &MeasurementList::scrollToTop);
    connect(_tiles, &DatasetTileController::stateChanged, this, [this](const QString& uuid) {
        const std::string id = uuid.toStdString();
        // Before the row is told changed: its note makes it taller, and the view lays a changed
        // row out again by itself (its rows are not all of one height).
        if (app::tileNote(_tiles->state(id)).isEmpty()) {
            _noted.erase(id);
        } else {
            _noted.insert(id);
        }
        _model->datasetChanged(id);
        updateAnimation();
    });
    connect(
        _tiles, &DatasetTileController::favouriteFailed, this,
        [this](const QString&, const QString& message) { SnackBar::showFailure(this, message); });
    connect(_retry, &QPushButton::clicked, _loader, &MeasurementListLoader::retry);
    connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MeasurementList::scheduleMoreCheck);
    // Wheel, drag, arrows and the track: the scrolls of the user, which may ask for pages that
    // failed before.
    connect(_view->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        // _userScrolled is consumed by the next checkForMore; value changes that come only from a
        // sync leave it false.
        _userScrolled = true;
        scheduleMoreCheck();
    });
    connect(&_moreCheck, &QTimer::timeout, this, &MeasurementList::checkForMore);
    connect(&_animation, &QTimer::timeout, this, [this] {
        _angle = (_angle + 12) % 360;
        _view->viewport()->update();
    });
    // A reset keeps the place the user scrolled to.
    connect(_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { _restoreScroll = _view->verticalScrollBar()->value(); });
    connect(_model, &QAbstractItemModel::modelReset, this, [this] {
        // Skipped while scroll-to-top runs, so the reset does not fight the animation.
        // doItemsLayout runs first so that the bar's range covers the old value again.
        if (_restoreScroll > 0 && _scrollAnimation->state() != QAbstractAnimation::Running) {
            _view->doItemsLayout();
            _view->verticalScrollBar()->setValue(_restoreScroll);
        }
        _restoreScroll = -1;
    });
    updateCentre();
    updateAnimation();
}

MeasurementList::~MeasurementList()
{
    // The view reads the model while it goes; take the model away first.
    _view->setModel(nullptr);
}

void MeasurementList::setOpenedDatasets(OpenedDatasetsLink* link)
{
    _opened = link;
    _tiles->setOpenedDatasets(link);
    // Repaints at once so that the marks of opened datasets follow the new link.
    openedDatasetsChanged();
}

void MeasurementList::openedDatasetsChanged()
{
    _view->viewport()->update();
}

void MeasurementList::scrollToTop()
{
    QScrollBar* bar = _view->verticalScrollBar();
    // Stopped first so that a second request restarts from the current place; at the top there is
    // nothing to animate.
    _scrollAnimation->stop();
    if (bar->value() == 0) {
        return;
    }
    _scrollAnimation->setStartValue(bar->value());
    _scrollAnimation->setEndValue(0);
    _scrollAnimation->start();
}

void MeasurementList::syncRows()
{
    _model->sync();
    // A tile's height follows its attribute line, which a replaced entry may gain or lose.
    if (_model->rowCount() > 0) {
        // sizeHintChanged makes the view lay out all its rows again, which is needed because their
        // heights are not uniform.
        emit _delegate->sizeHintChanged(_model->index(0));
    }
    updateCentre();
    updateAnimation();
    scheduleMoreCheck();
}

void MeasurementList::updateCentre()
{
    // The centre page shows while there is no list or it is empty; the loader's own failure is
    // preferred over the service's.
    const bool empty = !_list || _list->isEmpty();
    _stack->setCurrentWidget(empty ? _centre : static_cast<QWidget*>(_view));
    const QString failure =
        _loader->failure().isEmpty() ? _loader->serviceFailure() : _loader->failure();
    // Spinner while loading with no failure; retry and message on a failure; message alone when
    // everything is loaded and nothing was found.
    _spinner->setVisible(empty && failure.isEmpty() && !_loader->allLoaded());
    _retry->setVisible(empty && !failure.isEmpty());
    _message->setVisible(empty && (!failure.isEmpty() || _loader->allLoaded()));
    _message->setText(centreText());
}

QString MeasurementList::centreText() const
{
    if (_list && !_list->isEmpty()) {
        return {};
    }
    if (!_loader->failure().isEmpty()) {
        return QStringLiteral("Could not load the datasets: ") + _loader->failure();
    }
    if (!_loader->serviceFailure().isEmpty()) {
        return _loader->serviceFailure();
    }
    if (_loader->allLoaded()) {
        return QStringLiteral("No datasets were found. \nTry to change your selection.");
    }
    return {};
}

bool MeasurementList::showsCentreSpinner() const
{
    return _stack->currentWidget() == _centre && !_spinner->isHidden();
}

void MeasurementList::updateAnimation()
{
    // The footer's spinner turns while more pages may come and no retry is offered. Otherwise, any
    // tile downloading without a progress value needs the turning spinner.
    bool turning = _model->hasFooter() && !footerView().offersRetry() && !_loader->allLoaded();
    for (int row = 0; !turning && row < _model->datasetRows(); ++row) {
        const TileState& s = _tiles->state(_model->datasetAt(row)->uuid());
        turning = s.downloading && !s.progress;
    }
    // Started only when idle, so repeated calls do not restart the timer's interval.
    if (turning && !_animation.isActive()) {
        _animation.start();
    } else if (!turning) {
        _animation.stop();
    }
}

std::optional<TileView> MeasurementList::tileView(int row) const
{
    const DatasetDB* d = _model->datasetAt(row);
    if (!d) {
        return std::nullopt;
    }
    TileView v;
    // The texts use the query's selected attributes, which also decide the attribute line and so
    // the tile's height.
    v.texts = datasetTileTexts(*d, QuerySelectionNotifier::instance().attributes());
    v.favourite = d->ranking() >= 1;
    v.isRemote = d->isRemote();
    v.isLocal = d->isLocal();
    v.state = _tiles->state(d->uuid());
    v.opened = _opened && _opened->isOpened(d->uuid());
    v.current = v.opened && _opened->isCurrent(d->uuid());
    // Only the hovered row gets a hovered part; every other row sees none.
    v.hovered = row == _hoverRow ? _hoverPart : TilePart::none;
    v.spinnerAngle = _angle;
    return v;
}

bool MeasurementList::hasAttributeLine(int row) const
{
    const DatasetDB* d = _model->datasetAt(row);
    return d && !tileAttributeLine(*d, QuerySelectionNotifier::instance().attributes()).isEmpty();
}

QString MeasurementList::tileNote(int row) const
{
    const DatasetDB* d = _model->datasetAt(row);
    // A note shows only for uuids that stateChanged put in _noted.
    return d && _noted.contains(d->uuid()) ? app::tileNote(_tiles->state(d->uuid())) : QString();
}

FooterView MeasurementList::footerView() const
{
    FooterView f;
    f.allLoaded = _loader->allLoaded();
    f.failure = _loader->failure();
    f.serviceFailure = _loader->serviceFailure();
    f.hovered = _model->isFooter(_hoverRow) ? _hoverPart : TilePart::none;
    f.spinnerAngle = _angle;
    return f;
}

QRect MeasurementList::partRect(const std::string& uuid, TilePart part) const
{
    const int row = _model->rowOf(uuid);
    if (row < 0) {
        return {};
    }
    const QRect rect = _view->visualRect(_model->index(row));
    // An invalid visual rect gives an empty QRect instead of a part of it.
    return rect.isValid() ? MeasurementListTile::partRect(rect, part) : QRect();
}

QRect MeasurementList::footerRect() const
{
    // The footer is the row just after the dataset rows.
    return _model->hasFooter() ? _view->visualRect(_model->index(_model->datasetRows())) : QRect();
}

void MeasurementList::scheduleMoreCheck()
{
    if (!_moreCheck.isActive()) {
        _moreCheck.start();
    }
}

void MeasurementList::checkForMore()
{
    // The flag is cleared on every check, even one that returns early, so a later programmatic
    // scroll is not counted as the user's.
    const bool byUser = std::exchange(_userScrolled, false);
    // No check while the centre page shows or there are no rows; the loader is asked only about
    // rows the view shows.
    if (_model->rowCount() == 0 || _stack->currentWidget() != _view) {
        return;
    }
    // The row at the viewport's bottom-left pixel is the last one shown; below the last row
    // indexAt is invalid, so every row counts as shown.
    const QModelIndex last = _view->indexAt(QPoint(1, _view->viewport()->height() - 1));
    // byUser lets the loader ask again for pages that failed before only when the user scrolled.
    _loader->rowsShownUpTo(last.isValid() ? last.row() : _model->rowCount() - 1, byUser);
}

int MeasurementList::rowAt(const QPoint& pos) const
{
    const QModelIndex index = _view->indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

TilePart MeasurementList::partAt(int row, const QPoint& pos) const
{
    if (row < 0) {
        return TilePart::none;
    }
    const QRect rect = _view->visualRect(_model->index(row));
    if (_model->isFooter(row)) {
        // The footer's only clickable part is retry, and only while it offers one.
        const bool retry = footerView().offersRetry() &&
                           MeasurementListTile::footerRetryRect(rect).contains(pos);
        return retry ? TilePart::retry : TilePart::none;
    }
    return MeasurementListTile::partAt(rect, pos);
}

void MeasurementList::setHover(int row, TilePart part)
{
    // No repaint when nothing changed, which is the case for most mouse moves.
    if (row == _hoverRow && part == _hoverPart) {
        return;
    }
    const int before = _hoverRow;
    _hoverRow = row;
    _hoverPart = part;
    // Repaints the row that lost the hover and the one that gained it; -1, and a row gone after a
    // sync, are skipped.
    for (int r : {before, row}) {
        if (r >= 0 && r < _model->rowCount()) {
            _view->update(_model->index(r));
        }
    }
    // The hand cursor shows over any clickable part, including the footer's retry.
    _view->viewport()->setCursor(part == TilePart::none ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void MeasurementList::activate(int row, TilePart part)
{
    // Retry exists only on the footer, which has no dataset, so it is handled before the dataset
    // lookup.
    if (part == TilePart::retry) {
        _loader->retry();
        return;
    }
    const DatasetDB* d = _model->datasetAt(row);
    if (!d) {
        return;
    }
    const std::string uuid = d->uuid();
    switch (part) {
        case TilePart::favourite:
            startDetached(_tiles->toggleFavourite(uuid));
            break;
        case TilePart::mark: {
            const TileState& s = _tiles->state(uuid);
            // The cloud of a dataset only on the service, or the mark of a failed run: both
            // (re)start the download; the other marks only show where the dataset is.
            if (!s.failure.isEmpty() || (d->isRemote() && !d->isLocal())) {
                _tiles->download(uuid);
            } else {
                emit tileClicked(QString::fromStdString(uuid));
                startDetached(_tiles->click(uuid));
            }
            break;
        }
        case TilePart::card:
            emit tileClicked(QString::fromStdString(uuid));
            startDetached(_tiles->click(uuid));
            break;
        case TilePart::none:
        case TilePart::retry:
            break;
    }
}

void MeasurementList::showCopyMenu(int row, const QPoint& globalPos)
{
    const DatasetDB* d = _model->datasetAt(row);
    if (!d) {
        return;
    }
    // Built for this one popup; exec returns once an entry is chosen or the menu is dismissed.
    const DatasetCopyMenu menu(*d);
    if (!menu.exec(globalPos, this)) {
        qCDebug(lcDatasetList) << "Menu dismissed without selection";
    }
}

bool MeasurementList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _view->viewport()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Resize: {
            // A note takes the lines it needs at the new width.
            const auto* e = static_cast<QResizeEvent*>(event);
            // Only width changes matter, and only while some note is shown, because the width sets
            // how many lines a note wraps to.
            if (!_noted.empty() && e->size().width() != e->oldSize().width() &&
                _model->rowCount() > 0) {
                emit _delegate->sizeHintChanged(_model->index(0));
            }
            return false;
        }
        case QEvent::MouseMove: {
            // Hover is updated on every move; setHover drops the moves that change nothing.
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const int row = rowAt(pos);
            setHover(row, partAt(row, pos));
            return false;
        }
        case QEvent::Leave:
            setHover(-1, TilePart::none);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint pos = e->position().toPoint();
            _pressRow = rowAt(pos);
            _pressPart = partAt(_pressRow, pos);
            // Press and double-click are consumed, so the view neither selects nor scrolls; only
            // the target is kept for the release.
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint pos = e->position().toPoint();
            const int row = rowAt(pos);
            const TilePart part = partAt(row, pos);
            // A click counts only when press and release hit the same row and part, so dragging
            // off a part cancels it. Example: a press on the favourite and a release on the card
            // do nothing.
            const bool same = row == _pressRow && part == _pressPart && row >= 0;
            _pressRow = -1;
            _pressPart = TilePart::none;
            if (same && e->button() == Qt::LeftButton) {
                activate(row, part);
            } else if (same && e->button() == Qt::RightButton && _model->datasetAt(row)) {
                showCopyMenu(row, e->globalPosition().toPoint());
            }
            return true;
        }
        case QEvent::ToolTip: {
            auto* e = static_cast<QHelpEvent*>(event);
            const int row = rowAt(e->pos());
            QString tip;
            // The default keeps the line breaks of the mark's tip.
            Qt::WhiteSpaceMode lines = Qt::WhiteSpacePre;
            const TilePart part = partAt(row, e->pos());
            if (part == TilePart::mark) {
                if (const auto view = tileView(row)) {
                    tip = MeasurementListTile::markToolTip(*view);
                }
            } else if (row >= 0 && _model->isFooter(row) && part != TilePart::retry) {
                // The footer shows a failure in two lines at most; the tip holds all of it.
                const FooterView footer = footerView();
                if (footer.offersRetry()) {
                    tip = MeasurementListTile::footerText(footer);
                    lines = Qt::WhiteSpaceNormal;  // a sentence, wrapped to the tip's width
                }
            }
            if (tip.isEmpty()) {
                // Hides a tip shown for an earlier part once the pointer has moved off it.
                QToolTip::hideText();
            } else {
                QToolTip::showText(e->globalPos(), Qt::convertFromPlainText(tip, lines),
                                   _view->viewport());
            }
            // Handled either way, so the view shows no tip of its own.
            return true;
        }
        default:
            // All other events go on to the view unchanged.
            return false;
    }
}

}  // namespace sorvan::app
