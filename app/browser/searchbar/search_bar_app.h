#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLineEdit;

namespace sorvan::app {

class AttributeView;
class IconButton;
class QuerySelectionNotifier;
class SearchFieldFrame;
class SelectedAttributesDisplay;

// The search bar of the list panel: the dataset search field with the favourites toggle and the
// attribute button, and under it the chips of the chosen attribute values. It keeps no search
// state: the typed text goes to the selection 300 ms after the last change, the toggle sets the
// ranking filter, and the attribute view writes the chosen values.
class SearchBarApp : public QWidget
{
    Q_OBJECT
public:
    explicit SearchBarApp(QuerySelectionNotifier& selection, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return _searchField; }
    IconButton* favouritesButton() const { return _favourites; }
    IconButton* attributeButton() const { return _attributes; }
    SelectedAttributesDisplay* selectedAttributesDisplay() const { return _chosen; }
    // The open attribute view, or null.
    AttributeView* attributeView() const;
    // The attribute view's search text; it lives as long as the search bar.
    const QString& attributeQuery() const { return _attributeQuery; }

    void openAttributeView();
    // Whether typed text is waiting for the debounce to end.
    bool deliveryPending() const { return _debounce.isActive(); }

    static constexpr int kDebounceMs = 300;

signals:
    void attributeViewClosed();

private:
    void showRanking();

    QuerySelectionNotifier& _selection;
    SearchFieldFrame* _field;
    QLineEdit* _searchField;
    IconButton* _favourites;
    IconButton* _attributes;
    SelectedAttributesDisplay* _chosen;
    QTimer _debounce;
    QString _attributeQuery;
    QPointer<AttributeView> _view;
};

}  // namespace sorvan::app
