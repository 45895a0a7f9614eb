// The three management pages against the stand-in service (run under TZ=America/New_York): rows
// and cells as the service sent them, when the lists are read, failures, and every page of a
// long scope list.

#include "app/admin/record_table.h"
#include "app/admin/schema_mgmt/schema_management_page.h"
#include "app/admin/scope_mgmt/scope_management_page.h"
#include "app/admin/tests/admin_test_support.h"
#include "app/admin/user_mgmt/user_management_page.h"
#include "app/shell/window_top_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::app::admintest;

Q_DECLARE_METATYPE(std::vector<QStringList>)

class ManagementPagesTest : public QObject
{
    Q_OBJECT

private:
    AdminTestEnv env;

    ManagementPage* show(const QString& route, const QString& user = QStringLiteral("ann"))
    {
        if (!env.start(user, route)) {
            return nullptr;
        }
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        if (!page || !QTest::qWaitFor([page] {
                return page->listState() != ManagementPage::ListState::pending;
            })) {
            return nullptr;
        }
        return page;
    }

    static QStringList names(ManagementPage* page)
    {
        QStringList out;
        for (const auto& row : page->rows()) {
            out << row.front();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        env.init(QStringLiteral("management-pages"));
        env.router->show();
    }

    void cleanup() { env.stop(); }

    // UTC times as sent, whatever the local zone; booleans, member names of the user type,
    // "null" for a missing disable-on date, an empty cell for a missing description.
    void rowsAsReceived_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<std::vector<QStringList>>("rows");
        QTest::newRow("schemas") << QStringLiteral("/schemaManagement")
                                 << QStringLiteral("Schema management")
                                 << QStringLiteral("Add new schema")
                                 << QStringList{"Name", "Description", "Created", "Modified"}
                                 << std::vector<QStringList>{
                                        {"Bench", "", "2024-03-07 09:05:07", "2024-04-07 10:06:08"},
                                        {"Broken", "", "2024-03-08 09:05:07",
                                         "2024-04-08 10:06:08"},
                                        {"Cryo attributes", "fridge runs", "2024-03-06 09:05:07",
                                         "2024-04-06 10:06:08"}};
        QTest::newRow("scopes")
            << QStringLiteral("/scopeManagement") << QStringLiteral("Scope Management")
            << QStringLiteral("Add new scope")
            << QStringList{"Name", "Description", "Archived", "Created", "Modified"}
            << std::vector<QStringList>{
                   {"Alpha", "scope a", "false", "2024-03-09 09:05:07", "2024-04-09 10:06:08"},
                   {"Beta", "scope b", "false", "2024-03-10 09:05:07", "2024-04-10 10:06:08"},
                   {"Gamma", "scope c", "true", "2024-03-11 09:05:07", "2024-04-11 10:06:08"}};
        QTest::newRow("users") << QStringLiteral("/userManagement")
                               << QStringLiteral("User Management") << QStringLiteral("New user")
                               << QStringList{"Username", "Firstname", "Lastname",
                                              "Email",    "Active",    "Type",
                                              "Created",  "Modified",  "Disable on"}
                               << std::vector<QStringList>{
                                      {"ann", "Ann", "Lee", "ann@x.org", "true", "admin",
                                       "2024-03-01 09:05:07", "2024-04-01 10:06:08", "null"},
                                      {"bo", "Bob", "Brandt", "bo@x.org", "true", "standardUser",
                                       "2024-03-02 09:05:07", "2024-04-02 10:06:08", "null"},
                                      {"cy", "Cyd", "Young", "cy@x.org", "true", "scopeAdmin",
                                       "2024-03-03 09:05:07", "2024-04-03 10:06:08",
                                       "2031-06-14 22:00:00"},
                                      {"dan", "Dana", "Ng", "dan@x.org", "false", "standardUser",
                                       "2024-03-04 09:05:07", "2024-04-04 10:06:08", "null"},
                                      {"eve", "Eve", "Anders", "eve@x.org", "true", "superuser",
                                       "2024-03-05 09:05:07", "2024-04-05 10:06:08", "null"}};
    }

