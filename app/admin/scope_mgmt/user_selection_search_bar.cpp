/*
 * Implements the scope dialog's member picker: a search bar above a scrolling list of selected
 * users, which is the dialog's own member vector. Typing in the bar or clicking it opens an
 * overlay view with its own text field. Every change of that text reads all users through
 * fetchUsers and filters them with getSearchResults into suggestion tiles. A tile is marked when
 * its user name is already in the selection. A generation counter drops answers for older text and
 * answers that come after the view closed. Selecting or deselecting from either list edits the
 * vector, rebuilds the selected list and emits selectionChanged.
 */
#include "app/admin/scope_mgmt/user_selection_search_bar.h"

#include "app/admin/form_widgets.h"
#include "app/core/admin/admin_trace.h"
#include "app/core/admin/submit_steps.h"
#include "app/core/admin/user_search.h"
#include "app/core/api_client/api_client.h"
#include "app/core/async_utils.h"
#include "app/core/error_text.h"
#include "app/shell/icons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

constexpr int kTextPx = 14;
const QColor kMarkedBlue = QColor::fromRgb(0x21, 0x96, 0xF3);
// Fixed widths of the first three cells: user name, first name, last name. The e-mail cell takes
// the remaining width with stretch 1.
constexpr int kColumnWidths[] = {110, 100, 100};

// The one-row table of a user row: user name, first name, last name, e-mail; then `trailing`.
std::vector<FadeLabel*> userCells(QFrame* row, const brannoc::UserRead& user, QWidget* trailing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 2, 2);
    layout->setSpacing(6);
    std::vector<FadeLabel*> texts;
    // The order here matches kColumnWidths. Index 3, the e-mail, is the stretching cell.
    const std::string* values[] = {&user.username(), &user.firstname(), &user.lastname(),
                                   &user.email()};
    for (int i = 0; i < 4; ++i) {
        auto* text = new FadeLabel(QString::fromStdString(*values[i]), kTextPx, row);
        if (i < 3) {
            text->setFixedWidth(kColumnWidths[i]);
            layout->addWidget(text);
        } else {
            layout->addWidget(text, 1);
        }
        texts.push_back(text);
    }
    layout->addWidget(trailing);
    row->setMinimumHeight(36);
    return texts;
}

// Shared by both tile kinds. Both get the object name "removeUser" and the same 28 by 28 size.
IconButton* closeButtonFor(QWidget* row, const QString& tip)
{
    auto* button = new IconButton(IconKind::clear, tip, row);
    button->setObjectName(QStringLiteral("removeUser"));
    button->setIconSize(18);
    button->setFixedSize(28, 28);
    return button;
}

// Reads every user, whatever the text. The generation and text pass through unchanged so the
// callback can discard stale answers and do the filtering. The callback runs only while the picker
// still exists.
QCoro::Task<void> fetchUsers(
    QPointer<UserSelectionSearchBar> picker, uint64_t generation, QString text,
    std::function<void(uint64_t, std::vector<brannoc::UserRead>, QString, std::exception_ptr)> done)
{
    std::vector<brannoc::UserRead> users;
    std::exception_ptr error;
    try {
        users = co_await ApiClient::instance().getUsers();
    } catch (...) {
        error = std::current_exception();
    }
    if (picker) {
        done(generation, std::move(users), std::move(text), error);
    }
}

}  // namespace

UserTileSearchBar::UserTileSearchBar(brannoc::UserRead user, bool marked, UserAction select,
                                     UserAction deselect, QWidget* parent)
    : QFrame(parent),
      _user(std::move(user)),
      _marked(marked),
      _select(std::move(select)),
      _deselect(std::move(deselect))
{
    setObjectName(QStringLiteral("userSuggestion"));
    setCursor(Qt::PointingHandCursor);
    // Created before userCells so it can be passed in as the trailing widget after the e-mail
    // cell.
    _close = closeButtonFor(this, QStringLiteral("Remove from scope"));
    _texts = userCells(this, _user, _close);
    connect(_close, &QToolButton::clicked, this, [this] {
        setMarked(false);
        _deselect(_user);
    });
    // Applies the colours and button visibility for the initial state; the field alone does not.
    setMarked(marked);
}

void UserTileSearchBar::setMarked(bool marked)
{
    _marked = marked;
    for (FadeLabel* text : _texts) {
        text->setColor(marked ? kMarkedBlue : QColor());
    }
    // Keeps its place while hidden, so the texts do not move when the mark changes.
    QSizePolicy keep = _close->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _close->setSizePolicy(keep);
    _close->setVisible(marked);
}

// Only a left-button release inside the tile toggles it. A press dragged out of the tile, or
// another button, goes to the default handling. The mark is flipped before the callback, so the
// tile already shows its new state when the selection is rebuilt.
void UserTileSearchBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    if (_marked) {
        setMarked(false);
        _deselect(_user);
    } else {
        setMarked(true);
        _select(_user);
    }
}

