#pragma once

#include "app/browser/json_tree/json_data_explorer.h"
#include "app/core/json_tree/data_explorer_store.h"

#include <QFrame>
#include <QHash>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace sorvan::app {

class DatasetDB;
class IconButton;
struct JsonFileContent;
class ServiceReader;

namespace detail {

// The rounded search field of the panel: a search glyph, the text field, and behind it the
// result counter and the arrows.
class JsonSearchBar : public QFrame
{
    Q_OBJECT
public:
    explicit JsonSearchBar(QWidget* parent = nullptr);
    QLineEdit* field() const { return _field; }
    QLabel* counter() const { return _counter; }
    IconButton* previousButton() const { return _previous; }
    IconButton* nextButton() const { return _next; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* _field;
    QLabel* _counter;
    IconButton* _previous;
    IconButton* _next;
};

}  // namespace detail

// The side panel of a dataset tab that shows its JSON file as a searchable, expandable tree.
// Each panel keeps its own tree and search: a tab keeps its search as the user left it. The text
// of the file is shown as plain text only; links open through the link opener.
class JsonExplorerWidget : public QWidget
{
    Q_OBJECT
public:
    // Opens a link; false when it could not. The default hands it to the desktop's handler.
    using LinkOpener = std::function<bool(const QUrl&)>;
    static constexpr int kSearchDebounceMs = 300;

    explicit JsonExplorerWidget(QWidget* parent = nullptr);
    // A panel for the JSON file at `path` (see setFile).
    explicit JsonExplorerWidget(const QString& path, QWidget* parent = nullptr);
    ~JsonExplorerWidget() override;

    // Reads the file as UTF-8 JSON (on a worker thread; the panel is empty meanwhile) and shows
    // its top-level members, closed; fileShown follows. A search text in the field is applied to
    // the new tree. An empty path shows the empty panel at once; a file that cannot be read or
    // decoded shows a short error text in place of the tree.
    void setFile(const QString& path);
    const QString& filePath() const { return _path; }
    // Shows the dataset's first JSON file, downloading it first when needed; the panel stays
    // empty while it waits, and when the dataset has none or it cannot be had. `service` must
    // outlive the wait.
    void loadJsonDataFrom(const DatasetDB& dataset, ServiceReader& service);

    void setLinkOpener(LinkOpener opener);

    // The error text shown in place of the tree; empty when there is none.
    QString errorText() const;

    DataExplorerStore& store() { return _store; }
    JsonDataExplorer* tree() const { return _tree; }
    QLineEdit* searchField() const { return _searchBar->field(); }
    QLabel* resultCounter() const { return _searchBar->counter(); }
    IconButton* previousResultButton() const { return _searchBar->previousButton(); }
    IconButton* nextResultButton() const { return _searchBar->nextButton(); }
    QPushButton* expandAllButton() const { return _expandAll; }
    QPushButton* collapseAllButton() const { return _collapseAll; }

signals:
    // setFile has shown the file's tree or its error.
    void fileShown();
    // The debounced search has run.
    void searchApplied();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    void showError(const QString& text);
    void showContent(JsonFileContent content);
    // Gives up the read in progress, if any.
    void cancelRead();
    void runSearch(const QString& text);
    void scrollToSearchMatch();
    void storeChanged();
    PropertyOverrides styleValue(const NodeViewModelState& node, const TextStyle& style);
    void openLink(const NodeViewModelState& node);

    DataExplorerStore _store;
    QString _path;
    detail::JsonSearchBar* _searchBar;
    QPushButton* _expandAll;
    QPushButton* _collapseAll;
    QStackedWidget* _body;
    JsonDataExplorer* _tree;
    QLabel* _error;
    QTimer _debounce;
    LinkOpener _opener;
    QHash<const NodeViewModelState*, bool> _isLink;
    int _loadGeneration = 0;
    std::shared_ptr<std::atomic<bool>> _cancelRead;
};

}  // namespace sorvan::app