    void rowsAsReceived()
    {
        QFETCH(QString, route);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QStringList, header);
        QFETCH(std::vector<QStringList>, rows);
        QCOMPARE(qgetenv("TZ"), QByteArray("America/New_York"));
        ManagementPage* page = show(route);
        QVERIFY(page);
        QCOMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(page->topBar()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), title);
        QCOMPARE(page->addButton()->text(), button);
        // The page's button comes before the shared ones.
        QCOMPARE(page->topBar()->actions().front(), page->addButton());
        QCOMPARE(page->rows(), rows);
        QCOMPARE(page->listView()->model()->rowCount(), static_cast<int>(rows.size()));
        QCOMPARE(page->headerTile()->isVisible(), true);
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("divider"))->isVisible(), true);
        // The header and the rows share the page's column widths.
        const TableColumns& columns = route == QStringLiteral("/schemaManagement") ? schemaColumns()
                                      : route == QStringLiteral("/scopeManagement") ? scopeColumns()
                                                                                    : userColumns();
        QCOMPARE(columns.names, header);
    }

    // Schemas and scopes are read when the page is shown and when the theme changes; users when
    // the page is made and on refresh. A resize reads nothing.
    void whenListsAreRead_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("onTheme");
        QTest::newRow("schemas") << QStringLiteral("/schemaManagement")
                                 << QStringLiteral("GET /api/v2/schemas/?offset=0") << true;
        QTest::newRow("scopes") << QStringLiteral("/scopeManagement")
                                << QStringLiteral("GET /api/v2/scopes/?offset=0&limit=500") << true;
        QTest::newRow("users") << QStringLiteral("/userManagement")
                               << QStringLiteral("GET /api/v2/users/?offset=0&limit=500") << false;
    }

    void whenListsAreRead()
    {
        QFETCH(QString, route);
        QFETCH(QString, request);
        QFETCH(bool, onTheme);
        ManagementPage* page = show(route);
        QVERIFY(page);
        QCOMPARE(env.lines(), QStringList{request});
        env.router->resize(700, 500);
        env.router->resize(1100, 700);
        page->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(env.count(request), 1);

        env.theme.toggleTheme();
        if (onTheme) {
            QCOMPARE(page->listState(), ManagementPage::ListState::pending);
            QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
            QCOMPARE(env.count(request), 2);
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(page->listState(), ManagementPage::ListState::completed);
            QCOMPARE(env.count(request), 1);
        }
        env.theme.toggleTheme();
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);

        env.clearLog();
        page->updateUserList();
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(env.lines(), QStringList{request});
        QVERIFY(!page->rows().empty());
    }

    void aFailedListShowsTheErrorAndARefreshTriesAgain()
    {
        QVERIFY(env.start(QStringLiteral("ann")));
        env.service->failNext(500, standin::Listener::Api, "/api/v2/users/");
        env.router->replace(QStringLiteral("/userManagement"));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        QCOMPARE(page->listState(), ManagementPage::ListState::pending);
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("progressSpinner"))->isVisible());
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::failed);
        QVERIFY(page->errorLabel()->isVisible());
        QVERIFY2(page->errorLabel()->text().startsWith(QStringLiteral("Error: HttpError")),
                 qPrintable(page->errorLabel()->text()));
        QCOMPARE(page->errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(page->rows().empty());
        // The page's button still opens its dialog.
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        QVERIFY(qobject_cast<UserManagementPage*>(page)->dialog());
        qobject_cast<UserManagementPage*>(page)->dialog()->close();
        page->updateUserList();
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(page->rows().size(), size_t(5));
    }

    void aSchemaListWithAnotherAcceptedStatusShowsNoRows()
    {
        QVERIFY(env.start(QStringLiteral("ann")));
        env.service->failNext(204, standin::Listener::Api, "/api/v2/schemas/");
        env.router->replace(QStringLiteral("/schemaManagement"));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QVERIFY(page->rows().empty());
        QVERIFY(page->headerTile()->isVisible());
        QVERIFY(!page->errorLabel()->isVisible());
    }

    void aNewerRequestReplacesAPendingOne()
    {
        QVERIFY(env.start(QStringLiteral("ann")));
        // The first read answers late and with an error; the refresh after it wins.
        env.service->delayNext(std::chrono::milliseconds(600), standin::Listener::Api,
                               "/api/v2/scopes/");
        env.router->replace(QStringLiteral("/scopeManagement"));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        QTRY_COMPARE(env.service->requestLog().size(), size_t(0));
        page->updateUserList();
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QTRY_COMPARE(env.count(QStringLiteral("GET /api/v2/scopes/")), 2);
        QCoreApplication::processEvents();
        QCOMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(page->rows().size(), size_t(3));
        QCOMPARE(page->fetchCount(), 2);
    }

    void everyPageOfTheScopeListIsRead()
    {
        const QString longSeed = env.root + QStringLiteral("/long-seed");
        writeAdminSeed(longSeed, 501);
        QVERIFY(env.start(QStringLiteral("ann"), QStringLiteral("/scopeManagement"), longSeed));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(env.lines(),
                 (QStringList{QStringLiteral("GET /api/v2/scopes/?offset=0&limit=500"),
                              QStringLiteral("GET /api/v2/scopes/?offset=500&limit=500")}));
        QCOMPARE(page->rows().size(), size_t(504));
        QCOMPARE(page->rows().back().front(), QStringLiteral("Z500"));
    }

    void cleanupTestCase() { env.stop(); }
};

QTEST_MAIN(ManagementPagesTest)
#include "management_pages_test.moc"
