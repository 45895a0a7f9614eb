#pragma once

#include "app/shell/router.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QAction;

namespace sorvan::app {

class WindowTopBar;

// The page shown without a valid stored login and after every log-out: user name, password,
// "Remember me", "Sign In". A successful login pushes the dataset browser on top of it.
class LoginPage : public QWidget
{
    Q_OBJECT
public:
    LoginPage(const PageContext& context, QString title, QWidget* parent = nullptr);

    const QString& title() const { return _title; }

    QLineEdit* usernameField() const { return _username; }
    QLineEdit* passwordField() const { return _password; }
    QLabel* usernameError() const { return _usernameError; }
    QLabel* passwordError() const { return _passwordError; }
    QCheckBox* rememberMeBox() const { return _rememberMe; }
    QPushButton* signInButton() const { return _signIn; }
    QAction* passwordVisibilityAction() const { return _visibility; }
    WindowTopBar* topBar() const { return _topBar; }

    // Validates the form and, when both fields hold text, starts a login.
    void submit();
    // The number of logins this page started.
    int submissions() const { return _submissions; }

signals:
    // A login this page started has ended, with its result.
    void loginFinished(bool success);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool validate();
    void setPasswordHidden(bool hidden);

    PageContext _context;
    QString _title;
    WindowTopBar* _topBar = nullptr;
    QLineEdit* _username = nullptr;
    QLineEdit* _password = nullptr;
    QLabel* _usernameError = nullptr;
    QLabel* _passwordError = nullptr;
    QCheckBox* _rememberMe = nullptr;
    QPushButton* _signIn = nullptr;
    QAction* _visibility = nullptr;
    bool _passwordHidden = true;
    int _submissions = 0;
};

}  // namespace sorvan::app
