#pragma once

#include "app/core/browser_combo/opened_datasets_notifier.h"
#include "app/shell/router.h"

#include <QWidget>

#include <memory>

class QHBoxLayout;
class QVBoxLayout;

namespace sorvan::app {

class CompactDatePicker;
class DatePickerMeasurement;
class DsListNotifier;
class IconButton;
class MeasurementList;
class MultiTab;
class PanelResizer;
class QuerySelectionNotifier;
class ScopeDropdown;
class SearchBarApp;
class WindowTopBar;

// The dataset browser: the caption bar over a resizable left panel with the search controls and
// the dataset list, a resizer, and the tabs of the opened datasets. Each page owns its own list
// and tabs, so a new page starts with an empty list and no tabs. A click on a list tile opens
// its dataset in a tab, or says in a snack bar why it could not.
class BrowserApp : public QWidget
{
    Q_OBJECT
public:
    BrowserApp(const PageContext& context, QWidget* parent = nullptr);
    ~BrowserApp() override;

    WindowTopBar* topBar() const { return _topBar; }
    DsListNotifier& datasetList() const { return *_dsList; }
    OpenedDatasetsNotifier& openedDatasets() const { return *_opened; }
    MultiTab* tabs() const { return _tabs; }

    QWidget* browserPanel() const { return _panel; }
    SearchBarApp* searchBar() const { return _searchBar; }
    ScopeDropdown* scopeDropdown() const { return _scopes; }
    IconButton* calendarIcon() const { return _calendarIcon; }
    // One of the two is shown, by showCalendar().
    CompactDatePicker* compactDatePicker() const { return _compact; }
    DatePickerMeasurement* calendar() const { return _calendar; }
    MeasurementList* measurementList() const { return _list; }
    PanelResizer* resizer() const { return _resizer; }

    // Opens a tab with the plots panel of a dataset whose first data file is on disk, or makes
    // the dataset's open tab current. Gives the entry shown.
    OpenedDatasetPtr openDataset(const DatasetDB& dataset);

    bool showCalendar() const { return _showCalendar; }
    void toggleCalendar();

    // The width the page keeps for the list panel (set at the first layout, changed by the
    // resizer) and the width it is shown at (kept within the window).
    double listPanelWidth() const { return _listPanelWidth; }
    int shownListPanelWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TabsLink;
    void buildDateRow();
    void onResizerDragged(double dx);
    void layOutBody();

    QuerySelectionNotifier& _selection;
    std::unique_ptr<DsListNotifier> _dsList;
    std::unique_ptr<OpenedDatasetsNotifier> _opened;
    std::unique_ptr<TabsLink> _link;
    WindowTopBar* _topBar;
    QWidget* _body;
    QWidget* _panel;
    QVBoxLayout* _panelColumn;
    SearchBarApp* _searchBar;
    ScopeDropdown* _scopes;
    QHBoxLayout* _dateRow;
    IconButton* _calendarIcon;
    CompactDatePicker* _compact = nullptr;
    DatePickerMeasurement* _calendar = nullptr;
    MeasurementList* _list;
    PanelResizer* _resizer;
    MultiTab* _tabs;
    bool _showCalendar = false;
    double _listPanelWidth = -1;  // set at the first layout
};

}  // namespace sorvan::app
