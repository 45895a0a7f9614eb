/*
 * Builds the content of one dataset tab and drives the fetching of data files for its plots. The
 * constructor lays out the header, the file chips, a stacked plot area with a no-file page and a
 * waiting page, and the overlapping JSON side panel. It then starts the lookup of the first data
 * file through the coroutine in Access::lookUp. plotFile starts later fetches. Every request
 * raises _plotGeneration, so a fetch that ends after a newer request, or after the panel is gone,
 * changes nothing. showPlotsOf swaps in a fresh explorer, and placeSidePanel puts the side panel
 * at its target on toggle, drag and resize.
 */
#include "app/browser/browser_combo/plots_panel.h"

#include "app/browser/browser_combo/dataset_copy_menu.h"
#include "app/browser/browser_combo/file_selection_widget.h"
#include "app/browser/browser_combo/json_side_panel.h"
#include "app/browser/json_tree/json_explorer_widget.h"
#include "app/core/async_utils.h"
#include "app/core/browser_combo/panel_widths.h"
#include "app/core/browser_combo/plots_panel_texts.h"
#include "app/core/error_text.h"
#include "app/core/models/storage_error.h"
#include "app/core/settings_manager.h"
#include "app/shell/empty_page.h"
#include "app/shell/icons.h"
#include "app/shell/snack_bar.h"
#include "app/shell/theme_palette.h"
#include "common/bounded_text.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/labels/elided_label.h"
#include "plotting/widgets/labels/message_label.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

// "<file name> (version N)", the name quoted: cut in the middle where the message is shown.
Sentence fileWords(const FileDB& f)
{
    // Example: version 3 of a file gives the quoted file name followed by " (version 3)".
    return Sentence(Quoted{f.filename()}, " (version " + std::to_string(f.versionId()) + ")");
}

// True only when both pointers are non-null and share uuid and version id. Two null pointers
// therefore never match, so an empty _pending or _plotted matches no request.
bool sameVersion(const FileDBPtr& a, const FileDBPtr& b)
{
    return a && b && a->uuid() == b->uuid() && a->versionId() == b->versionId();
}

// The plots of one data file; their short messages go to the window's snack bar.
QWidget* makeExplorer(const std::string& path, QWidget* parent)
{
    // The snack bar connection uses the explorer as its context object, so it goes away together
    // with the explorer.
    auto* explorer = new plot::DataExplorer(QString::fromStdString(path), parent);
    explorer->setObjectName(QStringLiteral("dataExplorer"));
    QObject::connect(explorer, &plot::DataExplorer::snackBarRequested, explorer,
                     [explorer](const QString& text, int milliseconds) {
                         SnackBar::showMessage(explorer, text, milliseconds);
                     });
    return explorer;
}

}  // namespace

// Being nested in PlotsPanel, this struct lets the static coroutine reach the panel's private
// members through the QPointer.
struct PlotsPanel::Access
{
    // Brings `version` onto disk and shows its plots; `first` is the lookup at creation.
    static QCoro::Task<void> lookUp(QPointer<PlotsPanel> self, FileDBPtr version,
                                    ServiceReader* service, int generation, bool first)
    {
        std::optional<std::string> path;
        std::exception_ptr failure;
        // Any exception from the fetch is kept rather than handled, so the steps below can both
        // classify it and put it into words.
        try {
            path = co_await version->getFileFromDisk(*service);
        } catch (...) {
            failure = std::current_exception();
        }
        // Storage errors are only shown to the user; every other exception is also passed to
        // reportUncaughtError before the panel is checked.
        if (failure && !isStorageError(failure)) {
            reportUncaughtError(failure);
        }
        // The QPointer is null if the panel was destroyed during the await. A differing generation
        // means a newer request was made meanwhile: a fetch started at generation 1 that ends
        // after plotFile raised it to 2 returns here unused.
        if (!self || generation != self->_plotGeneration) {
            co_return;
        }
        // plotFile ignores a version equal to _pending, so clearing it lets the same version be
        // requested again after this result.
        self->_pending.reset();
        if (path) {
            self->showPlotsOf(version, *path);
            co_return;
        }
        // No path and no exception means the fetch simply found nothing.
        const Sentence why =
            failure ? errorSentence(failure) : Sentence("the file is not available yet");
        // The lookup made at creation has no earlier plots to fall back on, so it shows the
        // no-file page. A later lookup reports the failure and restores what was plotted.
        if (first) {
            self->showNoFile(why);
        } else {
            const Sentence words("Could not plot ", fileWords(*version), ": ", why);
            const QString message = shownText(words);
            SnackBar::showFailure(self, words);
            // The chips and the plot area go back to the file still plotted.
            if (self->_files && self->_plotted) {
                self->_files->select(self->_plotted);
            }
            // _explorer is a QPointer and stays null until a first file has been plotted.
            if (self->_explorer) {
                self->_plotArea->setCurrentWidget(self->_explorer);
            } else {
                self->showNoFile(why);
            }
            emit self->plotFailed(message);
        }
    }
};

