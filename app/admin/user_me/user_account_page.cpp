/*
 * Shows the logged-in user's record, taken once at construction, with editable e-mail and password
 * fields, an Update button and one card per scope. build switches a stacked body to a spinner and
 * starts a detached current-user request; when that request ends in any way, build shows the
 * content (or the no-user message) and emits built. A generation counter makes only the latest
 * build's completion count. Update sends the e-mail and password as a patch for the record's
 * username, shows the outcome in a snack bar and rebuilds. Both coroutines hold a QPointer and
 * call back only while the page still exists.
 */
#include "app/admin/user_me/user_account_page.h"

#include "app/admin/form_widgets.h"
#include "app/core/admin/admin_trace.h"
#include "app/core/admin/record_cells.h"
#include "app/core/admin/submit_steps.h"
#include "app/core/admin/user_submission.h"
#include "app/core/api_client/api_client.h"
#include "app/core/async_utils.h"
#include "app/core/console.h"
#include "app/core/theme_notifier.h"
#include "app/shell/empty_page.h"
#include "app/shell/snack_bar.h"
#include "app/shell/window_top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sorvan::app {

namespace {

// Point size of the page's text lines and of the no-user message.
constexpr int kTextPx = 18;
const QString kUpdated = QStringLiteral("Account updated");

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// Calls done with the generation this build was started for, so the page can tell whether a newer
// build began meanwhile. The page is checked after the wait because it may be destroyed while the
// request is pending, and done captures a raw this.
QCoro::Task<void> awaitUserMe(QPointer<UserAccountPage> page, uint64_t generation,
                              std::function<void(uint64_t)> done)
{
    try {
        co_await ApiClient::instance().getUserMe();
    } catch (const std::exception& e) {
        // The answer is not used; a failure ends the spinner like an answer.
        qCDebug(adminTrace) << "current user request failed:" << e.what();
    }
    if (page) {
        done(generation);
    }
}

// update and username are taken by value so they live in the coroutine frame across the
// suspension. Any thrown exception is classified into a SubmitOutcome after the catch block.
QCoro::Task<void> sendUpdate(QPointer<UserAccountPage> page, brannoc::UserUpdateMe update,
                             std::string username, std::function<void(const SubmitOutcome&)> done)
{
    std::exception_ptr error;
    try {
        co_await ApiClient::instance().getUserApi().updateUserApiV2UserMePatch(update, username);
    } catch (...) {
        error = std::current_exception();
    }
    const SubmitOutcome outcome = SubmitOutcome::of(error);
    // Only the failed kind is traced to the console.
    if (outcome.kind == SubmitOutcome::failed) {
        consoleTrace(describeException(error));
    }
    if (page) {
        done(outcome);
    }
}

}  // namespace

