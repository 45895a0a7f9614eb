#pragma once

#include "app/core/admin/scope_submission.h"
#include "service_client/model/models.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QComboBox;

namespace sorvan::app {

// The scope dialog's schema menu: "None" first, then one entry per schema. It starts on the
// scope's schema; when the list does not hold that schema (or did not load) it starts with
// nothing chosen, and the scope's schema stays as it is until an entry is picked.
class SchemaDropDownWidget : public QWidget
{
    Q_OBJECT
public:
    SchemaDropDownWidget(std::optional<std::string> loadedSchemaUuid,
                         const std::vector<brannoc::SchemaReadWithScopes>& schemas,
                         QWidget* parent = nullptr);

    // The entries' items in menu order; the first, "None", holds none.
    const std::vector<std::optional<SchemaDropdownItem>>& dropdownSchemas() const
    {
        return _dropdownSchemas;
    }
    const std::optional<SchemaDropdownItem>& selected() const { return _selected; }
    // Whether an entry is chosen.
    bool isKnown() const { return _known; }
    QComboBox* menu() const { return _menu; }

signals:
    void selectionChanged();

private:
    void pick(int entry);

    std::vector<std::optional<SchemaDropdownItem>> _dropdownSchemas;
    std::optional<SchemaDropdownItem> _selected;
    bool _known = false;
    QComboBox* _menu;
};

}  // namespace sorvan::app
