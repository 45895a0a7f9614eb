/*
 * Supplies the column headers and fixed widths of the schema, scope and user management tables,
 * and turns one service record into its row's cell texts in the same column order. Each column
 * table is a function-local static, built once on the first call and returned by reference. The
 * cell builders share the date, boolean and user-type formatters.
 */
#include "app/core/admin/record_cells.h"

#include <numeric>

namespace sorvan::app {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

}  // namespace

// Sums the widths: 500 for the schema table, 550 for scopes and 870 for users.
int TableColumns::totalWidth() const
{
    return std::accumulate(widths.begin(), widths.end(), 0);
}

const TableColumns& schemaColumns()
{
    static const TableColumns columns{{QStringLiteral("Name"), QStringLiteral("Description"),
                                       QStringLiteral("Created"), QStringLiteral("Modified")},
                                      {100, 200, 100, 100}};
    return columns;
}

const TableColumns& scopeColumns()
{
    static const TableColumns columns{
        {QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Archived"),
         QStringLiteral("Created"), QStringLiteral("Modified")},
        {100, 200, 50, 100, 100}};
    return columns;
}

const TableColumns& userColumns()
{
    static const TableColumns columns{
        {QStringLiteral("Username"), QStringLiteral("Firstname"), QStringLiteral("Lastname"),
         QStringLiteral("Email"), QStringLiteral("Active"), QStringLiteral("Type"),
         QStringLiteral("Created"), QStringLiteral("Modified"), QStringLiteral("Disable on")},
        {100, 100, 100, 150, 40, 80, 100, 100, 100}};
    return columns;
}

QString listDateTimeText(const DateTime& value)
{
    // Uses the value's fields without converting to local time; asprintf zero-pads each field to a
    // fixed width.
    const DateTimeFields f = value.fields();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                             f.minute, f.second);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString userTypeText(const std::optional<brannoc::UserType>& type)
{
    if (!type) {
        return QStringLiteral("null");
    }
    // The name comes as a string_view, which need not be null-terminated, so its length is passed
    // explicitly.
    const std::string_view name = brannoc::memberName(*type);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QStringList schemaCells(const brannoc::SchemaReadWithScopes& schema)
{
    // A missing description shows as an empty cell.
    return {text(schema.name()), text(schema.description().value_or(std::string())),
            listDateTimeText(schema.created()), listDateTimeText(schema.modified())};
}

QStringList scopeCells(const brannoc::ScopeReadWithUsers& scope)
{
    return {text(scope.name()), text(scope.description()), boolText(scope.archived()),
            listDateTimeText(scope.created()), listDateTimeText(scope.modified())};
}

QStringList userCells(const brannoc::UserRead& user)
{
    // A missing user type or disable-on date shows the text null, unlike the empty cell used for a
    // missing schema description.
    return {text(user.username()),
            text(user.firstname()),
            text(user.lastname()),
            text(user.email()),
            boolText(user.active()),
            userTypeText(user.userType()),
            listDateTimeText(user.created()),
            listDateTimeText(user.modified()),
            user.disableOn() ? listDateTimeText(*user.disableOn()) : QStringLiteral("null")};
}

}  // namespace sorvan::app
