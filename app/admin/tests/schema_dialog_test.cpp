// The schema dialog against the stand-in service: what Submit sends, byte for byte; the attribute
// editor's fields; failures, a press while a submit runs, and a 401.

#include "app/admin/schema_mgmt/schema_dialog.h"
#include "app/admin/record_table.h"
#include "app/admin/schema_mgmt/schema_management_page.h"
#include "app/admin/tests/admin_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::app::admintest;

namespace {

// Gathers every visible QLineEdit named "defaultValue" anywhere below the given widget, in
// findChildren order. Hidden ones are left out. Passing one attribute form instead of the dialog
// limits the search to that form's fields.
std::vector<QLineEdit*> valueFields(QWidget* dialog)
{
    std::vector<QLineEdit*> out;
    for (auto* f : dialog->findChildren<QLineEdit*>(QStringLiteral("defaultValue"))) {
        if (f->isVisible()) {
            out.push_back(f);
        }
    }
    return out;
}

// Turns the fields into their texts in the same order. An empty field appears as an empty QString,
// so the result can be compared to a QStringList directly.
QStringList texts(const std::vector<QLineEdit*>& fields)
{
    QStringList out;
    for (auto* f : fields) {
        out << f->text();
    }
    return out;
}

// Returns the first visible check box under the widget whose label matches exactly, or nullptr
// when none does. Passing a single attribute form picks that form's flag rather than another
// form's box with the same label.
QCheckBox* checkBox(QWidget* in, const QString& text)
{
    for (auto* box : in->findChildren<QCheckBox*>()) {
        if (box->text() == text && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The visible attribute forms, in order.
std::vector<QWidget*> attributeForms(QWidget* dialog)
{
    std::vector<QWidget*> out;
    for (auto* w : dialog->findChildren<QWidget*>(QStringLiteral("attributeForm"))) {
        if (w->isVisible()) {
            out.push_back(w);
        }
    }
    return out;
}

// Builds a stored schema record with a fixed uuid, name "T", fixed timestamps and no scopes,
// splicing schemaJson in unchanged as the "schema" member. The caller must therefore pass a
// complete JSON value. This lets a dialog be opened on a record without the page or the service.
brannoc::SchemaReadWithScopes recordWith(const QString& schemaJson)
{
    return brannoc::SchemaReadWithScopes::fromJson(brannoc::JsonValue::parse(
        (QStringLiteral(R"({"uuid":"5c000000-0000-4000-8000-0000000000ff","name":"T",)"
                        R"("schema":)") +
         schemaJson +
         QStringLiteral(R"(,"created":"2024-01-01T00:00:00Z","modified":"2024-01-01T00:00:00Z",)"
                        R"("scopes":[]})"))
            .toStdString()));
}

}  // namespace

// Each slot drives the dialog, either alone or through the schema management page, and checks it
// through the request log that env keeps. initTestCase prepares env once, and cleanup stops it
// after every test function.
class SchemaDialogTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests. It holds the router, the service the page talks to, and the request log
    // read through lines(), requests() and count().
    AdminTestEnv env;

    // Shows the page for the "/schemaManagement" route and returns it, or null; each caller checks
    // the result with QVERIFY.
    SchemaManagementPage* openPage()
    {
        return env.showPage<SchemaManagementPage>(QStringLiteral("/schemaManagement"));
    }

    // Opens the edit dialog of the row with that name; null when no row could be clicked.
    static SchemaDialog* openRow(SchemaManagementPage* p, const QString& name)
    {
        return clickRow(p, name) ? p->dialog() : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Runs once before the first test. The router is shown so that the pages and dialogs under
        // it can become visible, which the helpers' isVisible filters depend on.
        env.init(QStringLiteral("schema-dialog"));
        env.router->show();
    }

    // Runs after each test function, and after each data row of defaultValueFields, so every test
    // starts from a stopped env.
    void cleanup() { env.stop(); }

    void newSchemaSendsTheCreateThenRefreshesAndCloses()
    {
        SchemaManagementPage* p = openPage();
        QVERIFY(p);
        // The add button opens the dialog for a new schema; the title and isNewSchema tell it
        // apart from the edit dialog.
        QTest::mouseClick(p->addButton(), Qt::LeftButton);
        QPointer<SchemaDialog> dialog = p->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Add New Schema"));
        QVERIFY(dialog->isNewSchema());
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Run log"));
        QTest::keyClicks(dialog->descriptionField(), QStringLiteral("all runs"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // The QPointer turns null once the dialog is destroyed, which a successful submit leads
        // to; QTRY_VERIFY polls until then.
        QTRY_VERIFY(!dialog);

        // The page's refresh runs on after the dialog has closed.
        QTRY_COMPARE(env.lines(), (QStringList{QStringLiteral("POST /api/v2/schema/"),
                                               QStringLiteral("GET /api/v2/schemas/?offset=0")}));
        // log[0] is the POST, as the line comparison above has just shown. Its body is matched
        // against a pattern because the uuid is freshly made on each run.
        const auto log = env.requests();
        QCOMPARE(QString::fromStdString(log[0].contentType), QStringLiteral("application/json"));
        // A new version-4 uuid, then the texts as typed and the attribute schema as the editor
        // has it: no name of its own, no description, an empty attribute list.
        const QString body = QString::fromStdString(log[0].body);
        const QRegularExpression shape(QStringLiteral(
            R"re(^\{"uuid":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}",)re"
            R"re("name":"Run log","description":"all runs",)re"
            R"re("schema":\{"name":"","description":null,"attributes":\[\]\}\}$)re"));
        // QVERIFY2 prints the whole body when the pattern does not match.
        QVERIFY2(shape.match(body).hasMatch(), qPrintable(body));
        // The refreshed list has four rows, the new schema among them.
        QTRY_COMPARE(p->rows().size(), size_t(4));
    }

    void editedSchemaSendsTheUpdateInMemberOrder()
    {
        SchemaManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<SchemaDialog> dialog = openRow(p, QStringLiteral("Cryo attributes"));
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Edit Schema: Cryo attributes"));
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Cryo attributes"));
        QCOMPARE(dialog->descriptionField()->text(), QStringLiteral("fridge runs"));
        // forms[0] is "sample" and forms[1] is "operator", the same order the attributes take in
        // the body sent below.
        auto forms = attributeForms(dialog);
        QCOMPARE(forms.size(), size_t(2));
        // Stored without "isSearchable": ticked; without the other flags: unticked.
        QVERIFY(checkBox(forms[1], QStringLiteral("Is searchable"))->isChecked());
        QVERIFY(!checkBox(forms[1], QStringLiteral("Is required"))->isChecked());
        QVERIFY(!checkBox(forms[0], QStringLiteral("Is searchable"))->isChecked());
        // "S1", "", "S2", "" show as "S1", "S2" and one empty field.
        QCOMPARE(texts(valueFields(forms[0])),
                 (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QString()}));

        // A new record name; the pattern of a switched-off validation stays and is sent.
        dialog->nameField()->clear();
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Cryo v2"));
        QTest::mouseClick(checkBox(forms[1], QStringLiteral("Regex validation")), Qt::LeftButton);
        // The pattern field must be either absent or hidden once its validation is off.
        QVERIFY(!dialog->findChild<QLineEdit*>(QStringLiteral("regexPattern")) ||
                !dialog->findChild<QLineEdit*>(QStringLiteral("regexPattern"))->isVisible());
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);

        QTRY_COMPARE(
            env.lines(),
            (QStringList{QStringLiteral("PATCH /api/v2/schema/?schema_uuid=") + kSchemaCryo,
                         QStringLiteral("GET /api/v2/schemas/?offset=0")}));
        const auto log = env.requests();
        // The update body carries no uuid, which goes in the query instead. The inner schema's own
        // name "cryo" and description "inner text" come back unchanged from the stored record, and
        // each attribute's members follow a fixed order. "sample" sends its values with the
        // interior blanks dropped but the trailing empty field kept, while "operator" sends null
        // for defaultValues.
        QCOMPARE(QString::fromStdString(log[0].body),
                 QStringLiteral(
                     R"({"name":"Cryo v2","description":"fridge runs","schema":{"name":"cryo",)"
                     R"("description":"inner text","attributes":[{"name":"sample",)"
                     R"("hasDefaultValues":true,"isRequired":true,"isSearchable":false,)"
                     R"("hasRegexValidation":false,"defaultValues":["S1","S2",""],)"
                     R"("regexValidation":null},{"name":"operator","hasDefaultValues":false,)"
                     R"("isRequired":false,"isSearchable":true,"hasRegexValidation":false,)"
                     R"("defaultValues":null,"regexValidation":"^[a-z]+$"}]}})"));
        // The page shows the renamed record.
        QTRY_VERIFY(std::any_of(p->rows().begin(), p->rows().end(), [](const QStringList& r) {
            // The first column of a row is the record name.
            return r.front() == QStringLiteral("Cryo v2");
        }));
    }

    void newAttributeFormAndItsFlags()
    {
        QWidget host;
        // Opens the dialog directly under a local host widget with no record, so it acts as a
        // new-schema dialog and no page or request is involved.
        QPointer<SchemaDialog> dialog = openSchemaDialog(&host, {}, std::nullopt);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("newAttribute")),
                          Qt::LeftButton);
        auto forms = attributeForms(dialog);
        QCOMPARE(forms.size(), size_t(1));
        // A fresh attribute starts searchable with the other three flags off, and it shows no
        // value fields.
        QVERIFY(checkBox(forms[0], QStringLiteral("Is searchable"))->isChecked());
        QVERIFY(!checkBox(forms[0], QStringLiteral("Is required"))->isChecked());
        QVERIFY(!checkBox(forms[0], QStringLiteral("Default values only"))->isChecked());
        QVERIFY(!checkBox(forms[0], QStringLiteral("Regex validation"))->isChecked());
        QVERIFY(valueFields(dialog).empty());
        auto* name = forms[0]->findChild<QLineEdit*>(QStringLiteral("attributeName"));
        QCOMPARE(name->placeholderText(), QStringLiteral("Attribute Name"));
        QTest::keyClicks(name, QStringLiteral("probe"));

