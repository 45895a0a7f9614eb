/*
 * Builds the dataset browser page and lays out its body by hand. The constructor creates the
 * per-page list and opened-dataset models, then the panel (search bar, scope row, date row,
 * divider, list), the resizer and the tabs, and connects the list to the opened datasets through
 * TabsLink. Resizes of the body reach layOutBody through the event filter. The first layout fixes
 * _listPanelWidth from the saved setting and the window width, and resizer drags change that width
 * and save it. The date row holds either the compact picker or the calendar, rebuilt on each
 * toggle.
 */
#include "app/browser/browser_combo/browser_app.h"

#include "app/browser/browser_combo/measurement_list.h"
#include "app/browser/browser_combo/multi_tab.h"
#include "app/browser/browser_combo/panel_resizer.h"
#include "app/browser/browser_combo/plots_panel.h"
#include "app/browser/dates_picker/compact_date_picker.h"
#include "app/browser/dates_picker/date_picker_measurement.h"
#include "app/browser/scope_dropdown.h"
#include "app/browser/searchbar/search_bar_app.h"
#include "app/core/api_client/api_client.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/browser_combo/opened_datasets_link.h"
#include "app/core/browser_combo/panel_widths.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/settings_manager.h"
#include "app/shell/icons.h"
#include "app/shell/snack_bar.h"
#include "app/shell/window_top_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace sorvan::app {

namespace {

// The calendar is at most 250 px wide and is fixed at lround(200 × 0.91) = 182 px high.
constexpr int kCalendarMaxWidth = 250;
constexpr int kCalendarMaxHeight = 200;
constexpr double kCalendarShownShare = 0.91;

}  // namespace

// What the dataset list sees of the page's tabs.
class BrowserApp::TabsLink : public OpenedDatasetsLink
{
public:
    // The page owns this link through _link, so the reference lives as long as the link does.
    explicit TabsLink(BrowserApp& page) : _page(page) {}

    bool isOpened(const std::string& uuid) const override
    {
        return _page._opened->getDatasetIfOpened(uuid) != nullptr;
    }
    bool isCurrent(const std::string& uuid) const override
    {
        // When no tab is current, this is false for every uuid.
        const OpenedDatasetPtr& current = _page._opened->currentViewDataset();
        return current && current->dataset().uuid() == uuid;
    }
    bool showOpened(const std::string& uuid) override
    {
        // A dataset without a tab gives false and leaves the current tab unchanged.
        const OpenedDatasetPtr entry = _page._opened->getDatasetIfOpened(uuid);
        if (!entry) {
            return false;
        }
        _page._opened->setCurrentViewDataset(entry);
        return true;
    }
    // The data file argument is ignored; BrowserApp::openDataset works from the dataset alone.
    void openDataset(const DatasetDB& dataset, const std::string& /*dataFile*/) override
    {
        _page.openDataset(dataset);
    }
    void openFailed(const std::string& uuid, const QString& why) override
    {
        // The message uses the dataset's name when the list holds it and falls back to the uuid
        // otherwise; an empty reason becomes "unknown error".
        const DatasetDB* entry = _page._dsList->find(uuid);
        const QString name =
            entry ? QString::fromStdString(entry->name()) : QString::fromStdString(uuid);
        SnackBar::showFailure(&_page, QStringLiteral("Could not open ") + name +
                                          QStringLiteral(": ") +
                                          (why.isEmpty() ? QStringLiteral("unknown error") : why));
    }
    void nothingToPlot(const DatasetDB& dataset, const QString& why) override
    {
        SnackBar::showFailure(
            &_page, QStringLiteral("Nothing to plot in ") + QString::fromStdString(dataset.name()) +
                        QStringLiteral(": ") +
                        (why.isEmpty() ? QStringLiteral("the dataset has no data file") : why));
    }

private:
    BrowserApp& _page;
};

