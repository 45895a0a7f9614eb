#include "app/routes.h"

#include "app/browser/browser_combo/browser_app.h"
#include "app/shell/empty_page.h"
#include "app/shell/login/login_page.h"
#include "app/shell/router.h"

namespace sorvan::app {

namespace {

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
    router.setRoute(QStringLiteral("/login"), [](const PageContext& context) -> QWidget* {
        return new LoginPage(context, QStringLiteral("Login Page"));
    });
    router.setRoute(QStringLiteral("/browser"),
                    [](const PageContext& context) -> QWidget* { return new BrowserApp(context); });
    // The pages below have their caption bar only, until their content is built.
    router.setRoute(QStringLiteral("/userManagement"),
                    emptyPage("userManagementPage", "User Management"));
    router.setRoute(QStringLiteral("/scopeManagement"),
                    emptyPage("scopeManagementPage", "Scope Management"));
    router.setRoute(QStringLiteral("/schemaManagement"),
                    emptyPage("schemaManagementPage", "Schema management"));
    router.setRoute(QStringLiteral("/UserAccount"), emptyPage("userAccountPage", "My Account"));
}

}  // namespace sorvan::app
