/*
 * Runs the JSON side panel: a search bar and a panel that loads a file into a DataExplorerStore
 * and shows it in a JsonDataExplorer, or shows an error text in its place. setFile bumps a load
 * generation, cancels any read in progress, clears the store and starts a background read; when
 * the read finishes, its result is shown only if no newer load has started since. Search text is
 * debounced before the store is searched, and every store change refreshes the counter, the arrows
 * and the Expand All and Collapse All buttons. Value rows that name a link are underlined and open
 * through the link opener when clicked.
 */
#include "app/browser/json_tree/json_explorer_widget.h"

#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/error_text.h"
#include "app/core/json_tree/json_file_reader.h"
#include "app/core/json_tree/json_link.h"
#include "app/core/models/dataset_db.h"
#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sorvan::app {

// The third argument is the default threshold, so the qCDebug messages below stay off unless
// logging rules enable this category.
Q_LOGGING_CATEGORY(lcJsonPanel, "sorvan.browser.jsonpanel", QtCriticalMsg)

namespace {

constexpr int kSearchBarHeight = 40;
constexpr int kSearchIconSize = 20;

}  // namespace

namespace detail {

JsonSearchBar::JsonSearchBar(QWidget* parent)
    : QFrame(parent),
      _field(new QLineEdit(this)),
      _counter(new QLabel(this)),
      _previous(new IconButton(IconKind::arrowUpward, QStringLiteral("Previous result"), this)),
      _next(new IconButton(IconKind::arrowDownward, QStringLiteral("Next result"), this))
{
    setFixedHeight(kSearchBarHeight);
    _field->setObjectName(QStringLiteral("jsonSearchField"));
    _field->setPlaceholderText(QStringLiteral("Json keyword"));
    _field->setFrame(false);
    // The bar watches its own field so it can repaint when the field gains or loses focus.
    _field->installEventFilter(this);
    _counter->setTextFormat(Qt::PlainText);
    _counter->setObjectName(QStringLiteral("jsonSearchCounter"));
    for (IconButton* b : {_previous, _next}) {
        b->setIconSize(20);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto* row = new QHBoxLayout(this);
    // A left margin of 12 + 20 + 8 = 40 keeps the field clear of the glyph painted from x 12 to
    // 32, plus an 8-pixel gap.
    row->setContentsMargins(12 + kSearchIconSize + 8, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_field, 1);
    row->addWidget(_counter);
    row->addSpacing(4);
    row->addWidget(_previous);
    row->addWidget(_next);
    row->addSpacing(10);
}

bool JsonSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();  // the outline shows while the field has the focus
    }
    return QFrame::eventFilter(watched, event);
}

void JsonSearchBar::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor outline = scheme.onBackground;
    // Alpha 0 without focus makes the pen check below choose Qt::NoPen, so no outline is drawn.
    outline.setAlpha(_field->hasFocus() ? 50 : 0);
    const QColor fill =
        scheme.onInverseSurface.isValid() ? scheme.onInverseSurface : scheme.surface;
    // The half-pixel inset puts the 1-pixel antialiased outline inside the widget instead of
    // clipping it at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // With the fixed 40-pixel height, the box is 39 high, so the radius is 19.5 and the ends are
    // fully round.
    const qreal radius = std::min<qreal>(20, box.height() / 2);
    p.setPen(outline.alpha() ? QPen(outline, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    // The glyph is centred vertically: (40 - 20) / 2 = 10.
    const QRectF icon(12, (height() - kSearchIconSize) / 2.0, kSearchIconSize, kSearchIconSize);
    paintIcon(p, IconKind::search, icon, scheme.onSurfaceVariant);
}

}  // namespace detail

