#pragma once

#include "service_client/model/models.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QScrollArea;
class QShortcut;
class QVBoxLayout;

namespace sorvan::app {

class FadeLabel;
class IconButton;

using UserAction = std::function<void(const brannoc::UserRead&)>;

// One suggestion of the member picker. Marked when its user is in the selected list: blue texts
// and a close button. A tap toggles the mark and selects or deselects the user.
class UserTileSearchBar : public QFrame
{
    Q_OBJECT
public:
    UserTileSearchBar(brannoc::UserRead user, bool marked, UserAction select, UserAction deselect,
                      QWidget* parent = nullptr);

    const brannoc::UserRead& user() const { return _user; }
    bool isMarked() const { return _marked; }
    IconButton* closeButton() const { return _close; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setMarked(bool marked);

    brannoc::UserRead _user;
    bool _marked;
    UserAction _select;
    UserAction _deselect;
    std::vector<FadeLabel*> _texts;
    IconButton* _close;
};

// One member in the picker's selected list, with a close button that removes it.
class UserTileList : public QFrame
{
    Q_OBJECT
public:
    UserTileList(brannoc::UserRead user, UserAction deselect, QWidget* parent = nullptr);

    const brannoc::UserRead& user() const { return _user; }
    IconButton* closeButton() const { return _close; }

private:
    brannoc::UserRead _user;
    IconButton* _close;
};

// The scope dialog's member picker: a search bar that opens a search view over the picker with
// its own text field and a suggestion row for every user matching the text (all users are read
// anew at every change of the text), and below the bar the selected list, which is the dialog's
// edited member list itself.
class UserSelectionSearchBar : public QWidget
{
    Q_OBJECT
public:
    UserSelectionSearchBar(std::vector<brannoc::UserRead>* selected, QWidget* parent = nullptr);

    QLineEdit* searchBar() const { return _bar; }
    QLineEdit* searchViewField() const { return _viewField; }
    bool isSearchViewOpen() const;
    void openSearchView();
    void closeSearchView();

    std::vector<UserTileSearchBar*> suggestionRows() const;
    std::vector<UserTileList*> selectedRows() const;
    // The users read last for the suggestions.
    const std::vector<brannoc::UserRead>& usersInScope() const { return _usersInScope; }

    void onUserSelected(const brannoc::UserRead& user);
    // Removes the first entry with the same user name.
    void onUserDeselected(const brannoc::UserRead& user);

signals:
    // The suggestions for the current text are shown.
    void suggestionsShown();
    void selectionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _buildSuggestions(const QString& text);
    void showSuggestions(uint64_t generation, std::vector<brannoc::UserRead> users, QString text);
    void _buidSelectedItems();

    std::vector<brannoc::UserRead>* _selected;
    std::vector<brannoc::UserRead> _usersInScope;
    QLineEdit* _bar;
    QWidget* _selectedBox;
    QVBoxLayout* _selectedLayout;
    QWidget* _view;
    QLineEdit* _viewField;
    QWidget* _suggestionBox;
    QVBoxLayout* _suggestionLayout;
    QShortcut* _closeOnEscape;
    uint64_t _generation = 0;
};

}  // namespace sorvan::app
