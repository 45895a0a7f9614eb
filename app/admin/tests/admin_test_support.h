#pragma once

// What the administration screen tests share: a seed with users of every type, schemas and
// scopes; a fresh in-process stand-in service for every test slot on one loopback port; the
// routes of the program in one router that the log-out navigates; the request log as text.

#include "app/admin/admin_dialog.h"
#include "app/admin/management_page.h"
#include "app/admin/record_table.h"
#include "app/core/api_client/api_client.h"
#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "app/routes.h"
#include "app/shell/router.h"
#include "app/shell/snack_bar.h"
#include "testing/app_test_env.h"
#include "testing/run_task.h"
#include "testing/user_folders.h"
#include "testing/widget_lookup.h"
#include "tools/stand_in_service/stand_in_service.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace sorvan::app::admintest {

inline const QString kPassword = QStringLiteral("pw of the admin tests");
inline const char* kSchemaCryo = "5c000000-0000-4000-8000-000000000001";
inline const char* kSchemaBench = "5c000000-0000-4000-8000-000000000002";
inline const char* kSchemaBroken = "5c000000-0000-4000-8000-000000000003";
inline const char* kScopeAlpha = "0a000000-0000-4000-8000-00000000000a";
inline const char* kScopeBeta = "0a000000-0000-4000-8000-00000000000b";
inline const char* kScopeGamma = "0a000000-0000-4000-8000-00000000000c";

// Users "ann" (admin), "bo" (standard user), "cy" (scope admin, disabled on a day in 2031),
// "dan" (standard user, inactive), "eve" (superuser); schemas "Cryo attributes" (an attribute
// schema), "Bench" (no description) and "Broken" (a schema that is no JSON object); scopes
// "Alpha" (schema Cryo, members ann and bo), "Beta" (members ann), "Gamma" (archived); then
// `extraScopes` scopes "Z000"... without members. Every record has its own created and modified
// times.
inline void writeAdminSeed(const QString& dir, int extraScopes = 0)
{
    QDir().mkpath(dir);
    const QString hash =
        QString::fromStdString(standin::StandInService::hashPassword(kPassword.toStdString()));
    int serial = 0;
    auto times = [&serial](QJsonObject o) {
        ++serial;
        o["created"] = QStringLiteral("2024-03-%1T09:05:07Z").arg(serial, 2, 10, QLatin1Char('0'));
        o["modified"] = QStringLiteral("2024-04-%1T10:06:08Z").arg(serial, 2, 10, QLatin1Char('0'));
        return o;
    };
    auto user = [&](const char* name, const char* first, const char* last, const char* type) {
        return times(QJsonObject{{"username", name},
                                 {"firstname", first},
                                 {"lastname", last},
                                 {"email", QString::fromLatin1(name) + "@x.org"},
                                 {"user_type", type},
                                 {"password_hash", hash}});
    };
    QJsonArray users;
    users.append(user("ann", "Ann", "Lee", "admin"));
    users.append(user("bo", "Bob", "Brandt", "standard_user"));
    QJsonObject cy = user("cy", "Cyd", "Young", "scope_admin");
    cy["disable_on"] = QStringLiteral("2031-06-14T22:00:00Z");
    users.append(cy);
    QJsonObject dan = user("dan", "Dana", "Ng", "standard_user");
    dan["active"] = false;
    users.append(dan);
    users.append(user("eve", "Eve", "Anders", "superuser"));
    QJsonObject seed;
    seed["users"] = users;
    const QJsonObject cryoSchema = QJsonDocument::fromJson(R"({
        "name": "cryo", "description": "inner text",
        "attributes": [
            {"name": "sample", "isRequired": true, "hasDefaultValues": true,
             "defaultValues": ["S1", "", "S2", ""], "isSearchable": false},
            {"name": "operator", "hasRegexValidation": true, "regexValidation": "^[a-z]+$"}
        ]})")
                                       .object();
    seed["schemas"] =
        QJsonArray{times(QJsonObject{{"uuid", kSchemaCryo},
                                     {"name", "Cryo attributes"},
                                     {"description", "fridge runs"},
                                     {"schema", cryoSchema}}),
                   times(QJsonObject{
                       {"uuid", kSchemaBench},
                       {"name", "Bench"},
                       {"schema", QJsonObject{{"name", "bench"}, {"attributes", QJsonArray{}}}}}),
                   times(QJsonObject{
                       {"uuid", kSchemaBroken}, {"name", "Broken"}, {"schema", QJsonArray{1, 2}}})};
    QJsonArray scopes{times(QJsonObject{{"uuid", kScopeAlpha},
                                        {"name", "Alpha"},
                                        {"description", "scope a"},
                                        {"schema_uuid", kSchemaCryo},
                                        {"members", QJsonArray{"ann", "bo"}}}),
                      times(QJsonObject{{"uuid", kScopeBeta},
                                        {"name", "Beta"},
                                        {"description", "scope b"},
                                        {"members", QJsonArray{"ann"}}}),
                      times(QJsonObject{{"uuid", kScopeGamma},
                                        {"name", "Gamma"},
                                        {"description", "scope c"},
                                        {"archived", true}})};
    for (int i = 0; i < extraScopes; ++i) {
        scopes.append(QJsonObject{
            {"uuid", QStringLiteral("0a000000-0000-4000-8001-%1").arg(i, 12, 10, QLatin1Char('0'))},
            {"name", QStringLiteral("Z%1").arg(i, 3, 10, QLatin1Char('0'))},
            {"description", "more"}});
    }
    seed["scopes"] = scopes;
    seed["datasets"] = QJsonArray{};
    QFile f(dir + QStringLiteral("/seed.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(seed).toJson());
}

// "GET /api/v2/scope/?scope_uuid=..." for a logged request (query values decoded, in the order
// sent).
inline QString requestLine(const standin::LoggedRequest& r)
{
    QString line = QString::fromStdString(r.method + " " + r.path);
    for (size_t i = 0; i < r.query.size(); ++i) {
        line += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) +
                QString::fromStdString(r.query[i].first + "=" + r.query[i].second);
    }
    return line;
}

