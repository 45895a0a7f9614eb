#pragma once

#include <QAbstractButton>
#include <QFrame>

class QLabel;

namespace sorvan::app {

class IconButton;

// A selectable chip of the attribute view: the value as its label, no check mark; the selected
// state is set from the selection, a press only reports.
class FilterChip : public QAbstractButton
{
    Q_OBJECT
public:
    FilterChip(const QString& label, bool selected, QWidget* parent = nullptr);

    bool isSelected() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _selected;
};

// A chosen value under the search bar: its text and a delete button.
class DeletableChip : public QFrame
{
    Q_OBJECT
public:
    explicit DeletableChip(const QString& label, QWidget* parent = nullptr);

    QString text() const;
    IconButton* deleteButton() const { return _delete; }

signals:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _label;
    IconButton* _delete;
};

}  // namespace sorvan::app
