/*
 * Builds the sign-in form and runs the login. The form is a centred column with user name,
 * password with a show or hide toggle, remember me, and the Sign In button. submit checks that
 * both fields are filled and marks any empty one. It then starts runLogin detached. runLogin
 * awaits the API client's login, then either moves to the browser page or shows a failure snack
 * bar, and always reports the result through loginFinished while the page still exists.
 */
#include "app/shell/login/login_page.h"

#include "app/core/api_client/api_client.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/error_text.h"
#include "app/shell/icons.h"
#include "app/shell/snack_bar.h"
#include "app/shell/window_top_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

// Shared by both fields' error labels.
const QString kRequired = QStringLiteral("Required field");
const QString kAuthFailed = QStringLiteral("Authentication failed. Please check your credentials.");
constexpr int kColumnWidth = 400;
// Marks the snack bar that tells a failed login, so a later success takes down that one only.
constexpr const char* kLoginFailureProperty = "loginFailure";

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    return label;
}

QLabel* errorLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    // The role property lets style sheets pick these labels out from the field captions.
    label->setProperty("role", QStringLiteral("fieldError"));
    label->hide();
    return label;
}

void showFieldState(QLineEdit* field, QLabel* error, bool valid)
{
    error->setText(valid ? QString() : kRequired);
    error->setVisible(!valid);
    field->setProperty("invalid", !valid);
    // Unpolishing and repolishing makes the style re-evaluate selectors on the changed invalid
    // property; without it the field keeps its old look.
    field->style()->unpolish(field);
    field->style()->polish(field);
}

// Takes QPointers because the page or router may be destroyed while the login is awaited. The
// strings are taken by value, so the coroutine owns its own copies.
QCoro::Task<void> runLogin(QPointer<LoginPage> page, QPointer<Router> router, QString username,
                           QString password, bool remember)
{
    const ApiClient::LoginOutcome outcome =
        co_await ApiClient::instance().loginWithOutcome(username, password, remember);
    const bool ok = outcome.loggedIn;
    // The page counts as shown if it still exists and is the router's current page, or if there is
    // no router to ask.
    const bool shown = page && (!router || router->currentPage() == page);
    if (ok) {
        // An earlier attempt's failure no longer holds: it is not left over the next page.
        if (SnackBar* bar = SnackBar::current(page);
            bar && bar->property(kLoginFailureProperty).toBool()) {
            bar->dismiss();
        }
        // Only a page still on screen navigates, so a login that finishes after the user has left
        // does not pull them back to the browser.
        if (shown && router) {
            router->push(QStringLiteral("/browser"));
        }
    } else {
        consoleTrace(QStringLiteral("login error"));
        if (shown) {
            // Whatever the service answered is a refusal of the credentials; no answer is not.
            const QString unanswered = noAnswerText(outcome.failure);
            SnackBar* bar =
                SnackBar::showFailure(page, unanswered.isEmpty() ? kAuthFailed : unanswered);
            if (bar) {
                // Tags this bar so that a later successful login dismisses it and no other bar.
                bar->setProperty(kLoginFailureProperty, true);
            }
        }
    }
    // The signal is emitted on both success and failure, but only while the page exists.
    if (page) {
        emit page->loginFinished(ok);
    }
}

}  // namespace

