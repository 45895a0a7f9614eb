#pragma once

#include "app/shell/router.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

namespace sorvan::app {

class ThemeNotifier;

// The root of the interface: decides the first page from the stored login, restores the last
// search selection and keeps it stored, holds the named routes and applies the theme.
class MainApp : public QWidget
{
    Q_OBJECT
public:
    enum class LoginCheck { running, failed, loggedIn, loggedOut };
    static constexpr int kThemeAnimationMs = 200;

    explicit MainApp(ThemeNotifier& theme, QWidget* parent = nullptr);
    ~MainApp() override;

    Router* router() const { return _router; }
    ThemeNotifier& theme() const { return _theme; }
    LoginCheck loginCheck() const { return _loginCheck; }

    // The live root, which the service connection's navigator drives; nullptr when none.
    static MainApp* current();

signals:
    void loginCheckFinished(MainApp::LoginCheck result);

private:
    friend struct MainAppAccess;
    void onLoginChecked(std::optional<bool> loggedIn, std::exception_ptr error);
    void showFirstPage();
    void traceLoginState() const;
    void fadeOutPicture();
    // What the root shows now.
    QPixmap shownPicture();

    ThemeNotifier& _theme;
    Router* _router;
    LoginCheck _loginCheck = LoginCheck::running;
    QMetaObject::Connection _selectionListener;
};

}  // namespace sorvan::app
