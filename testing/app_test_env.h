#pragma once

// What the application's tests share: private folders, the in-process stand-in service on a
// fixed loopback port (by default with one account of each user type), and the stored tokens.
// Header only: a test that includes it links sorvan_app_core and sorvan_stand_in_service.

#include "app/core/api_client/api_client.h"
#include "app/core/api_client/secret_store.h"
#include "app/core/settings_manager.h"
#include "testing/run_task.h"
#include "testing/user_folders.h"
#include "tools/stand_in_service/stand_in_service.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace sorvan::testkit {

inline const QString kPassword = QStringLiteral("pw of the tests");
inline const char* kScope = "0a1b2c3d-0000-4000-8000-00000000000a";

// A port nothing listens on right now, taken below the range the system hands out for a bind to
// port 0 (32768 and up): the service of a test starts on it later, and may stop and start again,
// so a port from that range could meanwhile be given to another test's stand-in or object store.
inline int freeLoopbackPort()
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int tries = 0; tries < 200; ++tries) {
        const int port = pick(random);
        QTcpServer probe;
        if (probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), quint16(port))) {
            return port;
        }
    }
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return probe.serverPort();
}

// Writes into `dir` a seed with the accounts "user" (standard user), "admin", "scopeadmin" and
// "super", all with kPassword, and one scope.
inline void writeUserTypesSeed(const QString& dir)
{
    QDir().mkpath(dir);
    const QString hash =
        QString::fromStdString(standin::StandInService::hashPassword(kPassword.toStdString()));
    auto user = [&](const char* name, const char* type) {
        return QJsonObject{{"username", name},  {"firstname", "F"},
                           {"lastname", "L"},   {"email", QString::fromLatin1(name) + "@x.org"},
                           {"user_type", type}, {"password_hash", hash}};
    };
    QJsonObject seed;
    seed["users"] = QJsonArray{user("user", "standard_user"), user("admin", "admin"),
                               user("scopeadmin", "scope_admin"), user("super", "superuser")};
    seed["schemas"] = QJsonArray{};
    seed["scopes"] = QJsonArray{QJsonObject{{"uuid", kScope},
                                            {"name", "A"},
                                            {"description", "scope a"},
                                            {"members", QJsonArray{"user", "admin"}}}};
    seed["datasets"] = QJsonArray{};
    QFile f(dir + QStringLiteral("/seed.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(seed).toJson());
}

// One process-wide set-up: private folders, settings opened, the service address fixed (the
// service connection reads it once) and the seed written; the service starts on demand.
struct AppTestEnv
{
    using SeedWriter = std::function<void(const QString& dir)>;

    QString root;
    int port = 0;
    QString seedDir;
    std::unique_ptr<standin::StandInService> service;

    void init(const QString& name, const SeedWriter& writeSeed = writeUserTypesSeed)
    {
        initAt(isolateUserFolders(name), writeSeed);
    }
    // The same in folders below `at`, which is emptied first.
    void initAt(const QString& at, const SeedWriter& writeSeed = writeUserTypesSeed)
    {
        root = isolateUserFoldersAt(at);
        port = freeLoopbackPort();
        qputenv("SORVAN_SERVICE_URL", baseUrl().toUtf8());
        app::SettingsManager::init();
        seedDir = root + QStringLiteral("/seed");
        writeSeed(seedDir);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    void startService()
    {
        if (service && service->isRunning()) {
            return;
        }
        standin::StandInOptions options;
        options.port = port;
        service = std::make_unique<standin::StandInService>(options);
        service->start(seedDir.toStdString());
    }

    void stopService()
    {
        if (service) {
            service->stop();
            service.reset();
        }
    }
};

inline void storeTokens(const QString& access, const QString& refresh)
{
    auto store = app::defaultSecretStore();
    runBlocking(store->write(QStringLiteral("accessToken"), access));
    runBlocking(store->write(QStringLiteral("refreshToken"), refresh));
    runBlocking(store->write(QStringLiteral("expiresAt"),
                             QString::number(QDateTime::currentMSecsSinceEpoch() + 3600 * 1000)));
}

inline void removeStoredTokens()
{
    auto store = app::defaultSecretStore();
    for (const char* key : {"accessToken", "refreshToken", "expiresAt"}) {
        runBlocking(store->remove(QString::fromLatin1(key)));
    }
}

inline std::optional<QString> storedToken(const char* key)
{
    return runBlocking(app::defaultSecretStore()->read(QString::fromLatin1(key)));
}

}  // namespace sorvan::testkit
