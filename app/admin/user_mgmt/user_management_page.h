#pragma once

#include "app/admin/management_page.h"
#include "app/admin/user_mgmt/user_dialog.h"
#include "service_client/model/models.h"

namespace sorvan::app {

// The service's users ("/userManagement"). Reads its list when it is created and again after a
// dialog's submit; a rebuild (a theme change) reads nothing.
class UserManagementPage : public ManagementPage
{
    Q_OBJECT
public:
    explicit UserManagementPage(const PageContext& context, QWidget* parent = nullptr);

    const std::vector<brannoc::UserRead>& users() const { return _users; }
    UserDialog* dialog() const { return _dialog; }

protected:
    QCoro::Task<Fetched> fetchRecords() override;
    void openDialog(std::optional<size_t> row) override;

private:
    std::vector<brannoc::UserRead> _users;
    QPointer<UserDialog> _dialog;
};

}  // namespace sorvan::app
