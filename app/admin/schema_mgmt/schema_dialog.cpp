/*
 * Builds and runs the schema editor dialog. The constructor copies the record's name and
 * description into plain fields and parses its stored attribute schema. Every structural edit
 * (adding or deleting an attribute, switching a checkbox, pressing Enter in a default value)
 * changes _schema and then calls rebuild, which throws away the whole form and builds it again
 * from that state. Text fields write each keystroke straight back into _name, _description or the
 * attribute they show, so nothing typed is lost across rebuilds. Saving goes through a
 * SchemaSubmission made either for a new schema or for the record's uuid.
 */
#include "app/admin/schema_mgmt/schema_dialog.h"

#include "app/admin/form_widgets.h"
#include "app/core/admin/schema_submission.h"
#include "app/core/api_client/api_client.h"
#include "app/core/async_utils.h"
#include "app/shell/icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

constexpr int kContentWidth = 500;
constexpr int kAttributeIndent = 30;
constexpr int kValueIndent = 35;
constexpr int kValueMaxWidth = 300;
// Message handed to finishSubmit when a submit of this dialog fails.
const QString kFailure = QStringLiteral("error in input data");

// Example: a record named "Orders" gives "Edit Schema: Orders"; no record gives the add title.
QString titleFor(const std::optional<brannoc::SchemaReadWithScopes>& record)
{
    return record ? QStringLiteral("Edit Schema: ") + QString::fromStdString(record->name())
                  : QStringLiteral("Add New Schema");
}

}  // namespace

SchemaDialog::SchemaDialog(QWidget* parent, std::function<void()> refresh,
                           std::optional<brannoc::SchemaReadWithScopes> record)
    : AdminDialog(parent, titleFor(record), kContentWidth), _refresh(std::move(refresh))
{
    setObjectName(QStringLiteral("schemaDialog"));
    if (record) {
        _submission = SchemaSubmission::forSchema(record->uuid());
        _name = QString::fromStdString(record->name());
        _description = QString::fromStdString(record->description().value_or(std::string()));
        // A stored schema that fails to parse leaves _schema empty and keeps the exception text.
        // The form then shows that error instead of attribute forms, while the name and
        // description stay editable.
        try {
            _schema = schemaFromJson(record->schema());
        } catch (const std::exception& e) {
            _readError = QString::fromUtf8(e.what());
        }
    } else {
        _submission = SchemaSubmission::forNewSchema();
        _schema = Schema{};
    }
    rebuild();
}

SchemaDialog::~SchemaDialog() = default;

bool SchemaDialog::isNewSchema() const
{
    return _submission->isNew();
}

