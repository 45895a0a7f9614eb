#pragma once

#include <QWidget>

namespace sorvan::app {

class DeletableChip;
class FlowLayout;
class QuerySelectionNotifier;

// The chosen attribute values under the search bar, one chip each with a delete button, in the
// order of the selection; rebuilt on every change of the selection.
class SelectedAttributesDisplay : public QWidget
{
    Q_OBJECT
public:
    explicit SelectedAttributesDisplay(QuerySelectionNotifier& selection,
                                       QWidget* parent = nullptr);

    QList<DeletableChip*> chips() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void rebuild();

    QuerySelectionNotifier& _selection;
    FlowLayout* _flow;
    QList<DeletableChip*> _chips;
};

}  // namespace sorvan::app
