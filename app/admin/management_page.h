#pragma once

#include "app/core/admin/record_cells.h"
#include "app/shell/router.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QStackedWidget;

namespace sorvan::app {

class RecordListView;
class TableHeaderRow;
class WindowTopBar;

// What the three management pages share: the caption bar with the page's add button, the bold
// header row, a divider, and the list area showing the state of the page's list request (a
// spinner, "Error: " and the error, or one card per record). A tap on a card opens the page's
// dialog for that record, the add button the dialog for a new one.
class ManagementPage : public QWidget
{
    Q_OBJECT
public:
    enum class ListState { pending, failed, completed };

    ~ManagementPage() override;

    // The refresh operation the dialogs call after a successful submit: a new list request.
    void updateUserList();

    ListState listState() const { return _state; }
    WindowTopBar* topBar() const { return _topBar; }
    QToolButton* addButton() const { return _addButton; }
    RecordListView* listView() const { return _list; }
    QLabel* errorLabel() const { return _error; }
    TableHeaderRow* headerTile() const { return _header; }
    // The cell texts of the rows shown.
    const std::vector<QStringList>& rows() const;
    // The list requests this page started, and the answers to them that came while it lived
    // (stale ones included).
    int fetchCount() const { return _fetches; }
    int answerCount() const { return _answers; }

signals:
    // The list area changed its state (a request started, failed or completed).
    void listStateChanged(sorvan::app::ManagementPage::ListState state);

protected:
    // A list read: the rows' cells, and how the page takes over the records behind them. The
    // page calls `adopt` only for the newest request, and only while it lives.
    struct Fetched
    {
        std::vector<QStringList> cells;
        std::function<void()> adopt;
    };

    // `refetchOnTheme`: a theme change rebuilds the page and so reads its list anew.
    ManagementPage(const PageContext& context, const QString& title, const QString& buttonText,
                   const TableColumns& columns, bool refetchOnTheme, QWidget* parent);

    // Reads the list. Must not touch the page after its first suspension but through `adopt`.
    virtual QCoro::Task<Fetched> fetchRecords() = 0;

    // The rows of `records`, which `adopt` moves into `target`.
    template <class Record>
    static Fetched fetchedFrom(std::vector<Record> records, QStringList (*cells)(const Record&),
                               std::vector<Record>* target)
    {
        Fetched fetched;
        for (const auto& record : records) {
            fetched.cells.push_back(cells(record));
        }
        fetched.adopt = [target, records = std::move(records)] { *target = records; };
        return fetched;
    }

    // The record of a tapped row; none for the add button.
    template <class Record>
    static std::optional<Record> recordAt(const std::vector<Record>& records,
                                          std::optional<size_t> row)
    {
        if (row && *row < records.size()) {
            return records[*row];
        }
        return std::nullopt;
    }
    // Opens the dialog for the record of a row, or for a new record.
    virtual void openDialog(std::optional<size_t> row) = 0;

    // The refresh operation for a dialog: calls updateUserList while this page lives.
    std::function<void()> refreshOperation();
    const PageContext& context() const { return _context; }
    // Starts the first list request; subclasses call it at the end of their constructor.
    void startFetch();

private:
    static QCoro::Task<void> runFetch(QPointer<ManagementPage> page, uint64_t generation,
                                      QCoro::Task<Fetched> fetch);
    void setState(ListState state);

    PageContext _context;
    WindowTopBar* _topBar = nullptr;
    QToolButton* _addButton = nullptr;
    TableHeaderRow* _header = nullptr;
    QStackedWidget* _area = nullptr;
    QWidget* _spinnerBox = nullptr;
    QLabel* _error = nullptr;
    RecordListView* _list = nullptr;
    ListState _state = ListState::pending;
    uint64_t _generation = 0;
    int _fetches = 0;
    int _answers = 0;
};

}  // namespace sorvan::app
