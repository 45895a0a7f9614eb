#include "plotting/widgets/data_explorer/data_explorer.h"

#include <exception>

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "plotting/core/data_explorer/explorer_file_reader.h"
#include "plotting/core/data_explorer/explorer_grid.h"
#include "common/bounded_text.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "plotting/widgets/graph_widget/loading_indicator.h"

namespace sorvan::plot {

namespace {

// Places the tiles by the explorer's grid for the width it is given, and sets the shared tile
// size on the way; its height follows from the width.
class ExplorerGridLayout : public QLayout
{
public:
    ExplorerGridLayout(TileSize& tileSize, QWidget* parent) : QLayout(parent), _tileSize(tileSize)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~ExplorerGridLayout() override
    {
        while (QLayoutItem* item = takeAt(0)) {
            delete item;
        }
    }

    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return explorerGrid(width).contentHeight(count());
    }
    QSize minimumSize() const override { return {0, 0}; }
    QSize sizeHint() const override
    {
        const int width = ExplorerGrid::kColumnWidth;
        return {width, heightForWidth(width)};
    }

    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        const ExplorerGrid grid = explorerGrid(rect.width());
        _tileSize.setSize(grid.tileSize);
        for (int i = 0; i < count(); ++i) {
            _items[i]->setGeometry(QRect(rect.topLeft() + grid.tilePosition(i), grid.tileSize));
        }
    }

private:
    TileSize& _tileSize;
    QList<QLayoutItem*> _items;
};

}  // namespace

DisplayWidget::DisplayWidget(DisplayWidgetData data, TileSize* tileSize, QWidget* parent)
    : QWidget(parent), _displayWidgetData(std::move(data))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _graph = new GraphWidget(_displayWidgetData.graphData, tileSize, this);
    layout->addWidget(_graph);
    connect(_graph, &GraphWidget::snackBarRequested, this, &DisplayWidget::snackBarRequested);
    resize(tileSize->size());
}

DataExplorer::DataExplorer(const QString& path, QWidget* parent)
    : QWidget(parent),
      _path(path),
      _pages(new QStackedLayout(this)),
      _loading(createLoadingIdicator(QStringLiteral("Dowloading data ..."), this)),
      _error(new QLabel(this)),
      _scroll(new QScrollArea(this)),
      _grid(new QWidget)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _error->setTextFormat(Qt::PlainText);
    _error->setAlignment(Qt::AlignCenter);
    _error->setWordWrap(true);
    _error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new ExplorerGridLayout(_tileSize, _grid);
    _scroll->setWidget(_grid);
    _pages->addWidget(_loading);
    _pages->addWidget(_error);
    _pages->addWidget(_scroll);
    _pages->setCurrentWidget(_loading);

    connect(&_listing, &QFutureWatcher<std::vector<DisplayWidgetData>>::finished, this,
            &DataExplorer::listingArrived);
    _dataLoader = std::make_unique<ExplorerFileReader>(path.toStdString());
    _listing.setFuture(_dataLoader->tiles());
}

DataExplorer::~DataExplorer()
{
    // The tiles (and their graphs' runners) go before the reader stops the reads.
    _listing.disconnect(this);
    delete _scroll;
    _tiles.clear();
}

QString DataExplorer::setupError() const
{
    return _pages->currentWidget() == _error ? _error->text() : QString();
}

void DataExplorer::listingArrived()
{
    QFuture<std::vector<DisplayWidgetData>> listing = _listing.future();
    _ready = true;
    if (listing.resultCount() == 0) {
        QString message = QStringLiteral("The file could not be read.");
        try {
            listing.waitForFinished();  // rethrows the reader's failure
        } catch (const std::exception& e) {
            message = QStringLiteral("The file could not be read: ") +
                      boundedText(QString::fromUtf8(e.what()), kShownMessageLength);
        } catch (...) {
        }
        _error->setText(message);
        _pages->setCurrentWidget(_error);
        emit setupFailed(message);
        return;
    }
    _tileData = listing.result();
    for (const DisplayWidgetData& data : _tileData) {
        auto* tile = new DisplayWidget(data, &_tileSize, _grid);
        connect(tile, &DisplayWidget::snackBarRequested, this, &DataExplorer::snackBarRequested);
        _grid->layout()->addWidget(tile);
        _tiles.push_back(tile);
    }
    _pages->setCurrentWidget(_scroll);
    emit tilesReady();
}

}  // namespace sorvan::plot
