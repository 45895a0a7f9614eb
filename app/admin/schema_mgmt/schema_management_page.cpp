/*
 * Lists the service's schemas and opens the schema dialog for a new or a chosen record. The base
 * page drives fetching and row display through fetchRecords and openDialog.
 */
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
    // The page may be gone when the answer comes; only `adopt` reaches it then.
    std::vector<brannoc::SchemaReadWithScopes>* target = &_schemas;
    auto answer = co_await ApiClient::instance().getSchemas();
    // A failed request becomes an empty list, so the page shows no rows; schemaCells turns each
    // record into its row texts.
    co_return fetchedFrom(answer.value_or(std::vector<brannoc::SchemaReadWithScopes>{}),
                          &schemaCells, target);
}

void SchemaManagementPage::openDialog(std::optional<size_t> row)
{
    // When there is no row, or recordAt gives no record, the dialog adds a new schema.
    _dialog = openSchemaDialog(this, refreshOperation(), recordAt(_schemas, row));
}

}  // namespace sorvan::app