        // "Default values only" on an attribute without values: one empty field, focused.
        QTest::mouseClick(checkBox(forms[0], QStringLiteral("Default values only")),
                          Qt::LeftButton);
        auto values = valueFields(dialog);
        QCOMPARE(values.size(), size_t(1));
        QCOMPARE(values[0]->text(), QString());
        QCOMPARE(dialog->focusWidget(), values[0]);
        QTest::mouseClick(checkBox(attributeForms(dialog)[0], QStringLiteral("Regex validation")),
                          Qt::LeftButton);
        auto* pattern = dialog->findChild<QLineEdit*>(QStringLiteral("regexPattern"));
        QVERIFY(pattern && pattern->isVisible());
        QCOMPARE(pattern->placeholderText(), QStringLiteral("Regex pattern"));

        // The dialog's schema model follows each edit at once, before any submit: the typed name,
        // both ticked flags, and a default list of one empty string that matches the one empty
        // field.
        const auto& a = dialog->schema()->attributes->front();
        QCOMPARE(a.name, std::string("probe"));
        QVERIFY(a.hasDefaultValues && a.hasRegexValidation && a.isSearchable);
        QCOMPARE(*a.defaultValues, std::vector<std::string>{""});

        // Deleting it empties the list.
        QTest::mouseClick(
            attributeForms(dialog)[0]->findChild<QToolButton*>(QStringLiteral("deleteAttribute")),
            Qt::LeftButton);
        // After the delete button, both the visible forms and the model's attribute list are
        // empty.
        QVERIFY(attributeForms(dialog).empty());
        QVERIFY(dialog->schema()->attributes->empty());
        // The dialog is closed before host goes out of scope at the end of the test.
        dialog->close();
    }

    // Enter belongs to the field it is typed in: it neither adds an attribute nor submits.
    void enterInAFieldPressesNoButton()
    {
        SchemaManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<SchemaDialog> dialog = openRow(p, QStringLiteral("Cryo attributes"));
        QVERIFY(dialog);
        QCOMPARE(attributeForms(dialog).size(), size_t(2));
        auto* operatorName =
            attributeForms(dialog)[1]->findChild<QLineEdit*>(QStringLiteral("attributeName"));
        QVERIFY(operatorName);
        // Return and keypad Enter are each sent to the record's name, its description and an
        // attribute name, with each field given the focus first.
        for (QLineEdit* field : {dialog->nameField(), dialog->descriptionField(), operatorName}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        }
        // Lets any queued button press or submit run before the checks, so a late one would still
        // be seen.
        QCoreApplication::processEvents();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(attributeForms(dialog).size(), size_t(2));
        QCOMPARE(dialog->schema()->attributes->size(), size_t(2));
        // No request at all was logged; an edited record's submit would have logged a PATCH.
        QCOMPARE(env.lines(), QStringList());
        dialog->close();
    }

    // The value fields of a stored attribute, Enter in one of them, and where the focus goes.
    void defaultValueFields_data()
    {
        // stored is the JSON spliced in as defaultValues, and shown is the texts right after
        // opening. enterIn is the field that receives Return (-1 for none), after is the texts
        // that follow, and focused is the field expected to hold the focus.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("enterIn");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("focused");
        const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
        const QStringList abEmpty{QStringLiteral("a"), QStringLiteral("b"), QString()};
        // Stored "a","","b","" shows as "a","b" and one empty field, with the focus on that empty
        // field at index 2.
        QTest::newRow("a, '', b, ''") << R"(["a","","b",""])" << abEmpty << -1 << abEmpty << 2;
        // Return in field 0 of "a","b" inserts an empty field right after it, at index 1, and
        // moves the focus there, giving "a","","b".
        QTest::newRow("Enter in a of a, b")
            << R"(["a","b"])" << ab << 0
            << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")} << 1;
        // Return in the last filled field appends one empty field at index 2 and focuses it.
        QTest::newRow("Enter in b of a, b") << R"(["a","b"])" << ab << 1 << abEmpty << 2;
        // Return in an already empty last field adds nothing, and the focus stays at index 2.
        QTest::newRow("Enter in the empty last field")
            << R"(["a","b",""])" << abEmpty << 2 << abEmpty << 2;
        // A null list shows one empty field, which holds the focus.
        QTest::newRow("no values yet")
            << "null" << QStringList{QString()} << -1 << QStringList{QString()} << 0;
    }

    void defaultValueFields()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, shown);
        QFETCH(int, enterIn);
        QFETCH(QStringList, after);
        QFETCH(int, focused);
        QWidget host;
        QPointer<SchemaDialog> dialog = openSchemaDialog(
            &host, {},
            recordWith(QStringLiteral(R"({"name":"t","attributes":[{"name":"v",)"
                                      R"("hasDefaultValues":true,"defaultValues":)") +
                       stored + QStringLiteral("}]}")));
        QCOMPARE(texts(valueFields(dialog)), shown);
        if (enterIn >= 0) {
            // The fields are looked up afresh here and below, since Return can add one.
            QTest::keyClick(valueFields(dialog)[static_cast<size_t>(enterIn)], Qt::Key_Return);
        }
        QCOMPARE(texts(valueFields(dialog)), after);
        if (focused >= 0) {
            QCOMPARE(dialog->focusWidget(), valueFields(dialog)[static_cast<size_t>(focused)]);
        }
        // What the fields show is what the attribute holds, and what Submit would send.
        std::vector<std::string> held;
        for (const QString& t : after) {
            held.push_back(t.toStdString());
        }
        // The model's list equals the field texts one for one, with empty fields included as "".
        QCOMPARE(*dialog->schema()->attributes->front().defaultValues, held);
        dialog->close();
    }

    void aFailingSubmitKeepsTheDialogAndAPressWhileOneRunsIsIgnored()
    {
        SchemaManagementPage* p = openPage();
        QVERIFY(p);
        QTest::mouseClick(p->addButton(), Qt::LeftButton);
        QPointer<SchemaDialog> dialog = p->dialog();
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Dup"));
        // The next request to "/api/v2/schema/" answers 422, which the dialog reports as "error in
        // input data".
        env.service->failNext(422, standin::Listener::Api, "/api/v2/schema/");
        // submitFinished is declared on AdminDialog, so this spy relies on SchemaDialog being one;
        // it fires once the failed submit has been handled.
        QSignalSpy finished(dialog.data(), &AdminDialog::submitFinished);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(dialog && dialog->isVisible());
        // The dialog stays open and keeps the typed name for another try.
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("Dup"));
        SnackBar* bar = SnackBar::current(dialog);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("error in input data"));
        // Nothing was refreshed.
        QCOMPARE(env.lines(), QStringList{QStringLiteral("POST /api/v2/schema/")});

        // Pressed twice while the answer is delayed: one create.
        env.clearLog();
        // The next create is answered only after 400 ms, which leaves time for a second click
        // while the first submit is still running.
        env.service->delayNext(std::chrono::milliseconds(400), standin::Listener::Api,
                               "/api/v2/schema/");
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(env.count(QStringLiteral("GET /api/v2/schemas/")), 1);
        // Exactly one POST was sent, so the second press during the running submit was dropped;
        // the single refresh followed that one create.
        QCOMPARE(env.count(QStringLiteral("POST /api/v2/schema/")), 1);
    }

    void a401StopsAndTouchesNothing()
    {
        SchemaManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<SchemaManagementPage> watched(p);
        QPointer<SchemaDialog> dialog = openRow(p, QStringLiteral("Bench"));
        QVERIFY(dialog);
        // The update answers 401.
        env.service->failNext(401, standin::Listener::Api, "/api/v2/schema/");
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // A 401 sends the router to "/login" and tears down both the dialog and the page. It shows
        // no message, clears the current user and skips the refresh.
        QTRY_COMPARE(env.router->currentRoute(), QStringLiteral("/login"));
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY(!watched);
        QVERIFY(!SnackBar::current(env.router.get()));
        QVERIFY(!ApiClient::instance().currentUser());
        QCOMPARE(env.count(QStringLiteral("GET /api/v2/schemas/")), 0);
    }

    void anUnreadableStoredSchemaShowsWhyAndKeepsIt()
    {
        SchemaManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<SchemaDialog> dialog = openRow(p, QStringLiteral("Broken"));
        QVERIFY(dialog);
        // The stored schema of "Broken" cannot be read. readError holds the reason, and the label
        // shows it after "Error: ".
        QCOMPARE(dialog->readError(), QStringLiteral("Not a Map."));
        auto* error = dialog->findChild<QLabel*>(QStringLiteral("schemaReadError"));
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Error: Not a Map."));
        // Without a readable schema, there is no button for adding attributes.
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("newAttribute")));
        // The record's own texts can still change; the stored attribute schema is not sent.
        QTest::keyClicks(dialog->descriptionField(), QStringLiteral("kept"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        const auto log = env.requests();
        QCOMPARE(requestLine(log.front()),
                 QStringLiteral("PATCH /api/v2/schema/?schema_uuid=") + kSchemaBroken);
        // The body holds only name and description, with no "schema" member at all; the name is
        // the stored one, since only the description was typed into.
        QCOMPARE(QString::fromStdString(log.front().body),
                 QStringLiteral(R"({"name":"Broken","description":"kept"})"));
    }

    void closeSendsNothing()
    {
        SchemaManagementPage* p = openPage();
        QVERIFY(p);
        QPointer<SchemaDialog> dialog = openRow(p, QStringLiteral("Bench"));
        // Text appended to the name is discarded by Close.
        QTest::keyClicks(dialog->nameField(), QStringLiteral(" changed"));
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        // Flushes events queued by closing, so that a late request would still show in the log.
        QCoreApplication::processEvents();
        QCOMPARE(env.lines(), QStringList());
    }

    // Stops env once more after the last test.
    void cleanupTestCase() { env.stop(); }
};

// QTEST_MAIN supplies main and the application object. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SchemaDialogTest)
#include "schema_dialog_test.moc"
