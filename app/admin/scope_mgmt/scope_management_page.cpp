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
    // The page may be gone when the answer comes; only `adopt` reaches it then.
    std::vector<brannoc::ScopeReadWithUsers>* target = &_scopes;
    // Every page: one request alone would stop at the service's default page size.
    std::vector<brannoc::ScopeReadWithUsers> records = co_await ApiClient::instance().getScopes();
    co_return fetchedFrom(std::move(records), &scopeCells, target);
}

void ScopeManagementPage::openDialog(std::optional<size_t> row)
{
    _dialog = openAddScopeDialog(this, refreshOperation(), recordAt(_scopes, row));
}

}  // namespace sorvan::app
