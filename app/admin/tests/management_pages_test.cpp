// The three management pages against the stand-in service (run under TZ=America/New_York): rows
// and cells as the service sent them, when the lists are read, failures, and every page of a
// long scope list.

#include "app/admin/record_table.h"
#include "app/admin/schema_mgmt/schema_management_page.h"
#include "app/admin/scope_mgmt/scope_management_page.h"
#include "app/admin/tests/admin_test_support.h"
#include "app/admin/user_mgmt/user_management_page.h"
#include "app/core/api_client/http_clients.h"
#include "app/shell/window_top_bar.h"
#include "service_client/http/http_client.h"
#include "testing/wait_bounds.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

using namespace sorvan::app;
using namespace sorvan::app::admintest;

// Registers the row list type with Qt's meta-type system, so the rows column of
// rowsAsReceived_data can be declared with QTest::addColumn and read back with QFETCH.
Q_DECLARE_METATYPE(std::vector<QStringList>)

class ManagementPagesTest : public QObject
{
    Q_OBJECT

private:
    // One environment for every slot: initTestCase sets it up once, cleanup stops it after each
    // slot, and each slot calls start, which begins a new service from the seed. A description
    // that a slot changes therefore never reaches the next slot.
    AdminTestEnv env;

    // Starts a new service with `user` logged in and the router on `route`, then waits until the
    // list leaves pending, whether it completed or failed. AdminTestEnv::showPage instead demands
    // completed and clears the log. Here the log keeps the page's first read, and whenListsAreRead
    // relies on that. Returns nullptr when the login fails, the page is no ManagementPage, or the
    // wait times out.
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

