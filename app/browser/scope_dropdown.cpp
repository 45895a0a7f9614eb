/*
 * Shows a loading text, an error, an empty message or a combo box of scopes in one stacked layout,
 * and keeps the combo box in step with a shared QuerySelectionNotifier. reload() starts a request
 * through _requests. Its callback fills _scopes and the menu, may write a chosen scope into the
 * selection, then marks the current entry. Menu index i maps to _scopes[i] because the menu is
 * refilled from _scopes in order. User picks go to the selection through onScopeSelected, and
 * selection changes come back through showSelectedScope.
 */
#include "app/browser/scope_dropdown.h"

#include "app/core/api_client/api_client.h"
#include "app/core/error_text.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/scope_dropdown/scope_choice.h"
#include "app/shell/drop_arrow.h"
#include "common/bounded_text.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedLayout>

namespace sorvan::app {

ScopeDropdown::ScopeDropdown(QuerySelectionNotifier& selection, QWidget* parent)
    : QWidget(parent), _selection(selection)
{
    // The message label is added first, so it is the page shown until showState picks another.
    _stack = new QStackedLayout(this);
    _message = new QLabel(this);
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _error = new QLabel(this);
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setProperty("role", QStringLiteral("fieldError"));
    _menu = new QComboBox(this);
    _menu->setObjectName(QStringLiteral("scopeMenu"));
    _menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the width is sized for six characters plus the icon rather than for the
    // longest name, so long names do not widen the compact row.
    _menu->setMinimumContentsLength(6);
    // A filled field without border in the compact row of the list panel.
    _menu->setStyleSheet(QStringLiteral(
        "QComboBox#scopeMenu { font-size: 13px; border: none; border-radius: 4px;"
        " padding: 2px 5px; background: palette(alternate-base); color: palette(text); }"
        "QComboBox#scopeMenu::drop-down { border: none; width: 20px; }"
        "QComboBox#scopeMenu::down-arrow { image: none; }"));
    addDropArrow(_menu, 18);
    _stack->addWidget(_message);
    _stack->addWidget(_error);
    _stack->addWidget(_menu);

    // An index of -1 or past the end of _scopes is ignored; otherwise index i is _scopes[i], since
    // the menu is filled from _scopes in the same order.
    connect(_menu, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(_scopes.size())) {
            onScopeSelected(_scopes[static_cast<size_t>(index)]);
        }
    });
    // A scope chosen elsewhere shows here too.
    connect(&_selection, &QuerySelectionNotifier::changed, this, &ScopeDropdown::showSelectedScope);
    // The first request starts during construction, so the widget shows the loading page until the
    // callback runs.
    reload();
}

void ScopeDropdown::reload()
{
    // Switching to loading also clears the message text, so messageText() is empty until an answer
    // arrives; the old menu entries stay in the combo box but are hidden.
    showState(State::loading);
    auto done = [this](std::optional<std::vector<brannoc::ScopeRead>> scopes,
                       std::exception_ptr error) {
        // On failure _scopes and the menu keep their earlier contents. Only the error page shows,
        // and showSelectedScope does nothing because the state is not menu.
        if (error) {
            _error->setText(QStringLiteral("Error: ") + shortErrorText(error));
            showState(State::failed);
            emit scopesLoaded();
            return;
        }
        // A missing list is treated like an empty one.
        _scopes = scopes.value_or(std::vector<brannoc::ScopeRead>{});
        if (_scopes.empty()) {
            _message->setText(QStringLiteral("No scopes available."));
            showState(State::empty);
            emit scopesLoaded();
            return;
        }
        {
            // Blocking keeps clear() and addItem from emitting index-change signals while the list
            // is rebuilt.
            const QSignalBlocker block(_menu);
            _menu->clear();
            for (const auto& scope : _scopes) {
                // A name of the service, laid out by every paint of the menu: bounded.
                _menu->addItem(boundedText(QString::fromStdString(scope.name())));
            }
        }
        // The state must be menu before showSelectedScope runs; otherwise its guard returns
        // without marking an entry.
        showState(State::menu);
        const ScopeChoice choice = chooseScope(_scopes, _selection.scope());
        if (choice.select) {
            // No scope yet, or the stored one is gone: the first scope.
            _selection.updateScope(*choice.select);
        }
        // Called directly as well: when choice.select is empty no updateScope happens here, so
        // nothing else would refresh the current entry.
        showSelectedScope();
        emit scopesLoaded();
    };
    // done is handed to _requests together with this widget; the request itself goes through the
    // shared ApiClient.
    _requests.start(this, loadScopes(ApiClient::instance()), std::move(done));
}

void ScopeDropdown::onScopeSelected(const brannoc::ScopeRead& scope)
{
    _selection.updateScope(scope);
}

void ScopeDropdown::showSelectedScope()
{
    if (_state != State::menu) {
        return;
    }
    const QSignalBlocker block(_menu);
    // Stays -1 when no scope is stored or its uuid is not in the list; setCurrentIndex(-1) then
    // leaves the menu showing no entry.
    int index = -1;
    if (const auto& scope = _selection.scope()) {
        for (size_t i = 0; i < _scopes.size(); ++i) {
            // Scopes are matched by uuid rather than by object, so a scope read from an earlier
            // answer still finds its entry in a newer list.
            if (_scopes[i].uuid() == scope->uuid()) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    _menu->setCurrentIndex(index);
}

void ScopeDropdown::showState(State state)
{
    _state = state;
    if (state == State::loading) {
        // Only loading clears the message. The empty state sets its own text first, and failed
        // uses the other label.
        _message->clear();
    }
    // Loading and empty share the message label, failed shows the error label, and only menu shows
    // the combo box.
    _stack->setCurrentWidget(state == State::menu     ? static_cast<QWidget*>(_menu)
                             : state == State::failed ? _error
                                                      : _message);
}

QString ScopeDropdown::messageText() const
{
    switch (_state) {
        case State::failed:
            return _error->text();
        case State::menu:
            return QString();
        default:
            return _message->text();
    }
}

}  // namespace sorvan::app
