#pragma once

#include "app/core/latest_request.h"
#include "app/core/searchbar/attribute_filter.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace sorvan::app {

class FilterChip;
class QuerySelectionNotifier;

// The content of the attribute view: per attribute name the values the service offers for the
// current scope and chosen attributes, as chips, narrowed by the view's search text. A press on
// a chip adds or removes its value in the selection and asks the service again.
class AttributeSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    // `attributeQuery` is the view's search field; it must outlive this widget.
    AttributeSelectionWidget(QuerySelectionNotifier& selection, QLineEdit* attributeQuery,
                             QWidget* parent = nullptr);

    // Asks the service for the attributes of the selection; only the newest answer is shown.
    void fetchAttributes();

    const AttributeEntries& allAttributes() const { return _allAttributes; }
    const AttributeEntries& visibleAttributes() const { return _visibleAttributes; }
    // The chips shown, in order; for tests and the keyboard.
    QList<FilterChip*> chips() const;
    bool isLoading() const { return _loading; }
    // The failure of the last fetch ("Error: ..."), empty after a success.
    QString errorText() const;

    // Requests sent and not yet answered, overtaken ones included.
    int pendingRequests() const { return _requests.running(); }

signals:
    // A fetch has ended (answered, failed or overtaken answers are not reported).
    void attributesLoaded();

private:
    void rebuild();
    void press(const std::string& name, const std::string& value);

    QuerySelectionNotifier& _selection;
    QLineEdit* _attributeQuery;
    AttributeEntries _allAttributes;
    AttributeEntries _visibleAttributes;
    LatestRequest _requests;
    bool _loading = false;
    QList<FilterChip*> _chips;
    QLabel* _error;
    QWidget* _sections;
    QVBoxLayout* _sectionsLayout;
};

}  // namespace sorvan::app
