/*
 * Shows one tile's graph in two stages. The outer GraphWidget watches a future of the tile's data,
 * shows a loading page meanwhile, and keeps the data that arrive until the shared GraphBuilds
 * queue lets it build a detail::GraphWidget, one per event-loop turn and only after scrolling has
 * rested. A failed read or a failed build shows a message page instead, and either page emits
 * settled(). The inner detail::GraphWidget holds the model, a plot made by createGraphWidget with
 * its job runner, a sliding axis menu and the toolbar; axis, FFT and reset actions replace the
 * plot through makePlot.
 */
#include "plotting/widgets/graph_widget/graph_widget.h"

#include <algorithm>
#include <deque>
#include <exception>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "common/bounded_text.h"
#include "common/reading_time.h"
#include "plotting/core/data_explorer/tile_size.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/picture_trace.h"
#include "plotting/widgets/axis_selection/axis_menu.h"
#include "plotting/widgets/graph_widget/graph_toolbar.h"
#include "plotting/widgets/graph_widget/loading_indicator.h"
#include "plotting/widgets/graph_widget/plot_clipboard.h"
#include "plotting/widgets/labels/message_label.h"
#include "plotting/widgets/plots/line_plot.h"
#include "plotting/widgets/plots/pcolor.h"

namespace sorvan::plot {

namespace {

// How long a successful copy's confirmation shows; a refusal's time comes from its length instead.
constexpr int kSnackBarMilliseconds = 1000;

// The side menu's ground: a faint tint over whatever the tile shows.
class TintPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor::fromRgba(0x0C9E9EC8u));
    }
};

// Renders the widget into PNG bytes in memory; an empty array means the encoding failed, and
// saveImage then shows nothing.
QByteArray pngOf(QWidget& boundary)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!boundary.grab().toImage().save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

}  // namespace

GraphPlot createGraphWidget(const AxisDescriptorList& descriptors, const GraphData& graphData,
                            QSize plotSize, const SharedPlotSettings& settings, QWidget* parent)
{
    GraphPlot plot;
    // The job is launched before the view exists, and the view is then given the runner's stream
    // to draw from.
    plot.runner = makePlotJobRunner();
    plot.runner->launchNewJob(descriptors, graphData);
    // Roles on both an X and a Y axis make a mesh, drawn as a PColor that takes its size when
    // made; anything else is a LinePlot, resized after it is made.
    const bool mesh =
        !getIndexes(descriptors, XAxis{}).empty() && !getIndexes(descriptors, YAxis{}).empty();
    if (mesh) {
        plot.view = new PColor(plot.runner->stream(), settings, plotSize, parent);
    } else {
        plot.view = new LinePlot(plot.runner->stream(), *settings, parent);
        plot.view->resize(plotSize);
    }
    // The view itself is the key through which the widget later reads the plot's settings and
    // grabs its image.
    plot.key = plot.view;
    return plot;
}