JsonExplorerWidget::JsonExplorerWidget(QWidget* parent)
    : QWidget(parent),
      _searchBar(new detail::JsonSearchBar(this)),
      _expandAll(new QPushButton(QStringLiteral("Expand All"), this)),
      _collapseAll(new QPushButton(QStringLiteral("Collapse All"), this)),
      _body(new QStackedWidget(this)),
      _tree(new JsonDataExplorer(_store, this)),
      _error(new QLabel(this)),
      _opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    for (QPushButton* b : {_expandAll, _collapseAll}) {
        b->setObjectName(QStringLiteral("jsonTextButton"));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
    }
    _error->setObjectName(QStringLiteral("jsonPanelError"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stack holds the tree and the error label; errorText and setFile tell them apart by which
    // one is current.
    _body->addWidget(_tree);
    _body->addWidget(_error);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(_expandAll);
    buttons->addSpacing(8);
    buttons->addWidget(_collapseAll);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 14, 14, 14);
    column->setSpacing(0);
    column->addWidget(_searchBar);
    column->addSpacing(5);
    column->addLayout(buttons);
    column->addSpacing(16);
    column->addWidget(_body, 1);

    // Key text keeps its style, value text is styled by styleValue, and the third builder prints
    // the node's line to the console.
    _tree->setBuilders(JsonRowBuilders{
        {},  // keys unchanged
        [this](const NodeViewModelState& node, const TextStyle& style) {
            return styleValue(node, style);
        },
        [](const NodeViewModelState& node) { consolePrint(nodePrintLine(node)); },
    });

    _debounce.setSingleShot(true);
    _debounce.setInterval(kSearchDebounceMs);
    // Each edit restarts the single-shot timer, so the search runs 300 ms after the last
    // keystroke.
    connect(searchField(), &QLineEdit::textChanged, this, [this] { _debounce.start(); });
    connect(&_debounce, &QTimer::timeout, this, [this] { runSearch(searchField()->text()); });
    // Enter steps to the next result, as the next arrow does, and keeps the focus in the field.
    connect(searchField(), &QLineEdit::returnPressed, this, [this] {
        searchField()->setFocus();
        _store.focusNextSearchResult();
        scrollToSearchMatch();
    });
    connect(previousResultButton(), &QToolButton::clicked, this, [this] {
        _store.focusPreviousSearchResult();
        scrollToSearchMatch();
    });
    connect(nextResultButton(), &QToolButton::clicked, this, [this] {
        _store.focusNextSearchResult();
        scrollToSearchMatch();
    });
    connect(_expandAll, &QPushButton::clicked, &_store, &DataExplorerStore::expandAll);
    connect(_collapseAll, &QPushButton::clicked, &_store, &DataExplorerStore::collapseAll);
    connect(&_store, &DataExplorerStore::changed, this, &JsonExplorerWidget::storeChanged);

    // The store has not emitted changed yet, so the counter and buttons are set up here by hand.
    applyTheme();
    storeChanged();
}

JsonExplorerWidget::JsonExplorerWidget(const QString& path, QWidget* parent)
    : JsonExplorerWidget(parent)
{
    setFile(path);
}

JsonExplorerWidget::~JsonExplorerWidget()
{
    // Raising the flag lets a running read stop; the watcher is a child of this widget, so it goes
    // with it.
    cancelRead();
}

void JsonExplorerWidget::setLinkOpener(LinkOpener opener)
{
    _opener = std::move(opener);
}

QString JsonExplorerWidget::errorText() const
{
    // Text left in the label from an earlier error is not reported once the tree is shown again.
    return _body->currentWidget() == _error ? _error->text() : QString();
}

void JsonExplorerWidget::showError(const QString& text)
{
    qCDebug(lcJsonPanel) << "JSON file" << _path << ":" << text;
    // Clearing the store leaves no tree from an earlier file behind the error.
    _store.clear();
    _error->setText(text);
    _body->setCurrentWidget(_error);
}

void JsonExplorerWidget::setFile(const QString& path)
{
    const int generation = ++_loadGeneration;  // a pending read or download no longer shows here
    cancelRead();
    _path = path;
    // The cache is keyed by node addresses of the old tree, which mean nothing for the next one.
    _isLink.clear();
    _store.clear();
    _body->setCurrentWidget(_tree);
    if (path.isEmpty()) {
        emit fileShown();
        return;
    }
    // Read and decoded on a worker thread: a large file must not hold up the window. The
    // watcher reports on this thread, always after setFile has returned.
    _cancelRead = std::make_shared<std::atomic<bool>>(false);
    auto* watcher = new QFutureWatcher<std::shared_ptr<JsonFileContent>>(this);
    // The lambda captures a copy of the started clock, so elapsed() measures from the start of the
    // read.
    QElapsedTimer clock;
    clock.start();
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, clock] {
        watcher->deleteLater();
        // For example, setFile(A) then setFile(B): A's watcher carries generation 1 while
        // _loadGeneration is 2, so A's result is dropped.
        if (generation != _loadGeneration) {
            return;
        }
        const std::shared_ptr<JsonFileContent> content = watcher->result();
        qCDebug(lcJsonPanel) << "read" << _path << content->bytes << "bytes,"
                             << content->tree.nodes.size() << "nodes in" << clock.elapsed()
                             << "ms";
        showContent(std::move(*content));
    });
    // The shared flag goes to the reader so that cancelRead can stop this read later.
    watcher->setFuture(readJsonFileInBackground(path, _cancelRead));
}

void JsonExplorerWidget::showContent(JsonFileContent content)
{
    if (!content.error.isEmpty()) {
        showError(content.error);
        emit fileShown();
        return;
    }
    _store.setTree(std::move(content.tree));
    _body->setCurrentWidget(_tree);
    // A search typed before or during the load is applied to the new tree.
    if (!searchField()->text().isEmpty()) {
        runSearch(searchField()->text());
    }
    emit fileShown();
}

void JsonExplorerWidget::cancelRead()
{
    if (_cancelRead) {
        // The flag is raised for the reader and then dropped here, so the next setFile makes a
        // fresh flag.
        _cancelRead->store(true);
        _cancelRead.reset();
    }
}

