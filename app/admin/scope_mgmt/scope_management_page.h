#pragma once

#include "app/admin/management_page.h"
#include "app/admin/scope_mgmt/scope_dialog.h"
#include "service_client/model/models.h"

namespace sorvan::app {

// The service's scopes ("/scopeManagement"), every page of them. Reads its list when it is shown,
// after a dialog's submit and when the theme changes.
class ScopeManagementPage : public ManagementPage
{
    Q_OBJECT
public:
    explicit ScopeManagementPage(const PageContext& context, QWidget* parent = nullptr);

    const std::vector<brannoc::ScopeReadWithUsers>& scopes() const { return _scopes; }
    ScopeDialog* dialog() const { return _dialog; }

protected:
    QCoro::Task<Fetched> fetchRecords() override;
    void openDialog(std::optional<size_t> row) override;

private:
    std::vector<brannoc::ScopeReadWithUsers> _scopes;
    QPointer<ScopeDialog> _dialog;
};

}  // namespace sorvan::app
