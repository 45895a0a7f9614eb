/*
 * Maps each route name to a factory that builds a fresh page with the given PageContext on every
 * call; the router decides when the factory is called.
 */
#include "app/routes.h"

#include "app/admin/schema_mgmt/schema_management_page.h"
#include "app/admin/scope_mgmt/scope_management_page.h"
#include "app/admin/user_me/user_account_page.h"
#include "app/admin/user_mgmt/user_management_page.h"

#include "app/shell/empty_page.h"
#include "app/shell/login/login_page.h"
#include "app/shell/router.h"

namespace sorvan::app {

namespace {

// The captured pointers refer to string literals with static storage, so they outlive the factory.
// The object name is read as Latin-1 and the title as UTF-8.
Router::PageFactory emptyPage(const char* objectName, const char* title)
{
    return [objectName, title](const PageContext& context) -> QWidget* {
        auto* page = new EmptyPage(context, QString::fromUtf8(title));
        page->setObjectName(QString::fromLatin1(objectName));
        return page;
    };
}

}  // namespace

void registerRoutes(Router& router)
{
    // Route strings must match exactly, case included: the caption bar navigates to
    // "/UserAccount", and the root's first page uses "/login" and "/browser".
    router.setRoute(QStringLiteral("/login"), [](const PageContext& context) -> QWidget* {
        return new LoginPage(context, QStringLiteral("Login Page"));
    });
    // The browser page has its caption bar only, until its content is built.
    router.setRoute(QStringLiteral("/browser"), emptyPage("browserApp", "Data Velquin"));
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