// The query selection is a shared instance, while the list and opened-dataset models are created
// for this page alone.
BrowserApp::BrowserApp(const PageContext& context, QWidget* parent)
    : QWidget(parent),
      _selection(QuerySelectionNotifier::instance()),
      _dsList(std::make_unique<DsListNotifier>()),
      _opened(std::make_unique<OpenedDatasetsNotifier>()),
      _link(std::make_unique<TabsLink>(*this))
{
    setObjectName(QStringLiteral("browserApp"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    _topBar = buildWindowTopBarWithActions(context, QStringLiteral("Data Velquin"));
    page->addWidget(_topBar);

    // Laid out by hand (layOutBody), so that the panel's width never sets the window's minimum.
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("browserBody"));
    // The minimum is the list inset, the list's minimum width, the resizer and 100 px more in
    // width, and 200 px in height.
    _body->setMinimumSize(static_cast<int>(panel_widths::kListInset + panel_widths::kListMin +
                                           panel_widths::kResizerWidth + 100),
                          200);
    // Resizes of the body come through eventFilter, which calls layOutBody.
    _body->installEventFilter(this);
    page->addWidget(_body, 1);

    // The panel, resizer and tabs are children of _body without a layout; only layOutBody places
    // them.
    _panel = new QWidget(_body);
    _panel->setObjectName(QStringLiteral("browserPanel"));
    _panelColumn = new QVBoxLayout(_panel);
    _panelColumn->setContentsMargins(0, 4, 0, 0);
    _panelColumn->setSpacing(4);

    _searchBar = new SearchBarApp(_selection, _panel);
    _panelColumn->addWidget(_searchBar);

    auto* scopeRow = new QHBoxLayout;
    scopeRow->setSpacing(0);
    auto* layers = new IconButton(IconKind::layers, QString(), _panel);
    layers->setIconSize(20);
    layers->setFixedSize(22, 22);
    layers->setFocusPolicy(Qt::NoFocus);
    // The layers icon is decoration only: it takes no focus, and clicks pass through it.
    layers->setAttribute(Qt::WA_TransparentForMouseEvents);
    scopeRow->addWidget(layers);
    scopeRow->addSpacing(5);
    auto* scopeLabel = new QLabel(QStringLiteral("Scope: "), _panel);
    scopeRow->addWidget(scopeLabel);
    _scopes = new ScopeDropdown(_selection, _panel);
    scopeRow->addWidget(_scopes, 1);
    _panelColumn->addLayout(scopeRow);

    _dateRow = new QHBoxLayout;
    _dateRow->setSpacing(0);
    _calendarIcon = new IconButton(IconKind::dateRange, QStringLiteral("Date Picker"), _panel);
    _calendarIcon->setIconSize(20);
    _calendarIcon->setFixedSize(22, 22);
    connect(_calendarIcon, &QToolButton::clicked, this, &BrowserApp::toggleCalendar);
    _dateRow->addWidget(_calendarIcon, 0, Qt::AlignTop);
    _dateRow->addSpacing(5);
    _panelColumn->addLayout(_dateRow);
    // The picker goes after the icon and the spacing that are already in the row.
    buildDateRow();

    auto* divider = new QFrame(_panel);
    divider->setObjectName(QStringLiteral("listDivider"));
    divider->setFixedHeight(10);
    divider->setFrameShape(QFrame::NoFrame);
    auto* line = new QFrame(divider);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #9e9e9e;"));
    auto* dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 0, 0, 0);
    dividerLayout->addWidget(line);
    _panelColumn->addWidget(divider);

    _list = new MeasurementList(*_dsList, _panel);
    _list->setObjectName(QStringLiteral("measurementList"));
    _panelColumn->addWidget(_list, 1);

    _resizer = new PanelResizer(static_cast<int>(panel_widths::kResizerWidth), _body);
    _resizer->setObjectName(QStringLiteral("listPanelResizer"));
    _resizer->setLineColor(QColor(0x9e, 0x9e, 0x9e));
    connect(_resizer, &PanelResizer::dragged, this, &BrowserApp::onResizerDragged);

    _tabs = new MultiTab(*_opened, _body);

    // The pickers' days come from the same service as the list: once the list reaches it again
    // after failing, a picker whose load failed loads its days again.
    connect(&_list->loader(), &MeasurementListLoader::serviceRecovered, this, [this] {
        if (_compact) {
            _compact->reloadAfterFailure();
        }
        if (_calendar) {
            _calendar->reloadAfterFailure();
        }
    });
    // The list keeps this pointer; the link is owned by the page, which also owns the list.
    _list->setOpenedDatasets(_link.get());
    connect(_opened.get(), &OpenedDatasetsNotifier::changed, _list,
            &MeasurementList::openedDatasetsChanged);
}

