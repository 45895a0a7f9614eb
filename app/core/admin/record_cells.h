#pragma once

#include "common/date_time.h"
#include "service_client/model/models.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sorvan::app {

// The columns of a management page's table: names and fixed widths in logical pixels, shared by
// the header row and every row so that they line up.
struct TableColumns
{
    QStringList names;
    std::vector<int> widths;

    int totalWidth() const;
};

const TableColumns& schemaColumns();
const TableColumns& scopeColumns();
const TableColumns& userColumns();

// "yyyy-MM-dd HH:mm:ss" in the value's own zone: a UTC value from the service shows as sent,
// whatever the local time zone.
QString listDateTimeText(const DateTime& value);
QString boolText(bool value);
// The member name ("admin", "scopeAdmin", "standardUser", "superuser"), or "null".
QString userTypeText(const std::optional<brannoc::UserType>& type);

// One row's cell texts, in column order.
QStringList schemaCells(const brannoc::SchemaReadWithScopes& schema);
QStringList scopeCells(const brannoc::ScopeReadWithUsers& scope);
QStringList userCells(const brannoc::UserRead& user);

}  // namespace sorvan::app
