#pragma once

#include "app/shell/router.h"
#include "service_client/model/models.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace sorvan::app {

class PasswordVisibility;
class WindowTopBar;

// The logged-in user's own account ("/UserAccount"): names, type and scopes as read at the login,
// and the e-mail and password, which every user may change. Each build (on display, after an
// update, on a theme change) asks the service for the current user and shows a spinner until it
// answers; what is shown stays the record taken when the page was made.
class UserAccountPage : public QWidget
{
    Q_OBJECT
public:
    explicit UserAccountPage(const PageContext& context, QWidget* parent = nullptr);

    WindowTopBar* topBar() const { return _topBar; }
    bool isLoading() const;
    bool hasUser() const { return static_cast<bool>(_user); }
    QLineEdit* emailField() const { return _email; }
    QLineEdit* passwordField() const { return _password; }
    PasswordVisibility* passwordVisibility() const { return _visibility; }
    QPushButton* updateButton() const { return _update; }
    QWidget* content() const { return _content; }
    QLabel* messageLabel() const { return _message; }
    // Current-user requests this page started.
    int userMeRequests() const { return _userMeRequests; }

signals:
    // The spinner of a build is gone.
    void built();
    // An update ended; its outcome was shown in a snack bar.
    void updateFinished(bool succeeded);

private:
    void build();
    void _onSubmitClicked();
    QWidget* buildContent();
    QWidget* _buildPasswordField();

    PageContext _context;
    std::optional<brannoc::UserReadWithScopes> _user;
    WindowTopBar* _topBar = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _spinnerBox = nullptr;
    QWidget* _content = nullptr;
    QLabel* _message = nullptr;
    QLineEdit* _email = nullptr;
    QLineEdit* _password = nullptr;
    PasswordVisibility* _visibility = nullptr;
    QPushButton* _update = nullptr;
    uint64_t _generation = 0;
    int _userMeRequests = 0;
};

}  // namespace sorvan::app
