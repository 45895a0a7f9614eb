#pragma once

#include "app/admin/admin_dialog.h"
#include "service_client/model/models.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QStackedWidget;

namespace sorvan::app {

class SchemaDropDownWidget;
class ScopeSubmission;
class ToggleSwitch;
class UserSelectionSearchBar;

// Creates a scope on the service or edits one: name, description, archived flag, its schema and
// its members. An existing scope is read anew when the dialog opens; what Submit sends for it is
// the difference to what was read.
class ScopeDialog : public AdminDialog
{
    Q_OBJECT
public:
    enum class LoadState { loading, failed, loaded };

    ScopeDialog(QWidget* parent, std::function<void()> refresh,
                std::optional<brannoc::ScopeReadWithUsers> record);
    ~ScopeDialog() override;

    bool isNewScope() const;
    LoadState loadState() const { return _loadState; }
    // The scope and the schema list are both read (or failed to be).
    bool isLoadFinished() const { return _loadState != LoadState::loading && _schemas.has_value(); }
    // The edited member list.
    const std::vector<brannoc::UserRead>& members() const { return _members; }
    bool archived() const { return _archived; }

    QLineEdit* nameField() const { return _nameField; }
    QLineEdit* descriptionField() const { return _descriptionField; }
    ToggleSwitch* archivedSwitch() const { return _archivedSwitch; }
    // Present once the schema list (and the scope) are read.
    SchemaDropDownWidget* schemaMenu() const { return _schemaMenu; }
    UserSelectionSearchBar* picker() const { return _picker; }

signals:
    // The scope and the schema list are read (or failed to be).
    void loadFinished();

protected:
    void submit() override;

private:
    static QCoro::Task<void> getScope(QPointer<ScopeDialog> dialog, std::string uuid);
    static QCoro::Task<void> getSchemas(QPointer<ScopeDialog> dialog);
    void onScopeLoaded(std::optional<brannoc::ScopeReadWithUsers> scope, std::exception_ptr error);
    void onSchemasLoaded(std::vector<brannoc::SchemaReadWithScopes> schemas);
    void showContent();
    QWidget* _scopeForm();
    void buildSchemaMenuWhenReady();

    std::optional<brannoc::ScopeReadWithUsers> _record;
    std::function<void()> _refresh;
    std::shared_ptr<ScopeSubmission> _submission;
    QString _name;
    QString _description;
    bool _archived = false;
    std::vector<brannoc::UserRead> _members;
    std::optional<std::string> _loadedSchemaUuid;
    LoadState _loadState = LoadState::loading;
    QString _loadError;
    std::optional<std::vector<brannoc::SchemaReadWithScopes>> _schemas;

    QLineEdit* _nameField = nullptr;
    QLineEdit* _descriptionField = nullptr;
    ToggleSwitch* _archivedSwitch = nullptr;
    QStackedWidget* _schemaSlot = nullptr;
    SchemaDropDownWidget* _schemaMenu = nullptr;
    UserSelectionSearchBar* _picker = nullptr;
};

// Shows the scope dialog over `context` for a new scope (no record) or the given one, after two
// console trace lines with the scope's schema name and the record.
ScopeDialog* openAddScopeDialog(QWidget* context, std::function<void()> refresh,
                                std::optional<brannoc::ScopeReadWithUsers> record);

}  // namespace sorvan::app