// Member destructors run before QWidget's, which would otherwise delete the children only after
// _dsList, _opened and _link were gone, so the children are deleted here first.
BrowserApp::~BrowserApp()
{
    // The views go before the models they hold references to.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

OpenedDatasetPtr BrowserApp::openDataset(const DatasetDB& dataset)
{
    // An already opened dataset only becomes the current tab, and no second panel is built.
    if (auto open = _opened->getDatasetIfOpened(dataset.uuid())) {
        _opened->setCurrentViewDataset(open);
        return open;
    }
    auto* panel = new PlotsPanel(dataset, ApiClient::instance());
    return _opened->addNewDataset(std::make_shared<OpenedDataset>(dataset, panel));
}

// The old picker is removed from the row and deleted later, and its pointer is nulled at once, so
// after each call exactly one of _compact and _calendar is set.
void BrowserApp::buildDateRow()
{
    if (_compact) {
        _dateRow->removeWidget(_compact);
        _compact->deleteLater();
        _compact = nullptr;
    }
    if (_calendar) {
        _dateRow->removeWidget(_calendar);
        _calendar->deleteLater();
        _calendar = nullptr;
    }
    if (_showCalendar) {
        _calendar = new DatePickerMeasurement(_selection, _panel);
        QFont font = _calendar->font();
        font.setPixelSize(13);
        _calendar->setFont(font);
        // At most 250 by 200, the empty bottom of the month clipped away.
        _calendar->setMaximumWidth(kCalendarMaxWidth);
        _calendar->setFixedHeight(
            static_cast<int>(std::lround(kCalendarMaxHeight * kCalendarShownShare)));
        _dateRow->addWidget(_calendar, 1, Qt::AlignTop | Qt::AlignLeft);
    } else {
        _compact = new CompactDatePicker(_selection, _panel);
        _dateRow->addWidget(_compact, 1);
        // These bottom margins are set only on the compact picker's path.
        _dateRow->setContentsMargins(0, 0, 0, 3);
    }
}

void BrowserApp::toggleCalendar()
{
    _showCalendar = !_showCalendar;
    buildDateRow();
}

int BrowserApp::shownListPanelWidth() const
{
    // Before the first layout the kept width is -1, so the panel's actual width is given. After
    // that the kept width is fitted to the body's current width without being changed.
    if (_listPanelWidth < 0) {
        return _panel->width();
    }
    return static_cast<int>(
        std::lround(panel_widths::fitListPanelWidth(_listPanelWidth, _body->width())));
}

void BrowserApp::layOutBody()
{
    // The width is set once, at the first layout, from the saved setting and the window's width.
    if (_listPanelWidth < 0) {
        _listPanelWidth = panel_widths::initialListPanelWidth(
            SettingsManager::getDsListPanelWidth(), window()->width());
    }
    const int inset = static_cast<int>(panel_widths::kListInset);
    const int resizer = static_cast<int>(panel_widths::kResizerWidth);
    const int w = shownListPanelWidth();
    const int h = _body->height();
    _panel->setGeometry(inset, 0, w, h);
    _resizer->setGeometry(inset + w, 0, resizer, h);
    // The tabs take whatever width is left of the body. For a body 1000 px wide and a 300 px
    // panel, they are 1000 − inset − 300 − resizer wide, and max(0, …) stops that from going
    // negative when the body is narrower.
    _tabs->setGeometry(inset + w + resizer, 0, std::max(0, _body->width() - inset - w - resizer),
                       h);
}

void BrowserApp::onResizerDragged(double dx)
{
    // Drags before the first layout are ignored, because there is no kept width to adjust yet.
    if (_listPanelWidth < 0) {
        return;
    }
    _listPanelWidth = panel_widths::fitListPanelWidth(_listPanelWidth + dx, _body->width());
    layOutBody();
    // The setting is saved on every drag step, with the width already fitted to the body.
    SettingsManager::setDsListPanelWidth(_listPanelWidth);
}

bool BrowserApp::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the body are handled here, and every event is still passed on to QWidget.
    if (watched == _body && event->type() == QEvent::Resize) {
        layOutBody();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace sorvan::app