// The deselect action is copied into the close button's lambda. The tile is destroyed and
// recreated whenever the selected list is rebuilt.
UserTileList::UserTileList(brannoc::UserRead user, UserAction deselect, QWidget* parent)
    : QFrame(parent), _user(std::move(user))
{
    setObjectName(QStringLiteral("selectedUser"));
    _close = closeButtonFor(this, QStringLiteral("Remove from scope"));
    userCells(this, _user, _close);
    connect(_close, &QToolButton::clicked, this, [this, deselect] { deselect(_user); });
}

// `selected` is not owned and must stay valid for the picker's whole life. In the dialog it points
// to its _members.
UserSelectionSearchBar::UserSelectionSearchBar(std::vector<brannoc::UserRead>* selected,
                                               QWidget* parent)
    : QWidget(parent), _selected(selected)
{
    setObjectName(QStringLiteral("userSelectionSearchBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    _bar = new HintLineEdit(QStringLiteral("Search users"), 14);
    _bar->setObjectName(QStringLiteral("userSearchBar"));
    _bar->addAction(glyphIcon(IconKind::search), QLineEdit::LeadingPosition);
    // Lets a click in the bar open the search view even before anything is typed; see eventFilter.
    _bar->installEventFilter(this);
    layout->addWidget(_bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _selectedBox = new QWidget;
    _selectedBox->setObjectName(QStringLiteral("selectedUsers"));
    auto* boxLayout = new QVBoxLayout(_selectedBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    auto* rows = new QWidget(_selectedBox);
    _selectedLayout = new QVBoxLayout(rows);
    _selectedLayout->setContentsMargins(0, 0, 0, 0);
    _selectedLayout->setSpacing(0);
    boxLayout->addWidget(rows);
    boxLayout->addStretch(1);
    setScrollContent(scroll, _selectedBox);
    layout->addWidget(scroll, 1);

    // The search view: over the whole picker, with its own text field.
    _view = new QFrame(this);
    // _view is not in any layout, so it floats over the bar and list. openSearchView and
    // resizeEvent give it the picker's full rect.
    _view->setObjectName(QStringLiteral("userSearchView"));
    _view->setAutoFillBackground(true);
    _view->setBackgroundRole(QPalette::Base);
    auto* viewLayout = new QVBoxLayout(_view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* back = new IconButton(IconKind::clear, QStringLiteral("Close search"), _view);
    back->setObjectName(QStringLiteral("closeSearchView"));
    back->setIconSize(18);
    connect(back, &QToolButton::clicked, this, &UserSelectionSearchBar::closeSearchView);
    _viewField = new HintLineEdit(QStringLiteral("Search users"), 14);
    _viewField->setObjectName(QStringLiteral("userSearchField"));
    top->addWidget(back);
    top->addWidget(_viewField, 1);
    viewLayout->addLayout(top);
    auto* suggestions = new QScrollArea(_view);
    suggestions->setFrameShape(QFrame::NoFrame);
    suggestions->setWidgetResizable(true);
    suggestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _suggestionBox = new QWidget;
    _suggestionBox->setObjectName(QStringLiteral("userSuggestions"));
    auto* suggestionOuter = new QVBoxLayout(_suggestionBox);
    suggestionOuter->setContentsMargins(0, 0, 0, 0);
    auto* suggestionRows = new QWidget(_suggestionBox);
    _suggestionLayout = new QVBoxLayout(suggestionRows);
    _suggestionLayout->setContentsMargins(0, 0, 0, 0);
    _suggestionLayout->setSpacing(0);
    suggestionOuter->addWidget(suggestionRows);
    suggestionOuter->addStretch(1);
    setScrollContent(suggestions, _suggestionBox);
    viewLayout->addWidget(suggestions, 1);
    // Starts hidden; isSearchViewOpen reads this visibility.
    _view->hide();
    // Escape closes the open suggestions, not the dialog, wherever the focus is in the picker:
    // choosing a suggestion takes the focus from the search field.
    _closeOnEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    _closeOnEscape->setContext(Qt::WidgetWithChildrenShortcut);
    // Disabled until the view opens, so while the view is closed Escape reaches the dialog.
    _closeOnEscape->setEnabled(false);
    connect(_closeOnEscape, &QShortcut::activated, this, &UserSelectionSearchBar::closeSearchView);

    // textEdited fires only for typing, not for the setText in closeSearchView, so copying text
    // back into the bar does not reopen the view.
    connect(_bar, &QLineEdit::textEdited, this, [this](const QString& text) {
        openSearchView();
        _viewField->setText(text);
    });
    // textChanged also fires for setText, so both typing in the view and copies from the bar start
    // a new read.
    connect(_viewField, &QLineEdit::textChanged, this, &UserSelectionSearchBar::_buildSuggestions);
    // Fills the selected list from the members the dialog already holds.
    _buidSelectedItems();
}

bool UserSelectionSearchBar::isSearchViewOpen() const
{
    return !_view->isHidden();
}

// An open view returns early, which avoids a second read.
void UserSelectionSearchBar::openSearchView()
{
    if (isSearchViewOpen()) {
        return;
    }
    _view->setGeometry(rect());
    _view->show();
    _view->raise();
    _closeOnEscape->setEnabled(true);
    _viewField->setFocus(Qt::OtherFocusReason);
    // setText with an unchanged text emits no textChanged, so the read is started explicitly.
    // Example: after closing with "an", the bar also holds "an", and reopening takes this branch.
    if (_viewField->text() == _bar->text()) {
        _buildSuggestions(_viewField->text());
    } else {
        _viewField->setText(_bar->text());  // builds the suggestions
    }
}

void UserSelectionSearchBar::closeSearchView()
{
    // The view's text goes back into the bar, so reopening continues the same search.
    _bar->setText(_viewField->text());
    _view->hide();
    _closeOnEscape->setEnabled(false);
    // The selected list is rebuilt so it shows every choice made in the view.
    ++_generation;  // an answer still on its way is not shown
    _buidSelectedItems();
}

void UserSelectionSearchBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the overlay covering the whole picker as it resizes.
    _view->setGeometry(rect());
}

bool UserSelectionSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _bar && event->type() == QEvent::MouseButtonRelease) {
        openSearchView();
    }
    // Returns the base result, so the click still reaches the bar.
    return QWidget::eventFilter(watched, event);
}

std::vector<UserTileSearchBar*> UserSelectionSearchBar::suggestionRows() const
{
    return widgetsOf<UserTileSearchBar>(_suggestionLayout);
}

std::vector<UserTileList*> UserSelectionSearchBar::selectedRows() const
{
    return widgetsOf<UserTileList>(_selectedLayout);
}

// Every text change takes the next generation number. Example: typing "a" then "an" starts reads 1
// and 2. If read 1 answers after read 2 started, g is 1 while _generation is 2, and the answer is
// dropped. The lambda captures this directly; fetchUsers calls it only while its QPointer is
// non-null.
void UserSelectionSearchBar::_buildSuggestions(const QString& text)
{
    const uint64_t generation = ++_generation;
    startDetached(fetchUsers(
        QPointer<UserSelectionSearchBar>(this), generation, text,
        [this](uint64_t g, std::vector<brannoc::UserRead> users, QString t,
               std::exception_ptr error) {
            if (g != _generation) {
                return;  // a newer text is on its way
            }
            // Old suggestions are removed. A logged-out error shows no label; any other error
            // shows its short text.
            if (error) {
                clearLayout(_suggestionLayout);
                if (SubmitOutcome::of(error).kind != SubmitOutcome::loggedOut) {
                    auto* label = plainLabel(
                        QStringLiteral("Error: ") + shortErrorText(error, adminTrace), kTextPx);
                    label->setWordWrap(true);
                    label->setObjectName(QStringLiteral("suggestionError"));
                    _suggestionLayout->addWidget(label);
                }
                return;
            }
            showSuggestions(g, std::move(users), std::move(t));
        }));
}

void UserSelectionSearchBar::showSuggestions(uint64_t, std::vector<brannoc::UserRead> users,
                                             QString text)
{
    // Keeps the full, unfiltered list; usersInScope returns it.
    _usersInScope = std::move(users);
    clearLayout(_suggestionLayout);
    for (const auto& user : getSearchResults(_usersInScope, text)) {
        // Matched by user name against the dialog's current members.
        const bool marked = std::any_of(
            _selected->begin(), _selected->end(),
            [&](const brannoc::UserRead& s) { return s.username() == user.username(); });
        _suggestionLayout->addWidget(new UserTileSearchBar(
            user, marked, [this](const brannoc::UserRead& u) { onUserSelected(u); },
            [this](const brannoc::UserRead& u) { onUserDeselected(u); }));
    }
    emit suggestionsShown();
}

void UserSelectionSearchBar::onUserSelected(const brannoc::UserRead& user)
{
    // Edits the dialog's vector directly, then redraws the list from it.
    _selected->push_back(user);
    _buidSelectedItems();
    emit selectionChanged();
}

void UserSelectionSearchBar::onUserDeselected(const brannoc::UserRead& user)
{
    // By user name: the record read for the suggestions may differ from the scope's copy.
    auto it = std::find_if(_selected->begin(), _selected->end(), [&](const brannoc::UserRead& s) {
        return s.username() == user.username();
    });
    if (it != _selected->end()) {
        // Only the first entry with that user name is erased; a missing name changes nothing but
        // still rebuilds and signals.
        _selected->erase(it);
    }
    _buidSelectedItems();
    emit selectionChanged();
}

// Rebuilt from scratch: one tile per entry of the vector, in its order.
void UserSelectionSearchBar::_buidSelectedItems()
{
    clearLayout(_selectedLayout);
    for (const auto& user : *_selected) {
        _selectedLayout->addWidget(
            new UserTileList(user, [this](const brannoc::UserRead& u) { onUserDeselected(u); }));
    }
}

}  // namespace sorvan::app