UserAccountPage::UserAccountPage(const PageContext& context, QWidget* parent)
    : QWidget(parent), _context(context), _user(ApiClient::instance().currentUser())
{
    setObjectName(QStringLiteral("userAccountPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _topBar = buildWindowTopBarWithActions(context, QStringLiteral("My Account"));
    layout->addWidget(_topBar);
    // The body stacks the spinner page and the content page, which is either the form or the
    // no-user message; build switches between them.
    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("pageBody"));
    layout->addWidget(_body, 1);

    _spinnerBox = new QWidget(_body);
    auto* spinnerLayout = new QVBoxLayout(_spinnerBox);
    spinnerLayout->addWidget(new Spinner(_spinnerBox), 0, Qt::AlignCenter);
    _body->addWidget(_spinnerBox);
    // buildContent dereferences _user, so it is called only when a record is present.
    if (_user) {
        _content = buildContent();
    } else {
        // Every line of the page needs the record, which only a login provides.
        _message = plainLabel(QStringLiteral("No user is logged in."), kTextPx);
        _message->setObjectName(QStringLiteral("noUserMessage"));
        _message->setContentsMargins(16, 16, 16, 16);
        _message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        _content = _message;
    }
    _body->addWidget(_content);
    // Each theme change runs another build, with its own spinner and current-user request.
    if (context.theme) {
        connect(context.theme, &ThemeNotifier::changed, this, &UserAccountPage::build);
    }
    // The first build runs here, so with a user present the spinner shows until the first request
    // ends.
    build();
}

bool UserAccountPage::isLoading() const
{
    return _body->currentWidget() == _spinnerBox;
}

void UserAccountPage::build()
{
    // Without a record no request is made, and built is emitted synchronously.
    if (!_user) {
        _body->setCurrentWidget(_content);
        emit built();
        return;
    }
    _body->setCurrentWidget(_spinnerBox);
    // Counted before the request starts; userMeRequests exposes this count.
    ++_userMeRequests;
    startDetached(
        awaitUserMe(QPointer<UserAccountPage>(this), ++_generation, [this](uint64_t generation) {
            if (generation != _generation) {
                return;
            }
            _body->setCurrentWidget(_content);
            emit built();
        }));
}

QWidget* UserAccountPage::buildContent()
{
    // Reference into the optional, which stays valid because _user is not reassigned after
    // construction.
    const brannoc::UserReadWithScopes& user = *_user;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("accountContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // Adds one mouse-selectable label holding caption and value as a single text.
    auto line = [&](const QString& label, const QString& value) {
        auto* l = plainLabel(label + value, kTextPx, content);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
        return l;
    };
    line(QStringLiteral("Username: "), text(user.username()));
    line(QStringLiteral("First Name: "), text(user.firstname()));
    line(QStringLiteral("Last Name: "), text(user.lastname()));

    auto* emailRow = new QHBoxLayout;
    emailRow->addWidget(plainLabel(QStringLiteral("Email: "), kTextPx, content));
    _email = new HintLineEdit(QStringLiteral("email"), 17);
    _email->setObjectName(QStringLiteral("emailField"));
    // The field starts with the recorded e-mail.
    _email->setText(text(user.email()));
    _email->setMinimumWidth(280);
    emailRow->addWidget(_email);
    emailRow->addStretch(1);
    layout->addLayout(emailRow);

    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(plainLabel(QStringLiteral("Password: "), kTextPx, content));
    // _buildPasswordField also attaches the visibility helper and stores both in members.
    passwordRow->addWidget(_buildPasswordField());
    passwordRow->addStretch(1);
    layout->addLayout(passwordRow);

    line(QStringLiteral("User Type: "), userTypeText(user.userType()));
    line(QStringLiteral("Account Active: "),
         user.active() ? QStringLiteral("Yes") : QStringLiteral("No"));

    _update = new QPushButton(QStringLiteral("Update"), content);
    _update->setObjectName(QStringLiteral("raisedButton"));
    _update->setCursor(Qt::PointingHandCursor);
    _update->setMinimumWidth(120);
    // Wired once, and the content is never rebuilt, so each press runs one submit.
    connect(_update, &QPushButton::clicked, this, &UserAccountPage::_onSubmitClicked);
    layout->addWidget(_update, 0, Qt::AlignLeft);
    layout->addSpacing(24);

    auto* heading = plainLabel(QStringLiteral("Scopes:"), 22, content);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    // Only the scope list scrolls; it takes the remaining height through the stretch factor it is
    // added with.
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("scopeList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 8, 0);
    listLayout->setSpacing(8);
    // One card per scope; with no scopes the list holds only the stretch.
    for (const auto& scope : user.scopes()) {
        auto* card = new CardFrame(list);
        card->setObjectName(QStringLiteral("scopeCard"));
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(16, 12, 16, 12);
        cardLayout->setSpacing(4);
        auto* title = plainLabel(text(scope.name()), 16, card);
        title->setObjectName(QStringLiteral("scopeName"));
        cardLayout->addWidget(title);
        auto* description = plainLabel(text(scope.description()), 14, card);
        description->setWordWrap(true);
        description->setForegroundRole(QPalette::PlaceholderText);
        cardLayout->addWidget(description);
        listLayout->addWidget(card);
    }
    // Keeps the cards packed at the top of the scroll area.
    listLayout->addStretch(1);
    setScrollContent(scroll, list);
    layout->addWidget(scroll, 1);
    return content;
}

QWidget* UserAccountPage::_buildPasswordField()
{
    _password = new HintLineEdit(QStringLiteral("Password"), 17);
    _password->setObjectName(QStringLiteral("passwordField"));
    _password->setMinimumWidth(280);
    // The helper is kept in _visibility so passwordVisibility() can return it.
    _visibility = new PasswordVisibility(_password, true);
    return _password;
}

void UserAccountPage::_onSubmitClicked()
{
    // A second press sends a second update; an empty e-mail is not sent.
    const auto update =
        buildUserUpdateMe(_email->text().toStdString(), _password->text().toStdString());
    // _user is set here because the Update button exists only in content built from a record; the
    // recorded username names the account that is patched.
    startDetached(sendUpdate(QPointer<UserAccountPage>(this), update, _user->username(),
                             [this](const SubmitOutcome& outcome) {
                                 // After a 401 the log-out has replaced this page.
                                 if (outcome.kind == SubmitOutcome::loggedOut) {
                                     return;
                                 }
                                 // done shows the success message; any other kind that reaches
                                 // here shows the failure detail.
                                 const bool ok = outcome.kind == SubmitOutcome::done;
                                 if (ok) {
                                     SnackBar::showMessage(this, kUpdated);
                                 } else {
                                     SnackBar::showFailure(this, QStringLiteral("Update failed: ") +
                                                                     failureDetail(outcome.error));
                                 }
                                 // build does not rerun buildContent, so the fields keep what was
                                 // typed. The spinner is already showing when updateFinished is
                                 // emitted.
                                 build();
                                 emit updateFinished(ok);
                             }));
}

}  // namespace sorvan::app
