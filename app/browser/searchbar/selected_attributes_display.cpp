/*
 * Shows each chosen attribute value of the shared selection as a deletable chip in a flow layout,
 * and rebuilds every chip on each change signal. A chip's delete request removes that name and
 * value from the selection. The selection's change signal then rebuilds the display.
 */
#include "app/browser/searchbar/selected_attributes_display.h"

#include "app/browser/searchbar/chips.h"
#include "app/browser/searchbar/flow_layout.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/searchbar/attribute_filter.h"

namespace sorvan::app {

SelectedAttributesDisplay::SelectedAttributesDisplay(QuerySelectionNotifier& selection,
                                                     QWidget* parent)
    : QWidget(parent), _selection(selection), _flow(new FlowLayout(3, 3, this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&_selection, &QuerySelectionNotifier::changed, this,
            &SelectedAttributesDisplay::rebuild);
    // Built once at construction, so values already chosen show before any change arrives.
    rebuild();
}

QList<DeletableChip*> SelectedAttributesDisplay::chips() const
{
    return _chips;
}

int SelectedAttributesDisplay::heightForWidth(int width) const
{
    // With no chips the height is zero, so the display takes no room under the search bar.
    return _chips.isEmpty() ? 0 : _flow->heightForWidth(width);
}

QSize SelectedAttributesDisplay::sizeHint() const
{
    // Before the widget has a width, a width of 200 is assumed to compute the height.
    return {_flow->sizeHint().width(), heightForWidth(width() > 0 ? width() : 200)};
}

void SelectedAttributesDisplay::rebuild()
{
    _flow->clearItems();
    _chips.clear();
    for (const ChosenValue& chosen : chosenValues(_selection.attributes())) {
        auto* chip = new DeletableChip(QString::fromStdString(chosen.value), this);
        chip->setObjectName(QString::fromStdString(chosen.name));
        connect(chip, &DeletableChip::deleteRequested, this, [this, chosen] {
            // A chip whose value is no longer chosen (a second press before the rebuild) does
            // nothing.
            removeChosenValue(_selection, chosen.name, chosen.value);
        });
        _flow->addWidget(chip);
        chip->show();
        _chips.append(chip);
    }
    updateGeometry();
}

}  // namespace sorvan::app
