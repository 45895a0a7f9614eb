/*
 * Builds the dialog that creates a scope or edits an existing one, from its name, description,
 * archived flag, schema and members. The constructor fills the fields from the record and picks a
 * new-scope or existing-scope ScopeSubmission. It then starts a schema-list read, and for an
 * existing record also a scope read. Both coroutines hold a QPointer and call back only while the
 * dialog still exists. The callbacks update the load state, members and schema list, and
 * showContent rebuilds the body as spinner, error or form. loadFinished fires once both reads are
 * done, and submit packs the edited values into a ScopeForm for the submission.
 */
#include "app/admin/scope_mgmt/scope_dialog.h"

#include "app/admin/form_widgets.h"
#include "app/admin/scope_mgmt/schema_drop_down_widget.h"
#include "app/admin/scope_mgmt/user_selection_search_bar.h"
#include "app/core/admin/admin_trace.h"
#include "app/core/admin/scope_submission.h"
#include "app/core/api_client/api_client.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/error_text.h"
#include "app/shell/empty_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

// Given to AdminDialog as the content width.
constexpr int kContentWidth = 500;
constexpr int kPickerSize = 500;

// Example: a record named "alpha" gives "Edit Scope: alpha", and no name gives "Add New Scope".
QString titleFor(const std::optional<std::string>& name)
{
    return name ? QStringLiteral("Edit Scope: ") + QString::fromStdString(*name)
                : QStringLiteral("Add New Scope");
}

// Wraps `content` in a widget whose vertical layout centres it; the loading spinner is shown this
// way.
QWidget* centred(QWidget* content)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return box;
}

}  // namespace

ScopeDialog::ScopeDialog(QWidget* parent, std::function<void()> refresh,
                         std::optional<brannoc::ScopeReadWithUsers> record)
    : AdminDialog(parent,
                  titleFor(record ? std::optional<std::string>(record->name()) : std::nullopt),
                  kContentWidth),
      _record(std::move(record)),
      _refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("scopeDialog"));
    // For an edit, the text fields and switch start from the record handed in by the caller.
    // Members and schema are filled only later, by getScope.
    if (_record) {
        _submission = ScopeSubmission::forScope(_record->uuid());
        _name = QString::fromStdString(_record->name());
        _description = QString::fromStdString(_record->description());
        _archived = _record->archived();
    } else {
        // A new scope has nothing to read, so it counts as loaded at once and the form shows
        // immediately. isLoadFinished still waits for the schema list.
        _submission = ScopeSubmission::forNewScope();
        _loadState = LoadState::loaded;
    }
    // Runs before the reads start, so the spinner (edit) or the form (new) is visible at once.
    showContent();
    if (_record) {
        // The QPointer turns null if the dialog is destroyed before the answer arrives; the
        // coroutine checks it before calling back.
        startDetached(getScope(QPointer<ScopeDialog>(this), _record->uuid()));
    }
    startDetached(getSchemas(QPointer<ScopeDialog>(this)));
}

ScopeDialog::~ScopeDialog() = default;

bool ScopeDialog::isNewScope() const
{
    return _submission->isNew();
}

// The uuid is taken by value so the coroutine does not depend on the dialog's record. Any
// exception is caught and handed to onScopeLoaded rather than thrown.
QCoro::Task<void> ScopeDialog::getScope(QPointer<ScopeDialog> dialog, std::string uuid)
{
    std::optional<brannoc::ScopeReadWithUsers> scope;
    std::exception_ptr error;
    try {
        auto answer = co_await ApiClient::instance().getScopeApi().getScopeApiV2ScopeGet(uuid);
        scope = answer.data;
    } catch (...) {
        error = std::current_exception();
    }
    // A dialog closed in the meantime gets nothing; the answer is dropped.
    if (dialog) {
        dialog->onScopeLoaded(std::move(scope), error);
    }
}

