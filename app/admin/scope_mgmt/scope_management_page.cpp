#include "app/admin/scope_mgmt/scope_management_page.h"

#include "app/core/api_client/api_client.h"

namespace sorvan::app {

ScopeManagementPage::ScopeManagementPage(const PageContext& context, QWidget* parent)
    : ManagementPage(context, QStringLiteral("Scope Management"), QStringLiteral("Add new scope"),
                     scopeColumns(), true, parent)
{
    setObjectName(QStringLiteral("scopeManagementPage"));
    startFetch();
}

QCoro::Task<ManagementPage::Fetched> ScopeManagementPage::fetchRecords()
{
    // Every page: one request alone would stop at the service's default page size.
    co_return fetchedFrom(co_await ApiClient::instance().getScopes(), &scopeCells, &_scopes);
}

void ScopeManagementPage::openDialog(std::optional<size_t> row)
{
    _dialog = openAddScopeDialog(this, refreshOperation(), recordAt(_scopes, row));
}

}  // namespace sorvan::app
