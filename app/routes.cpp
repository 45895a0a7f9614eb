#include "app/routes.h"

#include "app/admin/schema_mgmt/schema_management_page.h"
#include "app/admin/scope_mgmt/scope_management_page.h"
#include "app/admin/user_me/user_account_page.h"
#include "app/admin/user_mgmt/user_management_page.h"
#include "app/browser/browser_combo/browser_app.h"
#include "app/shell/login/login_page.h"
#include "app/shell/router.h"

namespace sorvan::app {

void registerRoutes(Router& router)
{
    router.setRoute(QStringLiteral("/login"), [](const PageContext& context) -> QWidget* {
        return new LoginPage(context, QStringLiteral("Login Page"));
    });
    router.setRoute(QStringLiteral("/browser"),
                    [](const PageContext& context) -> QWidget* { return new BrowserApp(context); });
    router.setRoute(QStringLiteral("/userManagement"), [](const PageContext& context) -> QWidget* {
        return new UserManagementPage(context);
    });
    router.setRoute(QStringLiteral("/scopeManagement"), [](const PageContext& context) -> QWidget* {
        return new ScopeManagementPage(context);
    });
    router.setRoute(
        QStringLiteral("/schemaManagement"),
        [](const PageContext& context) -> QWidget* { return new SchemaManagementPage(context); });
    router.setRoute(QStringLiteral("/UserAccount"), [](const PageContext& context) -> QWidget* {
        return new UserAccountPage(context);
    });
}

}  // namespace sorvan::app