namespace detail {

// The side menu is a child of the plot area, a sibling of the plot, so it slides over the plot's
// left edge instead of taking layout room. The plot is made last, because makePlot places the menu
// and needs its animation to exist.
GraphWidget::GraphWidget(GraphData graphData, QSize size, QWidget* parent)
    : QWidget(parent), _model(std::move(graphData))
{
    resize(size);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _plotArea = new QWidget(this);
    _toolbar = new GraphToolbar(this);
    column->addWidget(_plotArea, 1);
    column->addWidget(_toolbar);

    _sidePanel = new TintPanel(_plotArea);
    _sidePanel->setFixedWidth(kMenuWidth);
    auto* panelLayout = new QVBoxLayout(_sidePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    _menuScroll = new QScrollArea(_sidePanel);
    _menuScroll->setFrameShape(QFrame::NoFrame);
    _menuScroll->setWidgetResizable(true);
    _menuScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _menuScroll->setAutoFillBackground(false);
    _menuScroll->viewport()->setAutoFillBackground(false);
    _axisMenu = new AxisMenu(
        _model.axisMenuData(), [this] { axisUpdate(); }, _model.valuesName());
    _axisMenu->setAutoFillBackground(false);
    _menuScroll->setWidget(_axisMenu);
    panelLayout->addWidget(_menuScroll);
    _sidePanel->hide();

    _menuSlide = new QPropertyAnimation(_sidePanel, "pos", this);
    _menuSlide->setDuration(kSlideMilliseconds);
    _menuSlide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_menuSlide, &QPropertyAnimation::finished, this, [this] {
        // Hidden once out of sight, so that its controls take no focus.
        _sidePanel->setVisible(_showMenu);
    });

    connect(_toolbar, &GraphToolbar::settingsPressed, this, &GraphWidget::toggleMenu);
    connect(_toolbar, &GraphToolbar::resetPressed, this, &GraphWidget::resetPlot);
    connect(_toolbar, &GraphToolbar::imagePressed, this, &GraphWidget::saveImage);
    connect(_toolbar, &GraphToolbar::fftPressed, this, &GraphWidget::toggleFft);

    makePlot(_model.initialSettings());
}

GraphWidget::~GraphWidget()
{
    closeRunner();
}

LinePlot* GraphWidget::linePlot() const
{
    return qobject_cast<LinePlot*>(_graphWidget);
}

PColor* GraphWidget::pColor() const
{
    return qobject_cast<PColor*>(_graphWidget);
}

QSize GraphWidget::plotSize() const
{
    // The toolbar's fixed height comes off the bottom; a tile shorter than the toolbar gives a
    // plot height of zero, never a negative one.
    return {width(), std::max(0, height() - GraphToolbar::kHeight)};
}

void GraphWidget::axisUpdate()
{
    const GraphModel::AxisChange change = _model.axisUpdate();
    // A new slice keeps the plot and only starts a new job on its runner; a new plot kind replaces
    // the plot, carrying the old plot's settings when they can still be read.
    switch (change.type) {
        case UpdateType::sliceChange:
            _streamMgr->launchNewJob(_model.currentState(), _model.graphData());
            break;
        case UpdateType::widgetChange: {
            std::optional<PlotSettings> leaving = liveSettings();
            const SharedPlotSettings settings = _model.replacePlot(change.previous, leaving);
            // The old runner is closed before the new plot is made; makePlot then deletes the old
            // view and replaces the runner.
            closeRunner();
            makePlot(settings);
            break;
        }
        case UpdateType::noUpdate:
            break;
    }
    // The menu shows the roles as the model repaired them.
    _axisMenu->refresh();
}

void GraphWidget::toggleMenu()
{
    _showMenu = !_showMenu;
    placePlotArea(true);
}

void GraphWidget::resetPlot()
{
    // Rebuilds the plot from the model's reset settings, on the same state and data.
    makePlot(_model.resetSettings());
}

void GraphWidget::saveImage()
{
    // There is nothing to copy until a plot has given its key, or while that key has no widget to
    // grab.
    if (!_plotKeyMgr.hasKey()) {
        return;
    }
    QWidget* boundary = _plotKeyMgr.getRepaintKey();
    if (boundary == nullptr) {
        return;
    }
    const QByteArray png = pngOf(*boundary);
    if (png.isEmpty()) {
        return;
    }
    const QString text = copyPlotImage(png, plotClipboard());
    // A refusal is a sentence to read, not a second's confirmation.
    const bool failed = text.startsWith(QLatin1String(kPlotNotSaved));
    // failureShownMs takes the text's length, so a longer refusal stays up longer.
    emit snackBarRequested(
        text, failed ? failureShownMs(std::size_t(text.size())) : kSnackBarMilliseconds);
}

void GraphWidget::toggleFft()
{
    // The live plot's settings are read before it goes and handed to the model, which returns the
    // settings for the plot with FFT switched.
    std::optional<PlotSettings> leaving = liveSettings();
    const SharedPlotSettings settings = _model.toggleFft(leaving);
    closeRunner();
    makePlot(settings);
}

void GraphWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize is not animated: the menu and the plot jump to their places, and any slide under
    // way is stopped.
    placePlotArea(false);
}

void GraphWidget::makePlot(const SharedPlotSettings& settings)
{
    const QSize size = plotSize();
    // The plot gets only the room beside an open menu: at width 600 with the menu shown it gets
    // 600 minus kMenuWidth.
    const QSize room(std::max(0, size.width() - (_showMenu ? kMenuWidth : 0)), size.height());
    GraphPlot plot =
        createGraphWidget(_model.currentState(), _model.graphData(), room, settings, _plotArea);
    _plotKeyMgr.assignKey(plot.key);
    // The old view goes only after the new key is assigned; on the first call the pointer is null
    // and the delete does nothing.
    delete _graphWidget;
    _graphWidget = plot.view;
    _streamMgr = std::move(plot.runner);
    // The connection is made by signature at run time, so it forwards from either plot class that
    // declares snackBarRequested(QString, int).
    connect(_graphWidget, SIGNAL(snackBarRequested(QString, int)), this,
            SIGNAL(snackBarRequested(QString, int)));

    // Owned by the plot, so this animation is deleted along with the plot when the next makePlot
    // deletes it.
    _plotSlide = new QPropertyAnimation(_graphWidget, "geometry", _graphWidget);
    _plotSlide->setDuration(kSlideMilliseconds);
    _plotSlide->setEasingCurve(QEasingCurve::OutCubic);
    placePlotArea(false);
    _graphWidget->show();
    // The new plot, as the newest child, would be stacked over the menu, so the menu is raised
    // again.
    _sidePanel->raise();
    emit plotReplaced();
}

