#include "app/admin/user_mgmt/user_management_page.h"

#include "app/core/api_client/api_client.h"

namespace sorvan::app {

UserManagementPage::UserManagementPage(const PageContext& context, QWidget* parent)
    : ManagementPage(context, QStringLiteral("User Management"), QStringLiteral("New user"),
                     userColumns(), false, parent)
{
    setObjectName(QStringLiteral("userManagementPage"));
    startFetch();
}

QCoro::Task<ManagementPage::Fetched> UserManagementPage::fetchRecords()
{
    std::vector<brannoc::UserRead> users = co_await ApiClient::instance().getUsers();
    Fetched fetched;
    for (const auto& user : users) {
        fetched.cells.push_back(userCells(user));
    }
    fetched.adopt = [this, users] { _users = users; };
    co_return fetched;
}

void UserManagementPage::openDialog(std::optional<size_t> row)
{
    std::optional<brannoc::UserRead> record;
    if (row && *row < _users.size()) {
        record = _users[*row];
    }
    _dialog = openAddUserDialog(this, refreshOperation(), std::move(record));
}

}  // namespace sorvan::app
