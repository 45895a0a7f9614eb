/*
 * Builds the labeled schema combo box and keeps a parallel list of items whose positions match the
 * menu entries, with "None" at index 0 standing for no schema. The constructor starts on the entry
 * whose uuid equals the scope's, and pick records later choices and emits selectionChanged.
 */
#include "app/admin/scope_mgmt/schema_drop_down_widget.h"

#include "app/admin/form_widgets.h"
#include "app/core/console.h"
#include "app/shell/icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvan::app {

SchemaDropDownWidget::SchemaDropDownWidget(
    std::optional<std::string> loadedSchemaUuid,
    const std::vector<brannoc::SchemaReadWithScopes>& schemas, QWidget* parent)
    : QWidget(parent), _menu(new QComboBox(this))
{
    setObjectName(QStringLiteral("schemaDropDown"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    auto* label = plainLabel(QStringLiteral("Schema"), 12, this);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(glyphIcon(IconKind::search).pixmap(20, 20));
    row->addWidget(icon);
    row->addWidget(_menu, 1);
    layout->addLayout(row);

    _menu->setObjectName(QStringLiteral("schemaMenu"));
    _menu->setAccessibleName(QStringLiteral("Schema"));
    _menu->setPlaceholderText(QStringLiteral("Select schema"));
    _menu->setMinimumHeight(32);
    // Index 0 holds nullopt so that _dropdownSchemas[i] always belongs to menu entry i.
    _dropdownSchemas.push_back(std::nullopt);
    _menu->addItem(QStringLiteral("None"));
    for (const auto& schema : schemas) {
        _dropdownSchemas.push_back(SchemaDropdownItem{schema.name(), schema.uuid()});
        _menu->addItem(QString::fromStdString(schema.name()));
    }
    int initial = -1;
    for (size_t i = 0; i < _dropdownSchemas.size(); ++i) {
        const auto& item = _dropdownSchemas[i];
        const std::optional<std::string> uuid =
            item ? std::optional<std::string>(item->uuid) : std::nullopt;
        // A scope without a schema matches the None entry, because both sides are empty optionals.
        // Example: schemas A and B, with B's uuid loaded, give the entries None, A, B and an
        // initial index of 2.
        if (uuid == loadedSchemaUuid) {
            initial = static_cast<int>(i);
            break;
        }
    }
    if (initial >= 0) {
        _selected = _dropdownSchemas[static_cast<size_t>(initial)];
        _known = true;
    }
    // An index of -1 shows the placeholder with nothing chosen. The signal is connected only
    // afterwards, so this starting value never reaches pick.
    _menu->setCurrentIndex(initial);
    connect(_menu, &QComboBox::currentIndexChanged, this, &SchemaDropDownWidget::pick);
}

void SchemaDropDownWidget::pick(int entry)
{
    // An index of -1 arrives when the combo box has no current entry; such indices change nothing.
    if (entry < 0 || entry >= static_cast<int>(_dropdownSchemas.size())) {
        return;
    }
    _selected = _dropdownSchemas[static_cast<size_t>(entry)];
    _known = true;
    consoleTrace(_selected ? QString::fromStdString(_selected->name) : QStringLiteral("null"));
    emit selectionChanged();
}

}  // namespace sorvan::app