// A null answer leaves the list empty. onSchemasLoaded still runs, so the schema list becomes set
// and isLoadFinished can turn true.
QCoro::Task<void> ScopeDialog::getSchemas(QPointer<ScopeDialog> dialog)
{
    std::vector<brannoc::SchemaReadWithScopes> schemas;
    try {
        auto answer = co_await ApiClient::instance().getSchemas();
        if (answer) {
            schemas = std::move(*answer);
        }
    } catch (const std::exception& e) {
        // The menu then offers "None" only and leaves the scope's schema as it is.
        qCDebug(adminTrace) << "schema list failed:" << e.what();
    }
    if (dialog) {
        dialog->onSchemasLoaded(std::move(schemas));
    }
}

// On error, the dialog switches to the failed state with a short message. On success, it copies
// the members and the schema uuid, and hands the submission the member names and schema uuid it
// read.
void ScopeDialog::onScopeLoaded(std::optional<brannoc::ScopeReadWithUsers> scope,
                                std::exception_ptr error)
{
    if (error) {
        _loadState = LoadState::failed;
        _loadError = QStringLiteral("Error: ") + shortErrorText(error, adminTrace);
    } else {
        // An empty answer counts as a scope without members and without schema.
        std::vector<std::string> names;
        if (scope) {
            _members = scope->users();
            if (scope->schema()) {
                _loadedSchemaUuid = scope->schema()->uuid();
            }
        }
        // Names are collected from _members after the assignment, so the submission's list matches
        // what the picker starts with.
        for (const auto& user : _members) {
            names.push_back(user.username());
        }
        _submission->setLoaded(std::move(names), _loadedSchemaUuid);
        _loadState = LoadState::loaded;
    }
    // Replaces the spinner with the form or the error label.
    showContent();
    // Whichever of the two callbacks arrives second emits loadFinished. For a new scope only
    // onSchemasLoaded emits it, since the state is already loaded.
    if (isLoadFinished()) {
        emit loadFinished();
    }
}

void ScopeDialog::onSchemasLoaded(std::vector<brannoc::SchemaReadWithScopes> schemas)
{
    _schemas = std::move(schemas);
    // Builds the menu now only if the form already exists; otherwise showContent builds it later.
    buildSchemaMenuWhenReady();
    if (isLoadFinished()) {
        emit loadFinished();
    }
}

void ScopeDialog::showContent()
{
    // Cleared first so no accessor returns a widget from the previous content. Only the loaded
    // branch sets them again. Clearing _schemaMenu also lets buildSchemaMenuWhenReady build a
    // fresh menu for the new form.
    _nameField = nullptr;
    _descriptionField = nullptr;
    _archivedSwitch = nullptr;
    _schemaSlot = nullptr;
    _schemaMenu = nullptr;
    _picker = nullptr;
    switch (_loadState) {
        case LoadState::loading:
            setContent(centred(new Spinner));
            break;
        case LoadState::failed: {
            auto* error = plainLabel(_loadError, 14);
            error->setObjectName(QStringLiteral("scopeLoadError"));
            error->setWordWrap(true);
            setContent(error);
            break;
        }
        case LoadState::loaded:
            // _scopeForm sets the widget pointers. The menu is then added at once if the schema
            // list was already read.
            setContent(_scopeForm());
            buildSchemaMenuWhenReady();
            break;
    }
}