struct AdminTestEnv
{
    QString root;
    int port = 0;
    QString seedDir;
    std::unique_ptr<standin::StandInService> service;
    ThemeNotifier theme{true};
    std::unique_ptr<Router> router;

    void init(const QString& name, int extraScopes = 0)
    {
        root = testkit::isolateUserFolders(name);
        port = testkit::freeLoopbackPort();
        qputenv("SORVAN_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
        SettingsManager::init();
        seedDir = root + QStringLiteral("/seed");
        writeAdminSeed(seedDir, extraScopes);
        router = std::make_unique<Router>(PageContext{nullptr, &theme});
        registerRoutes(*router);
        router->resize(1100, 700);
        ApiClient& client = ApiClient::instance();
        if (!client.hasNavigator()) {
            client.setNavigator([this](const QString& route) { router->replace(route); });
        }
    }

    // A fresh service with the seed (or the one in `otherSeed`), `username` logged in, the log
    // empty, and the router on `route` (when given).
    bool start(const QString& username = QStringLiteral("ann"), const QString& route = {},
               const QString& otherSeed = {})
    {
        stop();
        standin::StandInOptions options;
        options.port = port;
        service = std::make_unique<standin::StandInService>(options);
        service->start((otherSeed.isEmpty() ? seedDir : otherSeed).toStdString());
        if (!testkit::runBlocking(ApiClient::instance().login(username, kPassword, false))) {
            return false;
        }
        service->clearRequestLog();
        if (!route.isEmpty()) {
            router->replace(route);
        }
        return true;
    }

    void stop()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(w)) {
                w->close();
            }
        }
        if (router) {
            router->replace(QStringLiteral("/login"));
            if (SnackBar* bar = SnackBar::current(router.get())) {
                bar->dismiss();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (service) {
            service->stop();
            service.reset();
        }
    }

    std::vector<standin::LoggedRequest> requests() const
    {
        std::vector<standin::LoggedRequest> api;
        if (service) {
            for (auto& r : service->requestLog()) {
                if (r.listener == standin::Listener::Api) {
                    api.push_back(std::move(r));
                }
            }
        }
        return api;
    }

    QStringList lines() const
    {
        QStringList out;
        for (const auto& r : requests()) {
            out << requestLine(r);
        }
        return out;
    }

    // The router on a management page whose list is read, the log emptied; nullptr when that
    // fails.
    template <class Page>
    Page* showPage(const QString& route, const QString& username = QStringLiteral("ann"))
    {
        if (!start(username, route)) {
            return nullptr;
        }
        auto* page = qobject_cast<Page*>(router->currentPage());
        if (!page || !QTest::qWaitFor([page] {
                return page->listState() == ManagementPage::ListState::completed;
            })) {
            return nullptr;
        }
        clearLog();
        return page;
    }

    // The body of the request with this line (see requestLine).
    QString bodyOf(const QString& line) const
    {
        for (const auto& r : requests()) {
            if (requestLine(r) == line) {
                return QString::fromStdString(r.body);
            }
        }
        return QStringLiteral("(no request %1)").arg(line);
    }

    // The requests whose line starts with `prefix`.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : lines()) {
            n += line.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }

    void clearLog()
    {
        if (service) {
            service->clearRequestLog();
        }
    }
};

// Clicks the card of the row whose first cell is `firstCell`; false when there is none.
inline bool clickRow(ManagementPage* page, const QString& firstCell)
{
    for (size_t i = 0; i < page->rows().size(); ++i) {
        if (page->rows()[i].front() == firstCell) {
            RecordListView* list = page->listView();
            const QModelIndex index = list->model()->index(static_cast<int>(i), 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(index).center());
            return true;
        }
    }
    return false;
}

// Presses Submit and waits until the submit has ended.
inline bool submitAndWait(AdminDialog* dialog)
{
    QSignalSpy finished(dialog, &AdminDialog::submitFinished);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    return QTest::qWaitFor([&] { return !finished.isEmpty(); }, 8000);
}

using testkit::buttonWithToolTip;

}  // namespace sorvan::app::admintest
