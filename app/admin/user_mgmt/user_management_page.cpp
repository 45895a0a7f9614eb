/*
 * Lists the service's users on a ManagementPage. The constructor starts the first fetch;
 * fetchRecords reads the users and turns them into table cells through userCells; openDialog opens
 * the user dialog for a row, or for a new user when no row is given.
 */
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
    // The page may be gone when the answer comes; only `adopt` reaches it then.
    std::vector<brannoc::UserRead>* target = &_users;
    std::vector<brannoc::UserRead> records = co_await ApiClient::instance().getUsers();
    co_return fetchedFrom(std::move(records), &userCells, target);
}

void UserManagementPage::openDialog(std::optional<size_t> row)
{
    // _dialog is a QPointer, so it reads null once the dialog has been destroyed.
    _dialog = openAddUserDialog(this, refreshOperation(), recordAt(_users, row));
}

}  // namespace sorvan::app