void JsonExplorerWidget::loadJsonDataFrom(const DatasetDB& dataset, ServiceReader& service)
{
    const auto files = dataset.getJsonFiles();
    // Empties the panel, bumps the generation and emits fileShown at once, before any download
    // starts.
    setFile(QString());
    if (files.empty()) {
        return;
    }
    // The generation is taken after that bump, so any later setFile or load makes this download's
    // result stale.
    const int generation = _loadGeneration;
    // The coroutine outlives this call, so it takes its arguments by value and the widget through
    // a QPointer.
    auto wait = [](QPointer<JsonExplorerWidget> self, FileDBPtr file, ServiceReader* service,
                   int generation) -> QCoro::Task<void> {
        std::optional<std::string> path;
        QString failure;
        try {
            path = co_await file->getFileFromDisk(*service);
        } catch (...) {
            // The short words; the request line and the error's class go to the log only.
            const std::exception_ptr error = std::current_exception();
            qCDebug(lcJsonPanel).noquote() << "download failed:" << describeException(error);
            failure = QString::fromStdString(errorSentence(error).fitted());
        }
        // A null self means the widget was destroyed while the download was pending.
        if (!self || self->_loadGeneration != generation) {
            co_return;
        }
        if (!failure.isEmpty()) {
            self->showError(
                QStringLiteral("The JSON file could not be downloaded: %1").arg(failure));
            emit self->fileShown();
        } else if (path) {
            // setFile bumps the generation again and emits fileShown once its own read finishes.
            self->setFile(QString::fromStdString(*path));
        } else {
            self->showError(QStringLiteral("The JSON file is not available: %1.")
                                .arg(QString::fromStdString(file->whyNotOnDisk())));
            emit self->fileShown();
        }
    };
    startDetached(wait(QPointer<JsonExplorerWidget>(this), files.front(), &service, generation));
}

void JsonExplorerWidget::runSearch(const QString& text)
{
    // runSearch is also called from showContent, so a pending debounced run is stopped to avoid
    // searching twice.
    _debounce.stop();
    _store.search(text);
    // Collapsing first and then expanding the results leaves open only the paths that lead to
    // matches.
    _store.collapseAll();
    _store.expandSearchResults();
    emit searchApplied();
}

void JsonExplorerWidget::scrollToSearchMatch()
{
    const SearchResult* focused = _store.focusedSearchResult();
    if (!focused) {
        return;
    }
    // A node that is not displayed has no row index, and then the list does not scroll.
    if (const auto row = _store.displayIndexOf(focused->node)) {
        _tree->scrollToIndex(*row);
    }
}

void JsonExplorerWidget::storeChanged()
{
    const bool results = _store.hasSearchResults();
    resultCounter()->setVisible(results);
    previousResultButton()->setVisible(results);
    nextResultButton()->setVisible(results);
    if (results) {
        // The store's index is zero-based: the first of 5 results shows "1 of 5".
        resultCounter()->setText(QStringLiteral("%1 of %2")
                                     .arg(_store.focusedSearchResultIndex() + 1)
                                     .arg(_store.searchResults().size()));
    }
    // Each button is disabled when pressing it would change nothing.
    _expandAll->setEnabled(!_store.areAllExpanded());
    _collapseAll->setEnabled(!_store.areAllCollapsed());
}

PropertyOverrides JsonExplorerWidget::styleValue(const NodeViewModelState& node,
                                                 const TextStyle& style)
{
    // The link test runs once per node and is cached until the next setFile.
    auto it = _isLink.find(&node);
    if (it == _isLink.end()) {
        // Looked up once per node: a path link asks the disk.
        it = _isLink.insert(&node, linkTargetOf(node).has_value());
    }
    if (!*it) {
        // Non-link values keep their style and get no click action.
        return {style, {}};
    }
    TextStyle underlined = style;
    underlined.underline = true;
    const NodeViewModelState* target = &node;
    // A link is underlined, and clicking it opens it through openLink.
    return {underlined, [this, target] { openLink(*target); }};
}

void JsonExplorerWidget::openLink(const NodeViewModelState& node)
{
    // Asked again: a file may have gone since the row was drawn.
    const std::optional<QUrl> url = linkTargetOf(node);
    // Nothing happens when the node no longer names a link or no opener is set.
    if (!url || !_opener) {
        return;
    }
    if (!_opener(*url)) {
        // A failed open is reported in the console and not shown in the panel.
        consoleError(QStringLiteral("Could not open ") + url->toString());
    }
}

void JsonExplorerWidget::applyTheme()
{
    // The panel's controls take their colours from the theme's style sheet; the tree draws its
    // rows itself.
    _tree->setTheme(jsonPanelTheme(currentColorScheme()));
    _searchBar->update();
}

void JsonExplorerWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change means the colour scheme may have changed, so the tree's theme and the
    // search bar are rebuilt from it.
    if (event->type() == QEvent::PaletteChange) {
        applyTheme();
    }
}

}  // namespace sorvan::app
