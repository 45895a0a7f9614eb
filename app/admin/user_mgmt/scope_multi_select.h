#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QScrollArea;

namespace sorvan::app {

class IconButton;

// One selected option shown as a chip with a button that removes it.
class ScopeChip : public QFrame
{
    Q_OBJECT
public:
    ScopeChip(const QString& label, QWidget* parent = nullptr);
    QString label() const;
    IconButton* removeButton() const { return _remove; }

signals:
    void removeRequested();

private:
    QLabel* _label;
    IconButton* _remove;
};

// A drop-down of scopes where several can be chosen: the chosen ones show as removable chips in
// a row that scrolls sideways, or the hint "Select scopes" while none is; the list of options
// opens below and stays open while options are ticked.
class ScopeMultiSelect : public QWidget
{
    Q_OBJECT
public:
    struct Option
    {
        QString label;
        std::string uuid;
    };

    ScopeMultiSelect(std::vector<Option> options, const std::vector<std::string>& selected,
                     QWidget* parent = nullptr);

    const std::vector<Option>& options() const { return _options; }
    // The uuids of the chosen options, in the order they were chosen.
    const std::vector<std::string>& selectedUuids() const { return _selected; }
    std::vector<ScopeChip*> chips() const;
    QLabel* hint() const { return _hint; }

    void openOptions();
    // The options' list while it is open.
    QListWidget* optionList() const { return _list; }

signals:
    void selectionChanged(const std::vector<std::string>& uuids);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setChosen(const std::string& uuid, bool chosen);
    void buildChips();

    std::vector<Option> _options;
    std::vector<std::string> _selected;
    QScrollArea* _chipScroll;
    QWidget* _chipRow;
    QHBoxLayout* _chipLayout;
    QLabel* _hint;
    QFrame* _popup = nullptr;
    QListWidget* _list = nullptr;
    // The pressed option's state when the press came.
    Qt::CheckState _pressedState = Qt::Unchecked;
};

}  // namespace sorvan::app
