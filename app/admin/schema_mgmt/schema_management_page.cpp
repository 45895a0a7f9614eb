#include "app/admin/schema_mgmt/schema_management_page.h"

#include "app/admin/schema_mgmt/schema_dialog.h"
#include "app/core/api_client/api_client.h"

namespace sorvan::app {

SchemaManagementPage::SchemaManagementPage(const PageContext& context, QWidget* parent)
    : ManagementPage(context, QStringLiteral("Schema management"), QStringLiteral("Add new schema"),
                     schemaColumns(), true, parent)
{
    setObjectName(QStringLiteral("schemaManagementPage"));
    startFetch();
}

QCoro::Task<ManagementPage::Fetched> SchemaManagementPage::fetchRecords()
{
    auto answer = co_await ApiClient::instance().getSchemas();
    std::vector<brannoc::SchemaReadWithScopes> schemas;
    if (answer) {
        schemas = std::move(*answer);
    }
    Fetched fetched;
    for (const auto& schema : schemas) {
        fetched.cells.push_back(schemaCells(schema));
    }
    fetched.adopt = [this, schemas] { _schemas = schemas; };
    co_return fetched;
}

void SchemaManagementPage::openDialog(std::optional<size_t> row)
{
    std::optional<brannoc::SchemaReadWithScopes> record;
    if (row && *row < _schemas.size()) {
        record = _schemas[*row];
    }
    _dialog = openSchemaDialog(this, refreshOperation(), std::move(record));
}

}  // namespace sorvan::app