void SchemaDialog::rebuild()
{
    // Cleared first so that only a field built in this pass can take focus; otherwise a pointer
    // into the discarded form could be focused.
    _focusRequest = nullptr;
    setContent(buildSchemaForm());
    if (_focusRequest) {
        _focusRequest->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* SchemaDialog::buildSchemaForm()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("schemaForm"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _nameField = new HintLineEdit(QStringLiteral("Schema name"), 22, HintLineEdit::Frame::none);
    _nameField->setObjectName(QStringLiteral("schemaName"));
    _nameField->setText(_name);
    // Each keystroke is copied into _name, so a rebuild caused by an attribute edit refills the
    // field with what was typed.
    connect(_nameField, &QLineEdit::textChanged, this, [this](const QString& t) { _name = t; });
    layout->addWidget(_nameField);
    layout->addSpacing(10);
    _descriptionField =
        new HintLineEdit(QStringLiteral("Schema description"), 18, HintLineEdit::Frame::none);
    _descriptionField->setObjectName(QStringLiteral("schemaDescription"));
    _descriptionField->setText(_description);
    connect(_descriptionField, &QLineEdit::textChanged, this,
            [this](const QString& t) { _description = t; });
    layout->addWidget(_descriptionField);
    layout->addSpacing(10);

    // With an unreadable schema the form ends after the error text: it shows no attribute forms
    // and no add button, so nothing can reach the empty _schema.
    if (!_schema) {
        auto* error = plainLabel(QStringLiteral("Error: ") + _readError, 14, form);
        error->setObjectName(QStringLiteral("schemaReadError"));
        error->setWordWrap(true);
        layout->addWidget(error);
        layout->addStretch(1);
        return form;
    }
    // Shown once, the attribute list is always written as an array.
    if (!_schema->attributes) {
        _schema->attributes = std::vector<Attribute>{};
    }
    for (size_t i = 0; i < _schema->attributes->size(); ++i) {
        layout->addWidget(indented(buildAttributeForm(i), kAttributeIndent, kAttributeIndent));
    }
    layout->addSpacing(10);
    auto* add = tonalAddButton(QStringLiteral(" New Attribute"), form);
    add->setObjectName(QStringLiteral("newAttribute"));
    // The new attribute is appended and the whole form rebuilt, which gives it a form at index
    // size()-1.
    connect(add, &QPushButton::clicked, this, [this] {
        _schema->attributes->push_back(newAttribute());
        rebuild();
    });
    layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return form;
}

QWidget* SchemaDialog::buildAttributeForm(size_t index)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("attributeForm"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 7, 0, 0);
    layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    auto* name =
        new HintLineEdit(QStringLiteral("Attribute Name"), 17, HintLineEdit::Frame::none, box);
    name->setObjectName(QStringLiteral("attributeName"));
    name->setText(QString::fromStdString(attribute(index).name));
    connect(name, &QLineEdit::textChanged, this,
            [this, index](const QString& t) { attribute(index).name = t.toStdString(); });
    row->addWidget(name, 1);
    auto* remove = new IconButton(IconKind::deleteOutline, QStringLiteral("Delete attribute"), box);
    remove->setObjectName(QStringLiteral("deleteAttribute"));
    remove->setIconSize(20);
    // Example: deleting index 1 of three attributes erases it, and the rebuild gives the former
    // third attribute index 1.
    connect(remove, &QToolButton::clicked, this, [this, index] {
        auto& list = *_schema->attributes;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        rebuild();
    });
    row->addWidget(remove);
    layout->addLayout(row);
    layout->addWidget(divider(box));

    layout->addWidget(buildCheckBox(QStringLiteral("Is required"), &Attribute::isRequired, index),
                      0, Qt::AlignLeft);
    layout->addWidget(
        buildCheckBox(QStringLiteral("Is searchable"), &Attribute::isSearchable, index), 0,
        Qt::AlignLeft);
    layout->addWidget(
        buildCheckBox(QStringLiteral("Default values only"), &Attribute::hasDefaultValues, index),
        0, Qt::AlignLeft);
    // The default-values editor shows only while the flag is on; the rebuild after the checkbox
    // click adds or removes it.
    if (attribute(index).hasDefaultValues) {
        layout->addWidget(buildAttributeValues(index));
    }
    layout->addWidget(
        buildCheckBox(QStringLiteral("Regex validation"), &Attribute::hasRegexValidation, index), 0,
        Qt::AlignLeft);
    if (attribute(index).hasRegexValidation) {
        layout->addWidget(buildRegexValidation(index));
    }
    return box;
}

QWidget* SchemaDialog::buildCheckBox(const QString& text, bool Attribute::*flag, size_t index)
{
    auto* box = new QCheckBox(text);
    // flag points to one bool member of Attribute, so this one builder serves all four checkboxes.
    box->setChecked(attribute(index).*flag);
    // The flag's fields come and go with it; values of a flag switched off are kept and sent.
    connect(box, &QCheckBox::clicked, this, [this, flag, index](bool checked) {
        attribute(index).*flag = checked;
        rebuild();
    });
    box->setMinimumHeight(28);
    return box;
}

QWidget* SchemaDialog::buildAttributeValues(size_t index)
{
    // The dereference just below needs defaultValues to hold a list once this call returns.
    normalizeDefaultValues(attribute(index));
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("defaultValues"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(kValueIndent, 0, 0, 4);
    layout->setSpacing(2);
    const auto& values = *attribute(index).defaultValues;
    for (size_t v = 0; v < values.size(); ++v) {
        auto* field = new HintLineEdit(QStringLiteral("Default value"), 14,
                                       HintLineEdit::Frame::underline, box);
        field->setObjectName(QStringLiteral("defaultValue"));
        field->setMaximumWidth(kValueMaxWidth);
        field->setText(QString::fromStdString(values[v]));
        // Edits write straight into slot v of the list; v holds until the next rebuild.
        connect(field, &QLineEdit::textChanged, this, [this, index, v](const QString& t) {
            (*attribute(index).defaultValues)[v] = t.toStdString();
        });
        // Enter inserts an empty value after this one, and the rebuild then focuses it through
        // _focusRequest.
        connect(field, &QLineEdit::returnPressed, this, [this, index, v] {
            insertEmptyValueAfter(attribute(index), v);
            rebuild();
        });
        // An empty value asks for focus. With several empty values the last one built wins, and
        // any rebuild, even one from a checkbox, moves focus there.
        if (values[v].empty()) {
            _focusRequest = field;
        }
        layout->addWidget(field);
    }
    return box;
}

QWidget* SchemaDialog::buildRegexValidation(size_t index)
{
    auto* field =
        new HintLineEdit(QStringLiteral("Regex pattern"), 14, HintLineEdit::Frame::underline);
    field->setObjectName(QStringLiteral("regexPattern"));
    field->setText(
        QString::fromStdString(attribute(index).regexValidation.value_or(std::string())));
    // Once edited, the pattern holds a string, even an empty one, rather than no value.
    connect(field, &QLineEdit::textChanged, this, [this, index](const QString& t) {
        attribute(index).regexValidation = t.toStdString();
    });
    auto* box = indented(field, kValueIndent);
    box->setContentsMargins(0, 0, 0, 4);
    return box;
}

void SchemaDialog::submit()
{
    // A second submit while one is still running is ignored.
    if (_submission->isRunning()) {
        return;
    }
    // An unreadable schema is passed on as no schema.
    std::optional<brannoc::JsonValue> schema;
    if (_schema) {
        schema = schemaToJson(*_schema);
    }
    auto finish = [this](const SubmitOutcome& outcome) { finishSubmit(outcome, kFailure); };
    // finishSubmit gets the outcome once awaitSubmit sees the submission end.
    awaitSubmit(_submission->submit(ApiClient::instance(), _name.toStdString(),
                                    _description.toStdString(), std::move(schema), _refresh),
                std::move(finish));
}

SchemaDialog* openSchemaDialog(QWidget* context, std::function<void()> refresh,
                               std::optional<brannoc::SchemaReadWithScopes> record)
{
    auto* dialog = new SchemaDialog(context, std::move(refresh), std::move(record));
    dialog->open();
    return dialog;
}

}  // namespace sorvan::app
