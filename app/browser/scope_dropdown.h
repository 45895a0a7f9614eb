#pragma once

#include "app/core/latest_request.h"
#include "service_client/model/scope_models.h"

#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QStackedLayout;

namespace sorvan::app {

class QuerySelectionNotifier;

// The drop-down from which the user picks the scope of every search: the scopes the current user
// may see (a standard user's own, else all), asked once when built and again on reload(). It
// keeps the selection's scope when the answer still holds its uuid, and otherwise chooses the
// first scope; each choice goes into the selection.
class ScopeDropdown : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, failed, empty, menu };

    explicit ScopeDropdown(QuerySelectionNotifier& selection, QWidget* parent = nullptr);

    State state() const { return _state; }
    const std::vector<brannoc::ScopeRead>& scopeList() const { return _scopes; }
    QComboBox* menu() const { return _menu; }
    // The text shown in place of the menu: empty while loading, "Error: ...", "No scopes
    // available."; empty while the menu shows.
    QString messageText() const;

    // Asks the service again; the answer to the newest request is shown.
    void reload();
    void onScopeSelected(const brannoc::ScopeRead& scope);

    // Requests sent and not yet answered, overtaken ones included.
    int pendingRequests() const { return _requests.running(); }

signals:
    // A request has ended (answered or failed; overtaken requests are not reported).
    void scopesLoaded();

private:
    void showState(State state);
    void showSelectedScope();

    QuerySelectionNotifier& _selection;
    std::vector<brannoc::ScopeRead> _scopes;
    LatestRequest _requests;
    State _state = State::loading;
    QStackedLayout* _stack;
    QLabel* _message;
    QLabel* _error;
    QComboBox* _menu;
};

}  // namespace sorvan::app
