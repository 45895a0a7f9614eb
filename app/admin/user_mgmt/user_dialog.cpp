/*
 * Builds the add-or-edit user form inside an AdminDialog, loads the scope lists in the background,
 * and submits the form through a UserSubmission. The constructor picks a new-user or existing-user
 * submission from whether a record was given, builds the widgets in _userForm, and then starts
 * getScopes detached. getScopes hands its results to onScopesLoaded, which replaces the spinner in
 * the scope slot with either the selector or an error label and emits loadFinished. submit checks
 * the date and password, gathers the fields into a UserForm, and passes it with the page's refresh
 * callback to the submission. _disableOn, _selectedScopes and _submission are the state that
 * loading, editing and submitting share.
 */
#include "app/admin/user_mgmt/user_dialog.h"

#include "app/admin/form_widgets.h"
#include "app/admin/user_mgmt/scope_multi_select.h"
#include "app/core/admin/admin_trace.h"
#include "app/core/admin/date_entry.h"
#include "app/core/admin/user_submission.h"
#include "app/core/api_client/api_client.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/error_text.h"
#include "app/shell/empty_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

constexpr int kContentWidth = 300;
const QString kFailure = QStringLiteral("error in input data");

// A given username gives the edit title with that name appended; nullopt gives the add title.
// finish calls this again after a create.
QString titleFor(const std::optional<std::string>& username)
{
    return username ? QStringLiteral("Edit User: ") + QString::fromStdString(*username)
                    : QStringLiteral("Add New User");
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The label starts hidden and empty, and only a set message shows it. The "role" property lets
// style sheets select it.
QLabel* fieldError(QWidget* parent)
{
    auto* label = plainLabel(QString(), 12, parent);
    label->setProperty("role", QStringLiteral("fieldError"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

}  // namespace

// The title is taken from `record` in the base initializer, before `record` is moved into
// `_record`, so it still reads the caller's value.
UserDialog::UserDialog(QWidget* parent, std::function<void()> refresh,
                       std::optional<brannoc::UserRead> record)
    : AdminDialog(parent,
                  titleFor(record ? std::optional<std::string>(record->username()) : std::nullopt),
                  kContentWidth),
      _refresh(std::move(refresh)),
      _record(std::move(record)),
      _dateFormat(dateEntryFormat())
{
    setObjectName(QStringLiteral("userDialog"));
    // _disableOn has to be seeded here, before _userForm runs, because the date field's starting
    // text is built from it.
    if (_record) {
        _submission = UserSubmission::forUser(_record->username());
        _disableOn = _record->disableOn();
    } else {
        _submission = UserSubmission::forNewUser();
    }
    _userForm();
    // The coroutine gets a QPointer instead of `this`, so a dialog that is gone when the answers
    // arrive is not touched. A username is passed only for an existing record, so the user's
    // current scopes are read only then.
    startDetached(
        getScopes(QPointer<UserDialog>(this),
                  _record ? std::optional<std::string>(_record->username()) : std::nullopt));
}

UserDialog::~UserDialog() = default;

// This reads the submission and not `_record`, so the dialog stops reporting a new user once a
// create has succeeded; finish relies on the same change.
bool UserDialog::isNewUser() const
{
    return _submission->isNew();
}

QLineEdit* UserDialog::firstnameField() const
{
    return _firstname->field();
}

QLineEdit* UserDialog::lastnameField() const
{
    return _lastname->field();
}

QLineEdit* UserDialog::emailField() const
{
    return _email->field();
}

QLineEdit* UserDialog::passwordField() const
{
    return _password->field();
}

QLineEdit* UserDialog::dateField() const
{
    return _date->field();
}

void UserDialog::_userForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("userForm"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The username field is shown only for a new user; for an existing record it stays hidden and
    // is not editable.
    const bool isNew = !_record;
    _username = new LabelledField(QStringLiteral("Username"), QString(), form);
    _username->field()->setObjectName(QStringLiteral("usernameField"));
    _username->setVisible(isNew);
    layout->addWidget(_username);
    _firstname = new LabelledField(QStringLiteral("First Name"),
                                   _record ? text(_record->firstname()) : QString(), form);
    layout->addWidget(_firstname);
    _lastname = new LabelledField(QStringLiteral("Last Name"),
                                  _record ? text(_record->lastname()) : QString(), form);
    layout->addWidget(_lastname);
    _email = new LabelledField(QStringLiteral("Email"),
                               _record ? text(_record->email()) : QString(), form);
    layout->addWidget(_email);
    // The password always starts empty, even for an existing user.
    _password = new LabelledField(QStringLiteral("Password"), QString(), form);
    _password->field()->setObjectName(QStringLiteral("passwordField"));
    _visibility = new PasswordVisibility(_password->field(), true);
    layout->addWidget(_password);
    _passwordError = fieldError(form);
    layout->addWidget(_passwordError);

    _userType = new QComboBox(form);
    _userType->setObjectName(QStringLiteral("userTypeMenu"));
    _userType->setAccessibleName(QStringLiteral("User type"));
    _userType->setPlaceholderText(QStringLiteral("Select User Type"));
    _userType->setMinimumHeight(32);
    // Each UserType member is added with its int value as item data, so findData and currentData
    // translate between the menu and the enum.
    for (const auto type : brannoc::values<brannoc::UserType>()) {
        const std::string_view name = brannoc::memberName(type);
        _userType->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                           static_cast<int>(type));
    }
    // Index -1 keeps the placeholder when there is no record or the record has no type; submit
    // then leaves form.userType unset.
    _userType->setCurrentIndex(_record && _record->userType()
                                   ? _userType->findData(static_cast<int>(*_record->userType()))
                                   : -1);
    layout->addSpacing(6);
    layout->addWidget(_userType);
    layout->addSpacing(4);

    // The text is _disableOn formatted in _dateFormat. With no date the field is empty and the
    // placeholder shows.
    _date =
        new LabelledField(QStringLiteral("Disable on"),
                          _disableOn ? dateEntryText(*_disableOn, _dateFormat) : QString(), form);
    _date->field()->setObjectName(QStringLiteral("disableOnField"));
    _date->field()->setPlaceholderText(QStringLiteral("Date of today"));
    _date->field()->setToolTip(_dateFormat);
    layout->addWidget(_date);
    _dateError = fieldError(form);
    _dateError->setObjectName(QStringLiteral("disableOnError"));
    layout->addWidget(_dateError);
    connect(_date->field(), &QLineEdit::returnPressed, this, [this] {
        // Enter with an accepted date validates the form again, which clears an old message.
        const auto check =
            checkDateEntry(_date->field()->text(), _dateFormat, QDate::currentDate());
        // Bad or out-of-range text does nothing on Enter, so any message already shown stays as it
        // is.
        if (check.state == DateEntryCheck::valid || check.state == DateEntryCheck::empty) {
            validateDate();
        }
    });

    // A new user starts with the Active switch on.
    auto* active =
        new SwitchRow(QStringLiteral("Active"), _record ? _record->active() : true, 16, form);
    _active = active->toggle();
    _active->setObjectName(QStringLiteral("activeSwitch"));
    layout->addWidget(active);
    layout->addSpacing(10);
    layout->addWidget(plainLabel(QStringLiteral("Scopes selcetion"), 16, form));
    // The slot's first page is the spinner, and it stays current until onScopesLoaded adds and
    // selects either the selector or the error label.
    _scopeSlot = new QStackedWidget(form);
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new Spinner, 0, Qt::AlignCenter);
    _scopeSlot->addWidget(spinnerBox);
    layout->addWidget(_scopeSlot);
    layout->addStretch(1);
    setContent(form);
}

// Reads every scope and, for an existing user only, that user's record. An exception from either
// call is caught and passed on instead of being thrown. If the user answer has no data, `current`
// stays empty.
QCoro::Task<void> UserDialog::getScopes(QPointer<UserDialog> dialog,
                                        std::optional<std::string> username)
{
    std::vector<brannoc::ScopeReadWithUsers> all;
    std::vector<brannoc::ScopeRead> current;
    std::exception_ptr error;
    try {
        all = co_await ApiClient::instance().getScopes();
        if (username) {
            auto user = co_await ApiClient::instance().getUserApi().getUserApiV2UserGet(*username);
            if (user.data) {
                current = user.data->scopes();
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The awaits can outlast the dialog, so the results are dropped when the QPointer has become
    // null.
    if (dialog) {
        dialog->onScopesLoaded(std::move(all), std::move(current), error);
    }
}

void UserDialog::onScopesLoaded(std::vector<brannoc::ScopeReadWithUsers> all,
                                std::vector<brannoc::ScopeRead> current, std::exception_ptr error)
{
    // On failure no selector is built, so scopeSelection() stays null and _selectedScopes stays
    // empty.
    if (error) {
        _loadState = LoadState::failed;
        // Without the user's scopes nothing is known to change: Submit leaves the memberships.
        _scopeError = plainLabel(QStringLiteral("Error: ") + shortErrorText(error, adminTrace), 13);
        _scopeError->setObjectName(QStringLiteral("scopeLoadError"));
        _scopeError->setWordWrap(true);
        _scopeSlot->addWidget(_scopeError);
        _scopeSlot->setCurrentWidget(_scopeError);
        emit loadFinished();
        return;
    }
    // The current scopes' uuids decide what starts out selected; each scope in `all` becomes one
    // option, labelled with its name.
    std::vector<std::string> currentUuids;
    for (const auto& scope : current) {
        currentUuids.push_back(scope.uuid());
    }
    std::vector<ScopeMultiSelect::Option> options;
    for (const auto& scope : all) {
        options.push_back({text(scope.name()), scope.uuid()});
    }
    _scopeSelection = new ScopeMultiSelect(std::move(options), currentUuids);
    // _selectedScopes is read back from the selector instead of being copied from currentUuids, so
    // it holds what the selector actually selected.
    _selectedScopes = _scopeSelection->selectedUuids();
    // These entries only feed the trace line: an option labelled "Lab" with uuid "u1" appears as
    // "Lab (u1)".
    std::vector<std::string> preselected;
    for (const auto& option : _scopeSelection->options()) {
        if (std::find(_selectedScopes.begin(), _selectedScopes.end(), option.uuid) !=
            _selectedScopes.end()) {
            preselected.push_back(option.label.toStdString() + " (" + option.uuid + ")");
        }
    }
    consoleTrace(QStringLiteral("selected opt ") + listText(preselected));
    // submit reads _selectedScopes, so every change in the selector is copied into it.
    connect(_scopeSelection, &ScopeMultiSelect::selectionChanged, this,
            [this](const std::vector<std::string>& uuids) { _selectedScopes = uuids; });
    // A new user has no memberships to compare against, so no baseline is set for one.
    if (!_submission->isNew()) {
        // The baseline is what the selection started with: a current scope that the list did not
        // hold could not be shown, so it was not deselected either, and stays.
        _submission->setCurrentScopes(_selectedScopes);
    }
    _scopeSlot->addWidget(_scopeSelection);
    _scopeSlot->setCurrentWidget(_scopeSelection);
    // The state changes and the signal is sent only after the selector is current, so listeners
    // find it in place.
    _loadState = LoadState::loaded;
    emit loadFinished();
}

// An empty message hides the label and clears the field's "invalid" property. Unpolishing and
// polishing the field makes Qt apply style-sheet rules that depend on that dynamic property again.
void UserDialog::showDateMessage(const QString& message)
{
    _dateError->setText(message);
    _dateError->setVisible(!message.isEmpty());
    QLineEdit* field = _date->field();
    field->setProperty("invalid", !message.isEmpty());
    field->style()->unpolish(field);
    field->style()->polish(field);
}

bool UserDialog::validateDate()
{
    const auto check = checkDateEntry(_date->field()->text(), _dateFormat, QDate::currentDate());
    // A bad format and a date out of range each show their own message and return false. Empty
    // text and a valid date clear any message and return true.
    switch (check.state) {
        case DateEntryCheck::badFormat:
            showDateMessage(QStringLiteral("Enter a valid date format"));
            return false;
        case DateEntryCheck::outOfRange:
            showDateMessage(QStringLiteral("Invalid date format"));
            return false;
        case DateEntryCheck::empty:
        case DateEntryCheck::valid:
            showDateMessage(QString());
            return true;
    }
    return true;
}

void UserDialog::submit()
{
    // While a submit is still running, further submits are ignored.
    if (_submission->isRunning()) {
        return;
    }
    if (!validateDate()) {
        return;
    }
    // Saving the date form: an accepted day replaces the stored date-time, unless it is the
    // stored value's own day.
    _disableOn = disableOnToSend(
        _disableOn, checkDateEntry(_date->field()->text(), _dateFormat, QDate::currentDate()));

    // isNew is taken before submitting, so finish can tell that a create happened when the
    // submission stops being new.
    const bool isNew = _submission->isNew();
    if (isNew && _password->field()->text().isEmpty()) {
        // A new account needs a password; nothing can be sent without one.
        _passwordError->setText(QStringLiteral("Required field"));
        _passwordError->show();
        return;
    }
    // A stale "Required field" message is hidden once the password check passes.
    _passwordError->hide();

    UserForm form;
    form.username = _username->field()->text().toStdString();
    form.firstname = _firstname->field()->text().toStdString();
    form.lastname = _lastname->field()->text().toStdString();
    form.email = _email->field()->text().toStdString();
    form.password = _password->field()->text().toStdString();
    // With no type chosen (index -1), userType stays unset.
    if (_userType->currentIndex() >= 0) {
        form.userType = static_cast<brannoc::UserType>(_userType->currentData().toInt());
    }
    form.disableOn = _disableOn;
    form.active = _active->isChecked();
    // If the scopes failed to load or are still loading, this list is empty.
    form.selectedScopeUuids = _selectedScopes;

    // Runs when the submission ends, with kFailure as the text finishSubmit gets for a failure.
    auto finish = [this, isNew](const SubmitOutcome& outcome) {
        // A created user stays in the dialog as the record it now edits.
        if (isNew && !_submission->isNew()) {
            setTitle(titleFor(_submission->username()));
            _username->hide();
        }
        finishSubmit(outcome, kFailure);
    };
    awaitSubmit(_submission->submit(ApiClient::instance(), std::move(form), _refresh),
                std::move(finish));
}

// Serves both cases: nullopt opens the dialog for a new user, and a record opens it for that user.
// The open dialog is returned to the caller.
UserDialog* openAddUserDialog(QWidget* context, std::function<void()> refresh,
                              std::optional<brannoc::UserRead> record)
{
    auto* dialog = new UserDialog(context, std::move(refresh), std::move(record));
    dialog->open();
    return dialog;
}

}  // namespace sorvan::app