PlotsPanel::PlotsPanel(DatasetDB dataset, ServiceReader& service, QWidget* parent)
    : QWidget(parent),
      _dataset(std::move(dataset)),
      _service(service),
      _jsonPanelWidth(panel_widths::initialJsonPanelWidth(SettingsManager::getJsonPanelWidth()))
{
    setObjectName(QStringLiteral("plotsPanel"));
    // Strong focus lets the panel take keyboard focus, so Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(this, column);

    const auto dataFiles = _dataset.getDataFiles();
    // Chips exist only for two or more data files. With one or none, _files stays null, and every
    // later use checks it.
    if (dataFiles.size() >= 2) {
        _files = new FileSelectionWidget(dataFiles, this);
        connect(_files, &FileSelectionWidget::fileSelected, this, &PlotsPanel::plotFile);
        column->addWidget(_files);
    }
    column->addSpacing(10);

    _plotArea = new QStackedWidget(this);
    // Its texts, and the waiting one's, quote names of the service and paths: they wrap.
    _noFile = new plot::MessageLabel(_plotArea);
    _noFile->setMessage(QStringLiteral("No File found."));
    _noFile->setObjectName(QStringLiteral("noFileFound"));
    _noFile->setAlignment(Qt::AlignCenter);
    _plotArea->addWidget(_noFile);
    _waiting = new QWidget(_plotArea);
    auto* waitColumn = new QVBoxLayout(_waiting);
    waitColumn->addStretch(1);
    waitColumn->addWidget(new Spinner(_waiting), 0, Qt::AlignHCenter);
    _waitingText = new plot::MessageLabel(_waiting);
    _waitingText->setAlignment(Qt::AlignCenter);
    waitColumn->addWidget(_waitingText);
    waitColumn->addStretch(1);
    _plotArea->addWidget(_waiting);
    column->addWidget(_plotArea, 1);

    // The side panel is a child of the panel but not part of the column layout. placeSidePanel
    // positions it by hand over the plots, and raise keeps it on top.
    _side = new JsonSidePanel(this);
    connect(_side, &JsonSidePanel::handlePressed, this,
            [this] { setJsonPanelOpen(!_jsonPanelOpen); });
    connect(_side, &JsonSidePanel::resizeDragged, this, &PlotsPanel::onResizeDragged);
    // placeSidePanel sets the start and end geometry of this animation each time it slides.
    _slide = new QPropertyAnimation(_side, "geometry", this);
    _slide->setDuration(kSlideMs);
    _slide->setEasingCurve(QEasingCurve::InOutCubic);
    _side->raise();
    // The JSON is loaded once, here; later file choices do not reload it.
    _side->explorer()->loadJsonDataFrom(_dataset, _service);

    // With no data files no fetch starts. Otherwise the first file becomes pending under
    // generation 0, with `first` set so a failure shows the no-file page.
    if (dataFiles.empty()) {
        showNoFile(Sentence("The dataset has no data file to plot."));
    } else {
        _pending = dataFiles.front();
        showWaiting(Sentence("Looking for ", fileWords(*_pending), " ..."));
        startDetached(Access::lookUp(QPointer(this), _pending, &_service, _plotGeneration, true));
    }
}

PlotsPanel::~PlotsPanel() = default;

