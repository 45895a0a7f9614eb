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
    std::vector<brannoc::ScopeReadWithUsers> scopes = co_await ApiClient::instance().getScopes();
    Fetched fetched;
    for (const auto& scope : scopes) {
        fetched.cells.push_back(scopeCells(scope));
    }
    fetched.adopt = [this, scopes] { _scopes = scopes; };
    co_return fetched;
}

void ScopeManagementPage::openDialog(std::optional<size_t> row)
{
    std::optional<brannoc::ScopeReadWithUsers> record;
    if (row && *row < _scopes.size()) {
        record = _scopes[*row];
    }
    _dialog = openAddScopeDialog(this, refreshOperation(), std::move(record));
}

}  // namespace sorvan::app