// Each field starts from the stored value and writes every edit back through a textChanged or
// toggled lambda. The values therefore survive a rebuild, and submit reads the members and strings
// rather than the widgets.
QWidget* ScopeDialog::_scopeForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("scopeForm"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* name = new LabelledField(QStringLiteral("Scope name"), _name, form);
    _nameField = name->field();
    _nameField->setObjectName(QStringLiteral("scopeName"));
    connect(_nameField, &QLineEdit::textChanged, this, [this](const QString& t) { _name = t; });
    layout->addWidget(name);
    auto* description = new LabelledField(QStringLiteral("Description"), _description, form);
    _descriptionField = description->field();
    _descriptionField->setObjectName(QStringLiteral("scopeDescription"));
    connect(_descriptionField, &QLineEdit::textChanged, this,
            [this](const QString& t) { _description = t; });
    layout->addWidget(description);
    auto* archived = new SwitchRow(QStringLiteral("Archived"), _archived, 14, form);
    _archivedSwitch = archived->toggle();
    _archivedSwitch->setObjectName(QStringLiteral("archivedSwitch"));
    connect(_archivedSwitch, &ToggleSwitch::toggled, this, [this](bool on) { _archived = on; });
    layout->addWidget(archived);

    // Page 0 of the slot is a small spinner. buildSchemaMenuWhenReady later adds the menu as the
    // next page and makes it current.
    _schemaSlot = new QStackedWidget(form);
    auto* small = new Spinner;
    small->setFixedSize(24, 24);
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 8, 0, 8);
    spinnerLayout->addWidget(small);
    spinnerLayout->addStretch(1);
    _schemaSlot->addWidget(spinnerBox);
    layout->addWidget(_schemaSlot);
    layout->addSpacing(30);

    auto* heading = plainLabel(QStringLiteral("Users in this scope"), 20, form);
    layout->addWidget(heading);
    // The picker gets a pointer to _members and edits that vector in place, so submit sees every
    // change made in it.
    _picker = new UserSelectionSearchBar(&_members, form);
    _picker->setFixedSize(kPickerSize, kPickerSize);
    layout->addWidget(_picker);
    return form;
}

// Returns early while the list is unread, while no form exists (loading or failed state), or once
// a menu is built. For an edited scope the form exists only after onScopeLoaded succeeded, so
// _loadedSchemaUuid is already known when the menu is built.
void ScopeDialog::buildSchemaMenuWhenReady()
{
    if (!_schemas || !_schemaSlot || _schemaMenu) {
        return;
    }
    _schemaMenu = new SchemaDropDownWidget(_loadedSchemaUuid, *_schemas);
    _schemaSlot->addWidget(_schemaMenu);
    _schemaSlot->setCurrentWidget(_schemaMenu);
}

void ScopeDialog::submit()
{
    // A second Submit while one is still running is ignored.
    if (_submission->isRunning()) {
        return;
    }
    ScopeForm form;
    form.name = _name.toStdString();
    form.description = _description.toStdString();
    form.archived = _archived;
    form.members = _members;
    // Without the menu, because the schema list is not yet read, schemaKnown is false and no
    // schema is chosen.
    if (_schemaMenu) {
        form.schema = _schemaMenu->selected();
        form.schemaKnown = _schemaMenu->isKnown();
    } else {
        form.schemaKnown = false;
    }
    // Captured before the submit starts. finish compares it with the submission's state afterwards
    // to detect a successful create.
    const bool wasNew = _submission->isNew();
    auto finish = [this, wasNew](const SubmitOutcome& outcome) {
        // A created scope stays in the dialog as the record it now edits.
        if (wasNew && !_submission->isNew()) {
            // The new title uses the name as it is at the time the submit finishes.
            setTitle(titleFor(_name.toStdString()));
        }
        // The failure detail is built only when the outcome carries an error.
        finishSubmit(outcome, outcome.error ? failureDetail(outcome.error) : QString());
    };
    // _refresh is handed to the submission along with the form.
    awaitSubmit(_submission->submit(ApiClient::instance(), std::move(form), _refresh),
                std::move(finish));
}

// Writes the two trace lines, creates the dialog with `context` as parent and opens it. The
// pointer is returned so the caller can keep it; the management page stores it in a QPointer.
ScopeDialog* openAddScopeDialog(QWidget* context, std::function<void()> refresh,
                                std::optional<brannoc::ScopeReadWithUsers> record)
{
    // Guards the schema() dereference in the first trace line: without a record or a schema it
    // prints "null".
    const bool hasSchema = record && record->schema();
    consoleTrace(
        QStringLiteral("scopeDetails: ") +
        (hasSchema ? QString::fromStdString(record->schema()->name()) : QStringLiteral("null")));
    consoleTrace(QStringLiteral("scopeDetails: ") +
                 (record ? QString::fromStdString(record->toString()) : QStringLiteral("null")));
    auto* dialog = new ScopeDialog(context, std::move(refresh), std::move(record));
    dialog->open();
    return dialog;
}

}  // namespace sorvan::app
