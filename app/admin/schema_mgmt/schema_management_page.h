#pragma once

#include "app/admin/management_page.h"
#include "app/admin/schema_mgmt/schema_dialog.h"
#include "service_client/model/models.h"

namespace sorvan::app {

// The service's schemas ("/schemaManagement"). Reads its list when it is shown, after a dialog's
// submit and when the theme changes; a list answered with another status than 200 shows no rows.
class SchemaManagementPage : public ManagementPage
{
    Q_OBJECT
public:
    explicit SchemaManagementPage(const PageContext& context, QWidget* parent = nullptr);

    const std::vector<brannoc::SchemaReadWithScopes>& schemas() const { return _schemas; }
    // The dialog opened last, while it is open.
    SchemaDialog* dialog() const { return _dialog; }

protected:
    QCoro::Task<Fetched> fetchRecords() override;
    void openDialog(std::optional<size_t> row) override;

private:
    std::vector<brannoc::SchemaReadWithScopes> _schemas;
    QPointer<SchemaDialog> _dialog;
};

}  // namespace sorvan::app
