#pragma once

#include "app/admin/admin_dialog.h"
#include "common/date_time.h"
#include "service_client/model/models.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace sorvan::app {

class LabelledField;
class PasswordVisibility;
class ScopeMultiSelect;
class ToggleSwitch;
class UserSubmission;

// Creates a user on the service or edits one: names, e-mail, password, type, the day the account
// is disabled on, whether it is active, and the scopes it is a member of.
class UserDialog : public AdminDialog
{
    Q_OBJECT
public:
    enum class LoadState { loading, failed, loaded };

    UserDialog(QWidget* parent, std::function<void()> refresh,
               std::optional<brannoc::UserRead> record);
    ~UserDialog() override;

    bool isNewUser() const;
    LoadState loadState() const { return _loadState; }
    const std::optional<DateTime>& disableOn() const { return _disableOn; }
    const std::vector<std::string>& selectedScopeUuids() const { return _selectedScopes; }
    // The date format the disable-on field takes.
    const QString& dateFormat() const { return _dateFormat; }

    LabelledField* usernameField() const { return _username; }
    QLineEdit* firstnameField() const;
    QLineEdit* lastnameField() const;
    QLineEdit* emailField() const;
    QLineEdit* passwordField() const;
    QLabel* passwordError() const { return _passwordError; }
    PasswordVisibility* passwordVisibility() const { return _visibility; }
    QComboBox* userTypeMenu() const { return _userType; }
    QLineEdit* dateField() const;
    QLabel* dateError() const { return _dateError; }
    ToggleSwitch* activeSwitch() const { return _active; }
    // Present once the scope lists are read.
    ScopeMultiSelect* scopeSelection() const { return _scopeSelection; }
    QLabel* scopeLoadError() const { return _scopeError; }

signals:
    void loadFinished();

protected:
    void submit() override;

private:
    static QCoro::Task<void> getScopes(QPointer<UserDialog> dialog,
                                       std::optional<std::string> username);
    void onScopesLoaded(std::vector<brannoc::ScopeReadWithUsers> all,
                        std::vector<brannoc::ScopeRead> current, std::exception_ptr error);
    void _userForm();
    // Validates the date form: false (with its message shown) when the text is no accepted date.
    bool validateDate();
    void showDateMessage(const QString& message);

    std::function<void()> _refresh;
    std::optional<brannoc::UserRead> _record;
    std::shared_ptr<UserSubmission> _submission;
    QString _dateFormat;
    std::optional<DateTime> _disableOn;
    std::vector<std::string> _selectedScopes;
    LoadState _loadState = LoadState::loading;

    LabelledField* _username = nullptr;
    LabelledField* _firstname = nullptr;
    LabelledField* _lastname = nullptr;
    LabelledField* _email = nullptr;
    LabelledField* _password = nullptr;
    QLabel* _passwordError = nullptr;
    PasswordVisibility* _visibility = nullptr;
    QComboBox* _userType = nullptr;
    LabelledField* _date = nullptr;
    QLabel* _dateError = nullptr;
    ToggleSwitch* _active = nullptr;
    QStackedWidget* _scopeSlot = nullptr;
    ScopeMultiSelect* _scopeSelection = nullptr;
    QLabel* _scopeError = nullptr;
};

// Shows the user dialog over `context` for a new user (no record) or the given one.
UserDialog* openAddUserDialog(QWidget* context, std::function<void()> refresh,
                              std::optional<brannoc::UserRead> record);

}  // namespace sorvan::app