LoginPage::LoginPage(const PageContext& context, QString title, QWidget* parent)
    : QWidget(parent), _context(context), _title(std::move(title))
{
    setObjectName(QStringLiteral("loginPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The plain caption bar has no title and no actions.
    _topBar = buildWindowTopBar(context);
    outer->addWidget(_topBar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A click beside the form leaves the focus in it.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Transparent viewport and body let the page's own background show through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->addStretch(1);
    auto* column = new QWidget(body);
    column->setMaximumWidth(kColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch 100 against 1 on each side gives the column nearly all the width up to its 400-pixel
    // maximum; beyond that, the two side stretches share what is left equally and keep it centred.
    bodyLayout->addWidget(column, 100);
    bodyLayout->addStretch(1);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 24, 0, 24);
    layout->setSpacing(4);
    // This stretch and the one of 2 at the end split spare height 1:2, so the form sits above the
    // vertical centre.
    layout->addStretch(1);

    auto* heading = new QLabel(QStringLiteral("Welcome back."), column);
    heading->setObjectName(QStringLiteral("heading"));
    QFont hf = heading->font();
    hf.setPixelSize(32);
    heading->setFont(hf);
    layout->addWidget(heading);
    layout->addSpacing(24);

    layout->addWidget(fieldLabel(QStringLiteral("Username"), column));
    _username = new QLineEdit(column);
    _username->setObjectName(QStringLiteral("usernameField"));
    _username->setAccessibleName(QStringLiteral("Username"));
    _username->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    layout->addWidget(_username);
    _usernameError = errorLabel(column);
    _usernameError->setObjectName(QStringLiteral("usernameError"));
    layout->addWidget(_usernameError);
    layout->addSpacing(12);

    layout->addWidget(fieldLabel(QStringLiteral("Password"), column));
    _password = new QLineEdit(column);
    _password->setObjectName(QStringLiteral("passwordField"));
    _password->setAccessibleName(QStringLiteral("Password"));
    _password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhHiddenText);
    _visibility =
        _password->addAction(glyphIcon(IconKind::visibilityOff), QLineEdit::TrailingPosition);
    _visibility->setObjectName(QStringLiteral("passwordVisibility"));
    layout->addWidget(_password);
    _passwordError = errorLabel(column);
    _passwordError->setObjectName(QStringLiteral("passwordError"));
    layout->addWidget(_passwordError);
    // This call must come after _visibility is created, because it sets that action's icon and
    // tool tip.
    setPasswordHidden(true);
    layout->addSpacing(12);

    _rememberMe = new QCheckBox(QStringLiteral("Remember me"), column);
    _rememberMe->setObjectName(QStringLiteral("rememberMe"));
    // Remember me starts checked.
    _rememberMe->setChecked(true);
    layout->addWidget(_rememberMe);
    layout->addSpacing(16);

    _signIn = new QPushButton(QStringLiteral("Sign In"), column);
    _signIn->setObjectName(QStringLiteral("raisedButton"));
    _signIn->setAccessibleName(QStringLiteral("Sign In"));
    _signIn->setCursor(Qt::PointingHandCursor);
    // A click leaves the focus in the form, so a failed login can be retyped at once.
    _signIn->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(_signIn);
    layout->addSpacing(16);

    auto* forgot = new QPushButton(QStringLiteral("Forgot password?"), column);
    forgot->setObjectName(QStringLiteral("forgotPassword"));
    forgot->setFlat(true);
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px; }"));
    layout->addWidget(forgot, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    connect(_visibility, &QAction::triggered, this,
            [this] { setPasswordHidden(!_passwordHidden); });
    connect(_username, &QLineEdit::returnPressed, this, [this] {
        // Focus moves to the password first, so if the password is empty the error appears where
        // the user will type next.
        _password->setFocus();
        submit();
    });
    connect(_password, &QLineEdit::returnPressed, this, &LoginPage::submit);
    connect(_signIn, &QPushButton::clicked, this, &LoginPage::submit);
    // Reacts to a click, and there is nothing behind it.
    connect(forgot, &QPushButton::clicked, this, [] {});
}

void LoginPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The user name is the first thing a new user types, not the first caption button.
    QWidget* focus = window()->focusWidget();
    // Focus is taken only if nothing in this page holds it or a caption icon button does, so a
    // field the user already chose keeps focus.
    if (!focus || !isAncestorOf(focus) || qobject_cast<IconButton*>(focus)) {
        _username->setFocus(Qt::OtherFocusReason);
    }
}

void LoginPage::setPasswordHidden(bool hidden)
{
    _passwordHidden = hidden;
    _password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    _visibility->setIcon(glyphIcon(hidden ? IconKind::visibilityOff : IconKind::visibility));
    _visibility->setToolTip(hidden ? QStringLiteral("Show password")
                                   : QStringLiteral("Hide password"));
}

bool LoginPage::validate()
{
    // Only emptiness is checked: any non-empty text passes, blanks included.
    const bool userOk = !_username->text().isEmpty();
    const bool passwordOk = !_password->text().isEmpty();
    showFieldState(_username, _usernameError, userOk);
    showFieldState(_password, _passwordError, passwordOk);
    return userOk && passwordOk;
}

void LoginPage::submit()
{
    if (!validate()) {
        return;
    }
    // Counts only the attempts that passed validation and actually started a login.
    ++_submissions;
    // Sent as typed: a name of blanks passes and is not trimmed.
    startDetached(runLogin(QPointer<LoginPage>(this), QPointer<Router>(_context.router),
                           _username->text(), _password->text(), _rememberMe->isChecked()));
}

}  // namespace sorvan::app