std::optional<PlotSettings> GraphWidget::liveSettings() const
{
    try {
        // Reading the settings may throw; any std::exception turns into no settings to carry over.
        return _plotKeyMgr.getSettings();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GraphWidget::closeRunner()
{
    if (_streamMgr) {
        _streamMgr->close();
    }
}

void GraphWidget::placePlotArea(bool animated)
{
    const QSize size = plotSize();
    // Open, the menu sits at x 0 and the plot starts at kMenuWidth; closed, the menu sits its own
    // width to the left, out of sight, and the plot takes the whole area.
    const QPoint menuAt(_showMenu ? 0 : -kMenuWidth, 0);
    const QRect plotAt =
        _showMenu ? QRect(kMenuWidth, 0, std::max(0, size.width() - kMenuWidth), size.height())
                  : QRect(QPoint(0, 0), size);
    _sidePanel->setFixedHeight(size.height());
    // Shown before it slides in; when the menu closes with a slide, hiding waits for the end of
    // the slide in the finished handler.
    if (_showMenu) {
        _sidePanel->show();
        _sidePanel->raise();
    }
    // Stopping first makes a second press start from where the menu is now, so a slide reverses
    // midway.
    _menuSlide->stop();
    if (_plotSlide) {
        _plotSlide->stop();
    }
    if (!animated) {
        _sidePanel->move(menuAt);
        _sidePanel->setVisible(_showMenu);
        if (_graphWidget) {
            _graphWidget->setGeometry(plotAt);
        }
        return;
    }
    _menuSlide->setStartValue(_sidePanel->pos());
    _menuSlide->setEndValue(menuAt);
    _menuSlide->start();
    if (_graphWidget && _plotSlide) {
        _plotSlide->setStartValue(_graphWidget->geometry());
        _plotSlide->setEndValue(plotAt);
        _plotSlide->start();
    }
}

}  // namespace detail

namespace {

// Builds the graphs of shown tiles for every explorer of the window's thread, one per turn of the
// event loop, only for tiles still shown when their turn comes, and not before a moving view has
// rested for kRestMilliseconds.
class GraphBuilds : public QObject
{
public:
    static constexpr int kRestMilliseconds = 60;

    // One instance, made on first use and parented to the application; the QPointer turns null
    // once the application has deleted it.
    static GraphBuilds& instance()
    {
        // Goes with the application, as its timer must.
        static QPointer<GraphBuilds> builds;
        if (builds == nullptr) {
            builds = new GraphBuilds(QCoreApplication::instance());
        }
        return *builds;
    }

    // A request does not restart a running timer, so it never delays a build already due; a new
    // timer waits out whatever rest remains.
    void request(GraphWidget* tile)
    {
        _waiting.emplace_back(tile);
        if (!_timer.isActive()) {
            _timer.start(restLeft());
        }
    }

    // Each scroll restarts the full rest, so builds wait until the view has been still for
    // kRestMilliseconds.
    void viewMoved()
    {
        ++_moves;
        _moved.start();
        _timer.start(kRestMilliseconds);
    }

    int moves() const noexcept { return _moves; }

private:
    explicit GraphBuilds(QObject* parent) : QObject(parent)
    {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &GraphBuilds::buildSome);
    }

    // Zero before any scroll; otherwise the milliseconds still to wait, e.g. 20 ms after a scroll
    // it gives 40.
    int restLeft() const
    {
        return _moved.isValid()
                   ? static_cast<int>(std::max<qint64>(0, kRestMilliseconds - _moved.elapsed()))
                   : 0;
    }

    void buildSome()
    {
        // If the rest is not over when the timer fires, it waits out the remainder.
        if (restLeft() > 0) {
            _timer.start(restLeft());
            return;
        }
        // One graph a turn: its first paint, in the next turn, is as long as its build, and a
        // view of several new graphs painted at once held the window for all of them.
        while (!_waiting.empty()) {
            const QPointer<GraphWidget> tile = _waiting.front();
            _waiting.pop_front();
            // Entries whose tile was deleted, is hidden or no longer awaits its graph are dropped
            // without using up the turn.
            if (tile != nullptr && tile->isVisible() && tile->awaitsGraph()) {
                tile->buildGraph();
                break;
            }
        }
        // Tiles still waiting go on the next turn, unless the build has already set the timer
        // going.
        if (!_waiting.empty() && !_timer.isActive()) {
            _timer.start(0);
        }
    }

    std::deque<QPointer<GraphWidget>> _waiting;
    QTimer _timer;
    QElapsedTimer _moved;
    int _moves = 0;
};

}  // namespace