    // The request to `path` that the network layer holds and that has not been answered yet.
    static QNetworkReply* runningReply(const QString& path)
    {
        // A QNetworkAccessManager parents the replies it creates, so its QNetworkReply children
        // are the requests it still holds. Only the path is compared, not the query, and the first
        // running match is returned.
        QNetworkAccessManager* manager = ApiClient::instance().httpClient()->networkAccessManager();
        for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>()) {
            if (reply->url().path() == path && reply->isRunning()) {
                return reply;
            }
        }
        return nullptr;
    }

    // "" when the lines of `shown` are the words of `text` in order, each whole, but for a word
    // too long for its column and the text after the last line, which end in "…"; else what is
    // wrong.
    static QString wordsWhole(const QString& text, const CellText& shown)
    {
        const QChar ellipsis(0x2026);
        // The remaining words of `text`. Each shown line takes words from the front of this list.
        // simplified() folds runs of white space, so a line break or double space in the text
        // still yields single words.
        QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < shown.lines.size(); ++i) {
            const QString& line = shown.lines[i];
            const bool last = i + 1 == shown.lines.size();
            // A line ending in "…" must be a prefix of what it stands for. On the last line that
            // is all the words still left. On an earlier line it is exactly one word, too long for
            // its column. For example, "stand…" passes for "standardUser" as the last line. Both
            // cases also require the cell to say it was cut.
            if (line.endsWith(ellipsis)) {
                const QString start = line.chopped(1).trimmed();
                const QString rest = last ? words.join(QLatin1Char(' ')) : words.value(0);
                if (!shown.cut || !rest.startsWith(start)) {
                    return QStringLiteral("line \"%1\" of \"%2\"").arg(line, text);
                }
                // The last cut line takes every remaining word. An earlier cut line takes just the
                // one word it shortened.
                words = last ? QStringList() : words.mid(1);
                continue;
            }
            // A line without "…" must repeat the next words exactly and in order. A word split
            // across lines, or a missing word, fails here.
            for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (words.isEmpty() || words.takeFirst() != word) {
                    return QStringLiteral("line \"%1\" of \"%2\"").arg(line, text);
                }
            }
        }
        // Words left over after the last line are only allowed when the cell says it was cut. A
        // cut cell with nothing left over still passes.
        if (!words.isEmpty() && !shown.cut) {
            return QStringLiteral("\"%1\" not shown whole").arg(text);
        }
        return {};
    }

    // The plain text of the tool tip shown for a pointer resting at `at` over `widget`; "" when
    // none shows.
    static QString toolTipAt(QWidget* widget, const QPoint& at)
    {
        // Hides any tip from an earlier probe and waits for it to go, so a stale tip is never read
        // as the answer. If a tip will not go away, the marker string is returned.
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
            return QStringLiteral("(a tool tip stays)");
        }
        // Sends the help event directly and synchronously, with the local point and its global
        // position. The result does not wait on the hover timer and does not depend on where the
        // real mouse is.
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &help);
        if (!QToolTip::isVisible()) {
            return {};
        }
        // The tip text may be rich text. Rendering it through a QTextDocument gives the text a
        // reader sees. So a tip that escapes "<b>" comes back as the typed "<b>", not as bold.
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        return shown.toPlainText();
    }

    // The index of the first row whose first cell is `firstCell`, or -1 when there is none.
    static int rowOf(ManagementPage* page, const QString& firstCell)
    {
        for (size_t i = 0; i < page->rows().size(); ++i) {
            if (page->rows()[i].front() == firstCell) {
                return static_cast<int>(i);
            }
        }
        return -1;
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
        // Creates the isolated user folders, the port, the seed and the router once for the whole
        // class. The same router is navigated by every slot.
        env.init(QStringLiteral("management-pages"));
        // The router must be visible. The isVisible checks, the geometry checks and the tool tip
        // probes all need shown widgets.
        env.router->show();
    }

    // After each slot: closes dialogs, sends the router to /login, dismisses any snack bar, runs
    // deferred deletes, and stops the service.
    void cleanup() { env.stop(); }

    // UTC times as sent, whatever the local zone; booleans, member names of the user type,
    // "null" for a missing disable-on date, an empty cell for a missing description.
    void rowsAsReceived_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<std::vector<int>>("widths");
        QTest::addColumn<std::vector<QStringList>>("rows");
        // Seed order gives each record its serial day: users 01–05, schemas 06–08 (Cryo, Bench,
        // Broken), scopes 09–11. The expected schema rows are in name order, not seed order. Under
        // New York time, "2024-03-07T09:05:07Z" would read 04:05:07 (EST, UTC−5). The row expects
        // the UTC digits 09:05:07. Bench and Broken send no description, so their cell is empty.
        QTest::newRow("schemas") << QStringLiteral("/schemaManagement")
                                 << QStringLiteral("Schema management")
                                 << QStringLiteral("Add new schema")
                                 << QStringList{"Name", "Description", "Created", "Modified"}
                                 << std::vector<int>{100, 200, 100, 100}
                                 << std::vector<QStringList>{
                                        {"Bench", "", "2024-03-07 09:05:07", "2024-04-07 10:06:08"},
                                        {"Broken", "", "2024-03-08 09:05:07",
                                         "2024-04-08 10:06:08"},
                                        {"Cryo attributes", "fridge runs", "2024-03-06 09:05:07",
                                         "2024-04-06 10:06:08"}};
        // "Archived" is false for Alpha and Beta, which send no archived field, and true for
        // Gamma. The widths add up to 550.
        QTest::newRow("scopes")
            << QStringLiteral("/scopeManagement") << QStringLiteral("Scope Management")
            << QStringLiteral("Add new scope")
            << QStringList{"Name", "Description", "Archived", "Created", "Modified"}
            << std::vector<int>{100, 200, 50, 100, 100}
            << std::vector<QStringList>{
                   {"Alpha", "scope a", "false", "2024-03-09 09:05:07", "2024-04-09 10:06:08"},
                   {"Beta", "scope b", "false", "2024-03-10 09:05:07", "2024-04-10 10:06:08"},
                   {"Gamma", "scope c", "true", "2024-03-11 09:05:07", "2024-04-11 10:06:08"}};
        // The seed sends user types such as "standard_user" and "scope_admin". The cells expect
        // "standardUser" and "scopeAdmin". Only dan sends active false, so every other user shows
        // "true". Cy's "2031-06-14T22:00:00Z" stays at 22:00, while every user without disable_on
        // shows "null".
        QTest::newRow("users") << QStringLiteral("/userManagement")
                               << QStringLiteral("User Management") << QStringLiteral("New user")
                               << QStringList{"Username", "Firstname", "Lastname",
                                              "Email",    "Active",    "Type",
                                              "Created",  "Modified",  "Disable on"}
                               << std::vector<int>{100, 100, 100, 150, 40, 80, 100, 100, 100}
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
        QFETCH(std::vector<int>, widths);
        QFETCH(std::vector<QStringList>, rows);
        // The UTC-as-sent expectations only prove anything when the local zone differs from UTC.
        // This check makes sure the test runs under the zone it was written for.
        QCOMPARE(qgetenv("TZ"), QByteArray("America/New_York"));
        ManagementPage* page = show(route);
        QVERIFY(page);
        // show() also returns on failed, so completed must be checked separately.
        QCOMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(page->topBar()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), title);
        QCOMPARE(page->addButton()->text(), button);
        // The page's button comes before the shared ones.
        QCOMPARE(page->topBar()->actions().front(), page->addButton());
        // Compares every row and cell at once, including the order of the rows.
        QCOMPARE(page->rows(), rows);
        RecordListView* list = page->listView();
        QCOMPARE(list->model()->rowCount(), static_cast<int>(rows.size()));
        QVERIFY(page->headerTile()->isVisible());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("divider"))->isVisible());

        // The header shows the page's names over columns of the page's widths, and every row's
        // cells stand under them.
        TableHeaderRow* headerTile = page->headerTile();
        QCOMPARE(headerTile->columns().names, header);
        QCOMPARE(headerTile->columns().widths, widths);
        // The header and the list are different widgets, so both left edges are mapped into page
        // coordinates. Every row's cell must then start at the same x as its header cell, and have
        // the same width.
        for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
            const QRect named = headerTile->cellRect(column);
            QCOMPARE(named.width(), widths[static_cast<size_t>(column)]);
            const int left = headerTile->mapTo(page, named.topLeft()).x();
            for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
                const QRect cell = list->cellRect(row, column);
                QCOMPARE(list->viewport()->mapTo(page, cell.topLeft()).x(), left);
                QCOMPARE(cell.width(), widths[static_cast<size_t>(column)]);
            }
        }
    }

    // In the fixed-width columns a word never breaks inside: a cell shows its words whole, and
    // a word or a text too long for its column ends in "…", with the whole text (as plain text)
    // in the cell's tool tip; a cell that shows whole has none.
    void columnsBreakNoWordAndCutTextsShowWhole()
    {
        // No route here. The open lambda below navigates on this same service, because start would
        // begin a new service from the seed and lose the patched description.
        QVERIFY(env.start(QStringLiteral("ann")));
        // The pages on the same service, which keeps the description set below.
        auto open = [this](const QString& route) -> ManagementPage* {
            env.router->replace(route);
            auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
            if (!page || !QTest::qWaitFor([page] {
                    return page->listState() != ManagementPage::ListState::pending;
                })) {
                return nullptr;
            }
            return page;
        };
        // Markup and a text far longer than three lines of a 200-wide column. Together they test
        // both the cut and the tool tip that keeps the markup as typed.
        const QString longText = QStringLiteral(
            "<b>Beta</b> holds the runs of the second fridge, its calibration files and the notes "
            "of every cooldown since 2019");
        // Patches Beta's description through the real client API, so the pages then read it from
        // the service.
        sorvan::testkit::runBlocking(ApiClient::instance().getScopeApi().updateScopeApiV2ScopePatch(
            brannoc::ScopeUpdate::create(
                [&](brannoc::ScopeUpdate::Builder& b) { b.description(longText.toStdString()); }),
            kScopeBeta));
        // Checks the header names and every cell of the scope and user pages with wordsWhole. The
        // schema page is not part of this loop.
        for (const QString& route :
             {QStringLiteral("/scopeManagement"), QStringLiteral("/userManagement")}) {
            ManagementPage* page = open(route);
            QVERIFY(page);
            QCOMPARE(page->listState(), ManagementPage::ListState::completed);
            TableHeaderRow* header = page->headerTile();
            RecordListView* list = page->listView();
            const QStringList& names = header->columns().names;
            for (int column = 0; column < names.size(); ++column) {
                const QString wrong = wordsWhole(names[column], header->shownText(column));
                QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
                for (int row = 0; row < static_cast<int>(page->rows().size()); ++row) {
                    const QString& text = page->rows()[static_cast<size_t>(row)][column];
                    const QString wrongCell = wordsWhole(text, list->shownText(row, column));
                    QVERIFY2(wrongCell.isEmpty(), qPrintable(wrongCell));
                }
            }
        }

        ManagementPage* scopes = open(QStringLiteral("/scopeManagement"));
        QVERIFY(scopes);
        RecordListView* list = scopes->listView();
        // "Archived" is wider than its column of 50.
        TableHeaderRow* header = scopes->headerTile();
        // Column 2 is 50 wide, so the single header word is cut to one line ending in "…".
        const CellText archived = header->shownText(2);
        QCOMPARE(archived.lines.size(), 1);
        QVERIFY(archived.cut);
        QVERIFY2(archived.lines[0].endsWith(QChar(0x2026)), qPrintable(archived.lines[0]));
        QCOMPARE(toolTipAt(header, header->cellRect(2).center()), QStringLiteral("Archived"));
        // "Name" fits in its column, so no tip shows.
        QCOMPARE(toolTipAt(header, header->cellRect(0).center()), QString());
        // The long description: three lines, the last ending in "…"; the tip shows the markup
        // as typed.
        const int beta = rowOf(scopes, QStringLiteral("Beta"));
        const CellText description = list->shownText(beta, 1);
        QCOMPARE(description.lines.size(), kCellMaxLines);
        QVERIFY(description.cut);
        QVERIFY(description.lines.back().endsWith(QChar(0x2026)));
        // The tip's plain text equals longText, including "<b>Beta</b>". So the tip shows the
        // markup as characters and does not render it as bold.
        QCOMPARE(toolTipAt(list->viewport(), list->cellRect(beta, 1).center()), longText);
        // A date breaks between its day and its time and shows whole, without a tip.
        const int alpha = rowOf(scopes, QStringLiteral("Alpha"));
        // Alpha's Created cell is "2024-03-09 09:05:07", from serial day 09. It breaks at its one
        // space into a day line and a time line, with no cut.
        const CellText created = list->shownText(alpha, 3);
        QCOMPARE(created.lines, (QStringList{"2024-03-09", "09:05:07"}));
        QVERIFY(!created.cut);
        QCOMPARE(toolTipAt(list->viewport(), list->cellRect(alpha, 3).center()), QString());

        ManagementPage* users = open(QStringLiteral("/userManagement"));
        QVERIFY(users);
        list = users->listView();
        const int bo = rowOf(users, QStringLiteral("bo"));
        // Column 5 is 80 wide. "standardUser" is one word, so it cannot move to a second line and
        // is cut on the first.
        const CellText type = list->shownText(bo, 5);
        QCOMPARE(type.lines.size(), 1);
        QVERIFY(type.cut);
        // The shown prefix must be longer than four characters. That rules out cutting the word
        // much earlier than the width needs.
        QVERIFY2(type.lines[0].size() > 4 && type.lines[0].endsWith(QChar(0x2026)) &&
                     QStringLiteral("standardUser").startsWith(type.lines[0].chopped(1)),
                 qPrintable(type.lines[0]));
        QCOMPARE(toolTipAt(list->viewport(), list->cellRect(bo, 5).center()),
                 QStringLiteral("standardUser"));
        QCOMPARE(toolTipAt(list->viewport(), list->cellRect(bo, 0).center()), QString());
        // Leaves no tip open after this slot.
        QToolTip::hideText();
    }

    // A description of a megabyte from the service: laid out only as far as three lines can
    // show, its tool tip at most kCellTipMaxChars characters.
    void aMegabyteOfTextShowsThreeLinesAndABoundedTip()
    {
        QVERIFY(env.start(QStringLiteral("ann")));
        QString longText;
        // Each piece is "cooldown N calibration ", where N is the length before the piece. For
        // example, the first two pieces are "cooldown 0 calibration " and "cooldown 23 calibration
        // ". This makes the words vary along the text, so a misplaced line would not match by
        // chance.
        while (longText.size() < 1000000) {
            longText += QStringLiteral("cooldown %1 calibration ").arg(longText.size());
        }
        sorvan::testkit::runBlocking(ApiClient::instance().getScopeApi().updateScopeApiV2ScopePatch(
            brannoc::ScopeUpdate::create(
                [&](brannoc::ScopeUpdate::Builder& b) { b.description(longText.toStdString()); }),
            kScopeBeta));
        env.router->replace(QStringLiteral("/scopeManagement"));
        auto* scopes = qobject_cast<ManagementPage*>(env.router->currentPage());
        QVERIFY(scopes);
        // Moving and laying out a megabyte takes longer than the default wait allows, hence the
        // slow-work bound.
        QVERIFY(QTest::qWaitFor(
            [scopes] { return scopes->listState() != ManagementPage::ListState::pending; },
            sorvan::testkit::kSlowWorkWaitMs));
        QCOMPARE(scopes->listState(), ManagementPage::ListState::completed);
        RecordListView* list = scopes->listView();
        const int beta = rowOf(scopes, QStringLiteral("Beta"));
        QVERIFY(beta >= 0);
        const CellText description = list->shownText(beta, 1);
        QCOMPARE(description.lines.size(), kCellMaxLines);
        QVERIFY(description.cut);
        QVERIFY(description.lines.back().endsWith(QChar(0x2026)));
        const QString wrong = wordsWhole(longText, description);
        // Only the start of the message is printed, because it can quote the whole megabyte.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.left(200)));
        // The tip is the first kCellTipMaxChars−1 characters plus "…", so it is exactly
        // kCellTipMaxChars long.
        QCOMPARE(toolTipAt(list->viewport(), list->cellRect(beta, 1).center()),
                 longText.left(kCellTipMaxChars - 1) + QChar(0x2026));
        QToolTip::hideText();
    }

    // Schemas and scopes are read when the page is shown and when the theme changes; users when
    // the page is made and on refresh. A resize reads nothing.
    void whenListsAreRead_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("onTheme");
        // The schema list asks with offset 0 only. The scope and user lists also send limit=500.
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
        // show() leaves the log as it was after login and navigation, so the page's first read
        // must be the only request.
        QCOMPARE(env.lines(), QStringList{request});
        // A shrink and a regrow, a repaint and an event pass must add no read. The count stays at
        // 1.
        env.router->resize(700, 500);
        env.router->resize(1100, 700);
        page->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(env.count(request), 1);

        // For schemas and scopes, a theme change starts a read at once, which is why pending is
        // checked right away. For users, nothing is sent.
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
        // Toggles back so later slots see the starting theme. On the schema and scope pages this
        // causes one more read, which is waited out here.
        env.theme.toggleTheme();
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);

        env.clearLog();
        // The refresh call is used on every page. Exactly one request with the same line must
        // follow.
        page->updateUserList();
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(env.lines(), QStringList{request});
        QVERIFY(!page->rows().empty());
    }

    void aFailedListShowsTheErrorAndARefreshTriesAgain()
    {
        QVERIFY(env.start(QStringLiteral("ann")));
        // The injected 500 applies to the next request to the users path only, so the refresh
        // below succeeds.
        env.service->failNext(500, standin::Listener::Api, "/api/v2/users/");
        env.router->replace(QStringLiteral("/userManagement"));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        // Right after the route change the page is already pending with its spinner visible. The
        // read has started by the time replace returns.
        QCOMPARE(page->listState(), ManagementPage::ListState::pending);
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("progressSpinner"))->isVisible());
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::failed);
        QVERIFY(page->errorLabel()->isVisible());
        // The short words; the request line and the error's class go to the log only.
        QCOMPARE(page->errorLabel()->text(),
                 QStringLiteral("Error: 500 Internal Server Error: Injected failure"));
        // Plain text, so whatever the service puts in its message is never read as markup.
        QCOMPARE(page->errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(page->rows().empty());
        // The page's button still opens its dialog.
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        QVERIFY(qobject_cast<UserManagementPage*>(page)->dialog());
        qobject_cast<UserManagementPage*>(page)->dialog()->close();
        page->updateUserList();
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        // The second read gets all five seeded users.
        QCOMPARE(page->rows().size(), size_t(5));
    }

    // A list that gets no whole answer says so in the list's words, on each page.
    void aListWithoutAnAnswerShowsTheShortWords_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("scopes") << QStringLiteral("/scopeManagement") << QByteArray("/scopes/");
        QTest::newRow("users") << QStringLiteral("/userManagement") << QByteArray("/users/");
        QTest::newRow("schemas") << QStringLiteral("/schemaManagement") << QByteArray("/schemas/");
    }
    void aListWithoutAnAnswerShowsTheShortWords()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, path);
        QVERIFY(env.start(QStringLiteral("ann")));
        // The shared client options are shortened to a 1 s receive timeout so the stalled answer
        // fails quickly. The old value is put back after the wait.
        auto& options = serviceHttpClient()->options();
        const auto receiveTimeout = options.receiveTimeout;
        options.receiveTimeout = std::chrono::seconds(1);
        // From now on every request to this path gets headers and no body. The page's first read
        // is therefore the one that stalls.
        env.service->sendHeadersOnlyNext("/api/v2" + path.toStdString(), standin::kUntilReset);
        env.router->replace(route);
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->listState(), ManagementPage::ListState::failed,
                                  sorvan::testkit::kSlowWorkWaitMs);
        options.receiveTimeout = receiveTimeout;
        // The "1 s" in the message is the receive timeout set above.
        QCOMPARE(page->errorLabel()->text(),
                 QStringLiteral(
                     "Error: The answer stopped coming (nothing for 1 s after its headers)."));
    }

    void aSchemaListWithAnotherAcceptedStatusShowsNoRows()
    {
        QVERIFY(env.start(QStringLiteral("ann")));
        // 204 is an accepted status with no body. The list must complete empty, keep its header,
        // and show no error.
        env.service->failNext(204, standin::Listener::Api, "/api/v2/schemas/");
        env.router->replace(QStringLiteral("/schemaManagement"));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QVERIFY(page->rows().empty());
        QVERIFY(page->headerTile()->isVisible());
        QVERIFY(!page->errorLabel()->isVisible());
    }

    // The first read answers late and with an error, after the refresh that replaced it has
    // answered with the rows: the page keeps showing the rows.
    void aNewerRequestReplacesAPendingOne()
    {
        QVERIFY(env.start(QStringLiteral("ann")));
        // Both faults are queued for the scopes path. The comment below relies on the first read
        // taking both of them.
        env.service->delayNext(std::chrono::milliseconds(1000), standin::Listener::Api,
                               "/api/v2/scopes/");
        env.service->failNext(500, standin::Listener::Api, "/api/v2/scopes/");
        env.router->replace(QStringLiteral("/scopeManagement"));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        QVERIFY(page);
        // The first request has taken the delay and the failure at the service before the
        // refresh starts the second (sent first, it may still be read second).
        QNetworkReply* first = runningReply(QStringLiteral("/api/v2/scopes/"));
        QVERIFY(first);
        // Waits until the service has used up both faults. The refresh's request then gets neither
        // the delay nor the 500.
        QTRY_COMPARE_WITH_TIMEOUT(env.service->faultsPending(), std::size_t(0), 10000);
        // The spy starts here, so it records only the changes that the refresh and the late answer
        // cause.
        QSignalSpy states(page, &ManagementPage::listStateChanged);
        page->updateUserList();
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(page->rows().size(), size_t(3));
        // Both have answered (the late one with 500) and the page has had both answers.
        QTRY_COMPARE(page->answerCount(), 2);
        QCOMPARE(env.count(QStringLiteral("GET /api/v2/scopes/")), 2);
        // The delayed first request finishes last, so the last logged request is the 500.
        QCOMPARE(env.requests().back().status, 500);
        QCOMPARE(page->listState(), ManagementPage::ListState::completed);
        QCOMPARE(page->rows().size(), size_t(3));
        QVERIFY(!page->errorLabel()->isVisible());
        // No recorded change ever reached failed, so the late error never showed, not even
        // briefly.
        for (const auto& state : states) {
            QVERIFY(state[0].value<ManagementPage::ListState>() !=
                    ManagementPage::ListState::failed);
        }
        QCOMPARE(page->fetchCount(), 2);
    }

    void everyPageOfTheScopeListIsRead()
    {
        // A separate seed folder keeps the shared seed at three scopes for the other slots.
        const QString longSeed = env.root + QStringLiteral("/long-seed");
        writeAdminSeed(longSeed, 501);
        QVERIFY(env.start(QStringLiteral("ann"), QStringLiteral("/scopeManagement"), longSeed));
        auto* page = qobject_cast<ManagementPage*>(env.router->currentPage());
        QTRY_COMPARE(page->listState(), ManagementPage::ListState::completed);
        // 3 seeded scopes plus 501 extra make 504. With a limit of 500, that takes two pages:
        // offset 0 and offset 500.
        QCOMPARE(env.lines(),
                 (QStringList{QStringLiteral("GET /api/v2/scopes/?offset=0&limit=500"),
                              QStringLiteral("GET /api/v2/scopes/?offset=500&limit=500")}));
        QCOMPARE(page->rows().size(), size_t(504));
        // The last extra scope has i = 500, so its name is "Z500".
        QCOMPARE(page->rows().back().front(), QStringLiteral("Z500"));
    }

    // stop checks for a router and a service before using them, so calling it again after the last
    // cleanup is harmless.
    void cleanupTestCase() { env.stop(); }
};

// Creates the application object and runs every private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ManagementPagesTest)
#include "management_pages_test.moc"
