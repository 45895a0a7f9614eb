#pragma once

#include "app/admin/admin_dialog.h"
#include "app/core/admin/attribute_schema.h"
#include "service_client/model/models.h"

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace sorvan::app {

class SchemaSubmission;

// Creates a schema on the service or edits one: the record's name and description, and its
// attribute schema, edited in place by the attribute forms.
class SchemaDialog : public AdminDialog
{
    Q_OBJECT
public:
    SchemaDialog(QWidget* parent, std::function<void()> refresh,
                 std::optional<brannoc::SchemaReadWithScopes> record);
    ~SchemaDialog() override;

    bool isNewSchema() const;
    // The edited attribute schema; none when the stored one cannot be read.
    const std::optional<Schema>& schema() const { return _schema; }
    // Why the stored attribute schema cannot be read ("" when it can).
    const QString& readError() const { return _readError; }
    QLineEdit* nameField() const { return _nameField; }
    QLineEdit* descriptionField() const { return _descriptionField; }

protected:
    void submit() override;

private:
    void rebuild();
    QWidget* buildSchemaForm();
    QWidget* buildAttributeForm(size_t index);
    QWidget* buildCheckBox(const QString& text, bool Attribute::*flag, size_t index);
    QWidget* buildAttributeValues(size_t index);
    QWidget* buildRegexValidation(size_t index);
    Attribute& attribute(size_t index) { return (*_schema->attributes)[index]; }

    std::function<void()> _refresh;
    std::shared_ptr<SchemaSubmission> _submission;
    std::optional<Schema> _schema;
    QString _readError;
    QString _name;
    QString _description;
    QLineEdit* _nameField = nullptr;
    QLineEdit* _descriptionField = nullptr;
    QWidget* _focusRequest = nullptr;
};

// Shows the schema dialog over `context` for a new schema (no record) or the given one.
SchemaDialog* openSchemaDialog(QWidget* context, std::function<void()> refresh,
                               std::optional<brannoc::SchemaReadWithScopes> record);

}  // namespace sorvan::app