// Only the loading page exists until the data arrive; a graph or error page is added to the stack
// later.
GraphWidget::GraphWidget(QFuture<GraphData> graphData, TileSize* tileSize, QWidget* parent)
    : QWidget(parent),
      _tileSize(tileSize),
      _pages(new QStackedLayout(this)),
      _loading(createLoadingIdicator(QStringLiteral("Dowloading data ..."), this))
{
    _pages->addWidget(_loading);
    _pages->setCurrentWidget(_loading);
    connect(&_watcher, &QFutureWatcher<GraphData>::finished, this, &GraphWidget::dataArrived);
    _watcher.setFuture(graphData);
}

void GraphWidget::viewMoved()
{
    GraphBuilds::instance().viewMoved();
}

int GraphWidget::viewMoves()
{
    return GraphBuilds::instance().moves();
}

// Called as the tile's explorer goes: no more results are taken from the future, data not yet
// built are dropped, and a built graph's runner is closed.
void GraphWidget::stop()
{
    _watcher.disconnect(this);
    _data.reset();
    if (_graph != nullptr) {
        _graph->closeRunner();
    }
}

bool GraphWidget::isLoading() const
{
    // True until a graph or error page replaces the loading view, which showPage deletes.
    return _loading != nullptr;
}

QString GraphWidget::errorText() const
{
    return _error != nullptr && _pages->currentWidget() == _error ? _error->text() : QString();
}

QString GraphWidget::errorToolTip() const
{
    return _error != nullptr && _pages->currentWidget() == _error ? _error->toolTip() : QString();
}

void GraphWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A tile that comes back into view with data but no graph asks again; GraphBuilds checks the
    // tile once more when its turn comes.
    if (awaitsGraph()) {
        GraphBuilds::instance().request(this);
    }
}

void GraphWidget::dataArrived()
{
    std::exception_ptr failure;
    try {
        QFuture<GraphData> future = _watcher.future();
        if (future.resultCount() > 0) {
            picturePathMark("tile: data arrived");
            _data = future.result();
            // A hidden tile keeps its data until its showEvent asks for the build.
            if (isVisible()) {
                GraphBuilds::instance().request(this);
            }
            return;
        }
        future.waitForFinished();  // rethrows the reader's failure
        // Finished with neither a result nor an exception: the read was cancelled.
        failure = std::make_exception_ptr(SentenceError(std::string("The read was stopped.")));
    } catch (...) {
        failure = std::current_exception();
    }
    showError(failure);
}

void GraphWidget::buildGraph()
{
    if (!_data) {
        return;
    }
    // The data move into the graph and the optional is emptied, so a second call, or a later
    // request, does nothing.
    GraphData data = std::move(*_data);
    _data.reset();
    try {
        picturePathMark("tile: building its graph");
        // The shared tile size is used when there is one, so graphs built at different times all
        // take the same size.
        const QSize size = _tileSize != nullptr ? _tileSize->size() : this->size();
        _graph = new detail::GraphWidget(std::move(data), size, this);
        picturePathMark("tile: graph built");
    } catch (...) {
        // A lack of memory in plain words, never "std::bad_alloc".
        showError(std::current_exception());
        return;
    }
    connect(_graph, &detail::GraphWidget::snackBarRequested, this, &GraphWidget::snackBarRequested);
    showPage(_graph);
    emit settled();
}

void GraphWidget::showError(const std::exception_ptr& failure)
{
    const QString heading = QStringLiteral("The data could not be loaded.\n");
    // A new label for each failure; showPage adds it to the stack and makes it current.
    _error = new MessageLabel(this);
    _error->setAlignment(Qt::AlignCenter);
    _error->setContentsMargins(16, 16, 16, 16);
    // The reader's failure may quote the file's names: they are cut so that the whole text, and
    // so its reason, fits; the tool tip has them whole.
    _error->setMessage(heading + failureText(failure, kShownTextLength - heading.size()),
                       heading + failureToolTip(failure));
    showPage(_error);
    emit settled();
}

void GraphWidget::showPage(QWidget* page)
{
    _pages->addWidget(page);
    _pages->setCurrentWidget(page);
    // The loading view is not needed again.
    delete _loading;
    _loading = nullptr;
}

}  // namespace sorvan::plot
