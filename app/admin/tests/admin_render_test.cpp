// The management pages, the account page and the scope dialog as images, in both themes, with
// the seed's records read from the stand-in service, against reference images that were looked
// at and committed. SORVAN_UPDATE_REFERENCES=1 writes new references.

#include "app/admin/management_page.h"
#include "app/admin/record_table.h"
#include "app/admin/scope_mgmt/schema_drop_down_widget.h"
#include "app/admin/scope_mgmt/scope_dialog.h"
#include "app/admin/scope_mgmt/scope_management_page.h"
#include "app/admin/tests/admin_test_support.h"
#include "app/admin/user_me/user_account_page.h"
#include "app/shell/theme_palette.h"
#include "testing/image_check.h"

#include <QListView>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::app::admintest;

namespace {

// The sizes at which the router and the dialog are rendered for comparison.
const QSize kPageSize(1000, 600);
const QSize kDialogSize(560, 760);

// Delegates to checkImage with the reference directory from the SORVAN_ADMIN_TEST_REFERENCES
// definition; `name` picks the reference image.
bool matches(QWidget& widget, QSize size, const QString& name)
{
    return sorvan::testkit::checkImage(widget, size, QStringLiteral(SORVAN_ADMIN_TEST_REFERENCES),
                                       name);
}

}  // namespace

class AdminRenderTest : public QObject
{
    Q_OBJECT

private:
    // Shared by every test function. cleanup stops it after each one, so every test starts its own
    // session.
    AdminTestEnv env;
    // The seed with a scope description longer than three lines of its column.
    QString _longTextSeed;

    // toggleTheme flips the theme, so it is called only when the current theme differs. applyTheme
    // runs in both cases.
    void useTheme(bool dark)
    {
        if (env.theme.isDark() != dark) {
            env.theme.toggleTheme();
        }
        applyTheme(env.theme);
    }

private slots:
    // Fixed rendering is set first so the images can be compared. The seed is written to its own
    // folder, and only the kScopeBeta scope's description is replaced, by a long one.
    void initTestCase()
    {
        sorvan::testkit::useFixedRendering();
        env.init(QStringLiteral("admin-render"));
        _longTextSeed = env.root + QStringLiteral("/long-text-seed");
        writeAdminSeed(_longTextSeed);
        QFile file(_longTextSeed + QStringLiteral("/seed.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonArray scopes = seed["scopes"].toArray();
        for (int i = 0; i < scopes.size(); ++i) {
            QJsonObject scope = scopes[i].toObject();
            if (scope["uuid"].toString() == QLatin1String(kScopeBeta)) {
                scope["description"] = QStringLiteral(
                    "Runs of the second fridge, its calibration files and the notes of every "
                    "cooldown since 2019");
                scopes[i] = scope;
            }
        }
        seed["scopes"] = scopes;
        // Reopened with Truncate so the rewritten JSON fully replaces the old content.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(seed).toJson());
    }

    void cleanup() { env.stop(); }

    // Six rows, three pages times two themes. Each name is the page name, "_management_" and the
    // theme name, and the route is "/" plus the page name plus "Management".
    void managementPages_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("name");
        for (bool dark : {false, true}) {
            const QString theme = sorvan::testkit::themeName(dark);
            for (const char* page : {"schema", "scope", "user"}) {
                const QString name = QString::fromLatin1(page);
                QTest::addRow("%s %s", page, qPrintable(theme))
                    << dark << QStringLiteral("/%1Management").arg(name)
                    << name + QStringLiteral("_management_") + theme;
            }
        }
    }

    void managementPages()
    {
        QFETCH(bool, dark);
        QFETCH(QString, route);
        QFETCH(QString, name);
        useTheme(dark);
        // Signs in as "ann" with the long-text seed, so the scope page shows the long description.
        QVERIFY(env.start(QStringLiteral("ann"), route, _longTextSeed));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        // Waits until the list has been read, so the image shows records rather than a spinner.
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QVERIFY(matches(*env.router, kPageSize, name));
    }

    void accountPage_data() { sorvan::testkit::addThemeRows(); }

    void accountPage()
    {
        QFETCH(bool, dark);
        useTheme(dark);
        // No seed folder is given here, unlike the management pages.
        QVERIFY(env.start(QStringLiteral("ann"), QStringLiteral("/UserAccount")));
        auto* page = qobject_cast<UserAccountPage*>(env.router->currentPage());
        QTRY_VERIFY(!page->isLoading());
        QVERIFY(matches(*env.router, kPageSize,
                        QStringLiteral("account_page_") + sorvan::testkit::themeName(dark)));
    }

    void scopeDialog_data() { sorvan::testkit::addThemeRows(); }

    void scopeDialog()
    {
        QFETCH(bool, dark);
        useTheme(dark);
        QVERIFY(env.start(QStringLiteral("ann"), QStringLiteral("/scopeManagement")));
        auto* page = qobject_cast<ScopeManagementPage*>(env.router->currentPage());
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QListView* list = page->listView();
        // A click on the centre of the first row opens that scope's dialog through the page.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QPointer<ScopeDialog> dialog = page->dialog();
        QVERIFY(dialog);
        // schemaMenu exists only once the scope is read, the form is shown and the schema list is
        // read. The image therefore shows the complete form, without spinners.
        QTRY_VERIFY(dialog->schemaMenu());
        QVERIFY(matches(*dialog, kDialogSize,
                        QStringLiteral("scope_dialog_") + sorvan::testkit::themeName(dark)));
    }

    void cleanupTestCase() { env.stop(); }
};

QTEST_MAIN(AdminRenderTest)
#include "admin_render_test.moc"