void PlotsPanel::buildHeader(QWidget* parent, QVBoxLayout* column)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);
    auto* texts = new QWidget(header);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    // A name of the service is laid out whole, with every layout of the header: bounded, and cut
    // at the window's edge rather than widening it.
    _title = new plot::ElidedLabel(
        boundedText(QString::fromStdString(_dataset.name())) + QLatin1Char(' '), texts);
    _title->setObjectName(QStringLiteral("datasetTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont big = _title->font();
    big.setPixelSize(26);
    _title->setFont(big);
    _collected = new QLabel(
        QStringLiteral("(") + collectedHeaderText(_dataset.collected()) + QStringLiteral(")"),
        texts);
    _collected->setObjectName(QStringLiteral("datasetCollected"));
    _collected->setTextFormat(Qt::PlainText);
    _collected->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(_title, 0, Qt::AlignBottom);
    line->addWidget(_collected, 0, Qt::AlignBottom);
    textColumn->addLayout(line);
    auto* divider = new QFrame(texts);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
    textColumn->addWidget(divider);
    row->addWidget(texts, 0, Qt::AlignTop);

    _copy = new QToolButton(header);
    _copy->setObjectName(QStringLiteral("copyDatasetInfo"));
    _copy->setToolTip(QStringLiteral("Copy"));
    _copy->setIcon(glyphIcon(IconKind::contentCopy));
    _copy->setIconSize(QSize(18, 18));
    _copy->setAutoRaise(true);
    connect(_copy, &QToolButton::clicked, this, [this] {
        // The copy menu opens just below the button's bottom-left corner.
        DatasetCopyMenu(_dataset).exec(_copy->mapToGlobal(QPoint(0, _copy->height())), this);
    });
    row->addWidget(_copy, 0, Qt::AlignTop);
    row->addStretch(1);
    column->addWidget(header);
}

QWidget* PlotsPanel::plots() const
{
    // This is whichever page is current: the explorer, the no-file label or the waiting page.
    return _plotArea->currentWidget();
}

QLabel* PlotsPanel::noFileLabel() const
{
    return _noFile;
}

QLabel* PlotsPanel::waitingLabel() const
{
    return _waitingText;
}

bool PlotsPanel::isWaitingForFile() const
{
    return _plotArea->currentWidget() == _waiting;
}

JsonExplorerWidget* PlotsPanel::jsonExplorer() const
{
    return _side->explorer();
}

void PlotsPanel::plotFile(const FileDBPtr& version)
{
    if (!version) {
        return;
    }
    // A second request for the version already being fetched is ignored, so the fetch is not
    // started twice.
    if (sameVersion(version, _pending)) {
        return;
    }
    if (sameVersion(version, _plotted)) {
        // Back to the plotted file: a fetch still under way is no longer wanted.
        ++_plotGeneration;
        _pending.reset();
        if (_files) {
            _files->select(_plotted);
        }
        if (_explorer) {
            _plotArea->setCurrentWidget(_explorer);
        }
        return;
    }
    // Raising the generation makes any fetch still running stale, so lookUp drops its result.
    ++_plotGeneration;
    _pending = version;
    if (_files) {
        // The chip moves to the requested version at once; if the fetch fails, lookUp moves it
        // back to _plotted.
        _files->select(version);
    }
    showWaiting(Sentence("Downloading ", fileWords(*version), " ..."));
    startDetached(Access::lookUp(QPointer(this), version, &_service, _plotGeneration, false));
}

void PlotsPanel::showPlotsOf(const FileDBPtr& version, const std::string& path)
{
    // The new explorer is added and shown before the old one is removed, so the stack shows plots
    // throughout. The old explorer is freed through deleteLater rather than deleted on the spot.
    QWidget* previous = _explorer;
    _explorer = makeExplorer(path, _plotArea);
    _plotArea->addWidget(_explorer);
    _plotArea->setCurrentWidget(_explorer);
    if (previous) {
        _plotArea->removeWidget(previous);
        previous->deleteLater();
    }
    _plotted = version;
    _fileToPlot = path;
    if (_files) {
        _files->select(version);
    }
    emit fileToPlotChanged();
}

void PlotsPanel::showNoFile(const Sentence& why)
{
    // An empty reason gives just "No File found."; otherwise the reason follows on a new line.
    const Sentence text =
        why.empty() ? Sentence("No File found.") : Sentence("No File found.\n", why);
    _noFile->setMessage(shownText(text), wholeText(text));
    _plotArea->setCurrentWidget(_noFile);
}

void PlotsPanel::showWaiting(const Sentence& text)
{
    _waitingText->setMessage(shownText(text), wholeText(text));
    _plotArea->setCurrentWidget(_waiting);
}

void PlotsPanel::setJsonPanelOpen(bool open)
{
    _jsonPanelOpen = open;
    _side->setOpen(open);
    // Opening or closing slides the panel; drags and resizes place it without animation.
    placeSidePanel(true);
}

double PlotsPanel::shownJsonPanelWidth() const
{
    return panel_widths::shownJsonPanelWidth(_jsonPanelWidth, width());
}

QRect PlotsPanel::sidePanelTarget() const
{
    // Example: a shown width of 300.4 rounds to 300. With handle width H, the panel is 300 + H
    // wide. It sits at x = width() - 300 - H when open, and at width() - H when closed, so that
    // only the handle shows.
    const int body = static_cast<int>(std::lround(shownJsonPanelWidth()));
    const int w = body + JsonSidePanel::kHandleWidth;
    const int x = _jsonPanelOpen ? width() - w : width() - JsonSidePanel::kHandleWidth;
    return {x, 0, w, height()};
}

void PlotsPanel::placeSidePanel(bool animated)
{
    const QRect target = sidePanelTarget();
    // Stopping first keeps a running slide from overriding the geometry set or started below.
    _slide->stop();
    // A hidden panel is placed directly, with no slide.
    if (!animated || !isVisible()) {
        _side->setGeometry(target);
        return;
    }
    _slide->setStartValue(_side->geometry());
    _slide->setEndValue(target);
    _slide->start();
}

void PlotsPanel::onResizeDragged(double dx)
{
    // Dragging to the left widens the panel.
    _jsonPanelWidth = panel_widths::clampJsonPanelWidth(_jsonPanelWidth - dx);
    placeSidePanel(false);
    // Every drag step stores the clamped width in the settings, so new panels start from it.
    SettingsManager::setJsonPanelWidth(_jsonPanelWidth);
}

void PlotsPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The side panel is placed at once on each resize, so it stays against the right edge.
    placeSidePanel(false);
}

void PlotsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is taken only on the first show; later shows of the tab leave focus where it is.
    if (!_focusedOnce) {
        _focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void PlotsPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed even when the panel is already closed, so it never reaches the parent
    // widget.
    if (event->key() == Qt::Key_Escape) {
        if (_jsonPanelOpen) {
            setJsonPanelOpen(false);
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace sorvan::app
