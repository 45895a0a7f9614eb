#pragma once

#include <vector>

#include "local_db/table.h"

namespace sorvan::db {

// The twelve tables of the shared file, declared once each.
const TableDef& schemasTable();
const TableDef& scopesTable();
const TableDef& datasetsTable();
const TableDef& datasetAttrsTable();
const TableDef& filesTable();
const TableDef& dsAttrLinksTable();
const TableDef& usersTable();
const TableDef& tokensTable();
const TableDef& scopeUserLinksTable();
const TableDef& alembicVersionsTable();
const TableDef& syncSourcesTable();
const TableDef& orlemSyncDatasTable();

// In declaration order, which is also the order of creation.
const std::vector<const TableDef*>& allTableDefs();

}  // namespace sorvan::db
