#include "app/core/api_client/api_client.h"
#include "app/core/api_client/auth_interceptors.h"
#include "app/core/api_client/http_clients.h"
#include "app/core/api_client/preferences_store.h"
#include "app/core/api_client/secret_store.h"
#include "app/core/async_utils.h"
#include "app/core/error_text.h"
#include "app/core/models/dataset_db.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/settings_manager.h"
#include "app/core/tests/app_seed.h"
#include "service_client/http/http_client.h"
#include "service_client/http/http_error.h"
#include "testing/app_test_env.h"
#include "testing/errors.h"
#include "testing/wait_bounds.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using namespace sorvan;
using namespace sorvan::app;
using sorvan::testkit::runBlocking;

Q_DECLARE_METATYPE(standin::EndlessForm)

// The service connection against the in-process stand-in service. Runs with a real Secret Service
// when started through with_keyring.sh, with the in-memory fallback otherwise.
class ApiClientTest : public QObject
{
    Q_OBJECT
private:
    testkit::AppTestEnv _env;
    QStringList _routes;
    QSet<QString> _secrets;  // every token and password seen, for the final file scan

    ApiClient& api() { return ApiClient::instance(); }

    std::optional<QString> stored(const char* key)
    {
        return runBlocking(defaultSecretStore()->read(QString::fromLatin1(key)));
    }
    void remember()
    {
        if (api().storedTokens().accessToken()) {
            _secrets << *api().storedTokens().accessToken();
        }
        if (api().storedTokens().refreshToken()) {
            _secrets << *api().storedTokens().refreshToken();
        }
    }
    bool login(const char* user = "ann", const char* password = testing::kSeedPassword)
    {
        const bool ok =
            runBlocking(api().login(QString::fromLatin1(user), QString::fromLatin1(password)));
        remember();
        return ok;
    }
    // Waits for the fire-and-forget store writes and removals started so far (a keyring write
    // takes tens of milliseconds, far more on a loaded machine); whether the secret store then
    // holds what is in memory.
    bool tokensSettled()
    {
        runBlocking(api().storedTokens().settled());
        const auto expires = api().storedTokens().expiresAt();
        return stored("accessToken") == api().storedTokens().accessToken() &&
               stored("refreshToken") == api().storedTokens().refreshToken() &&
               stored("expiresAt") ==
                   (expires ? std::optional<QString>(
                                  QString::number(expires->millisecondsSinceEpoch()))
                            : std::nullopt);
    }
    static brannoc::ScopeRead scopeA()
    {
        return brannoc::ScopeRead::create([](brannoc::ScopeRead::Builder& b) {
            b.name("A").uuid(testing::kSeedScope).description("scope a").archived(false);
            b.created(DateTime::utc(2024, 1, 1)).modified(DateTime::utc(2024, 1, 1));
        });
    }
    int countRequests(const std::string& pathPart)
    {
        int n = 0;
        for (const auto& r : _env.service->requestLog()) {
            n += r.path.find(pathPart) != std::string::npos;
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        qputenv("SORVAN_SECRET_STORE_TIMEOUT_MS", "5000");
        _env.init(QStringLiteral("api"), testing::writeAppSeed);
        _env.startService();
        api().setNavigator([this](const QString& route) { _routes << route; });
        _secrets << QString::fromLatin1(testing::kSeedPassword);
    }
    void cleanupTestCase() { _env.stopService(); }
    void cleanup()
    {
        _env.service->resetSwitches();
        auto& options = serviceHttpClient()->options();
        options.receiveTimeout = std::chrono::seconds(30);
        options.speedFloor = {kServiceFloorBytes, kServiceFloorWindow};
    }

    void navigatorIsSetOnce()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, api().setNavigator([](const QString&) {}));
    }

    void noStoredTokensMeansNoRequest()
    {
        _env.service->clearRequestLog();
        QCOMPARE(runBlocking(api().checkIfLoggedIn()), false);
        QVERIFY(_env.service->requestLog().empty());
        // Only one of the two tokens: still no request.
        runBlocking(
            defaultSecretStore()->write(QStringLiteral("accessToken"), QStringLiteral("x")));
        QCOMPARE(runBlocking(api().checkIfLoggedIn()), false);
        QVERIFY(_env.service->requestLog().empty());
        runBlocking(defaultSecretStore()->remove(QStringLiteral("accessToken")));
    }

    void wrongPasswordFailsAndLogsOut()
    {
        _routes.clear();
        QCOMPARE(login("ann", "wrong"), false);
        QCOMPARE(_routes, QStringList{QStringLiteral("/login")});
        QVERIFY(!api().currentUser());
        QCOMPARE(login("nobody", "x"), false);
    }

    void loginAndReuseStoredTokens()
    {
        QVERIFY(login());
        QCOMPARE(api().currentUser()->username(), std::string("ann"));
        QVERIFY(tokensSettled());
        QCOMPARE(stored("accessToken"), api().storedTokens().accessToken());
        QCOMPARE(stored("expiresAt"),
                 std::optional<QString>(
                     QString::number(api().storedTokens().expiresAt()->millisecondsSinceEpoch())));
        QVERIFY(stored("expiresAt")->endsWith(QStringLiteral("000")));
        // A later start: the stored tokens are read back and the service accepts them.
        api().storedTokens().clear();
        QCOMPARE(runBlocking(api().checkIfLoggedIn()), true);
        QCOMPARE(api().currentUser()->username(), std::string("ann"));
    }

    // Three requests that find the token expired share one refresh and all leave with the new one.
    void singleFlightRefresh()
    {
        QVERIFY(login());
        const QString oldToken = *api().storedTokens().accessToken();
        _env.service->expireAccessTokens();
        api().storedTokens().setExpiresAt(DateTime::now().addMicroseconds(-1'000'000));
        _env.service->clearRequestLog();
        _env.service->delayNext(std::chrono::milliseconds(200), standin::Listener::Api, "/token");

        int done = 0;
        std::vector<std::optional<brannoc::UserReadWithScopes>> users(3);
        // The coroutine lambdas must outlive their coroutines.
        std::vector<std::function<QCoro::Task<void>()>> requests;
        for (int i = 0; i < 3; ++i) {
            requests.push_back([&, i]() -> QCoro::Task<void> {
                users[i] = co_await api().getUserMe();
                ++done;
            });
        }
        for (auto& request : requests) {
            startDetached(request());
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, 3, 10000);
        remember();
        QCOMPARE(countRequests("/api/v2/token"), 1);
        QVERIFY(*api().storedTokens().accessToken() != oldToken);
        QVERIFY(api().storedTokens().expiresAt()->isAfter(DateTime::now()));
        int64_t serial = 0;
        int seen = 0;
        for (const auto& r : _env.service->requestLog()) {
            if (r.path == "/api/v2/user/me/") {
                ++seen;
                QCOMPARE(QString::fromStdString(r.authState), QStringLiteral("valid"));
                if (serial == 0) {
                    serial = r.tokenSerial;
                }
                QCOMPARE(r.tokenSerial, serial);
            }
        }
        QCOMPARE(seen, 3);
        for (const auto& u : users) {
            QVERIFY(u && u->username() == "ann");
        }
        QVERIFY(!TokenExpiredInterceptor::refreshInFlight());
    }

    void failedRefreshStillSendsTheRequest()
    {
        QVERIFY(login());
        api().storedTokens().setExpiresAt(DateTime::now().addMicroseconds(-1'000'000));
        api().storedTokens().setRefreshToken(std::nullopt);
        _env.service->clearRequestLog();
        // The access token itself is still valid on the service: the request succeeds.
        QVERIFY(runBlocking(api().getUserMe()).has_value());
        QCOMPARE(countRequests("/api/v2/token"), 0);
    }

    // A refresh that gets no whole answer, or a failure of the service, keeps the session: the
    // requests that waited fail with words that say so, before they go out, and the next request
    // refreshes again. The limits are short for the test; with the program's they are 30 s.
    void aRefreshWithoutAnAnswerKeepsTheSession_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("words");  // a pattern for the trickle's byte count
        QTest::newRow("headers, then nothing")
            << QStringLiteral("headers")
            << QStringLiteral(
                   "The session could not be renewed: The answer stopped coming "
                   "\\(nothing for 1 s after its headers\\)\\.");
        QTest::newRow("a trickle")
            << QStringLiteral("trickle")
            << QStringLiteral(
                   "The session could not be renewed: The answer came too slowly "
                   "\\([0-9]+ bytes? in 1 s\\)\\.");
        QTest::newRow("an error status")
            << QStringLiteral("503")
            << QStringLiteral(
                   "The session could not be renewed: 503 Service Unavailable: "
                   "Injected failure");
    }
    void aRefreshWithoutAnAnswerKeepsTheSession()
    {
        QFETCH(QString, fault);
        QFETCH(QString, words);
        QVERIFY(login());
        QVERIFY(tokensSettled());
        const auto access = api().storedTokens().accessToken();
        const auto refresh = api().storedTokens().refreshToken();
        // Expired on both sides: the old token would only earn a 401.
        _env.service->expireAccessTokens();
        api().storedTokens().setExpiresAt(DateTime::now().addMicroseconds(-1'000'000));
        auto& options = serviceHttpClient()->options();
        const brannoc::BaseOptions before = options;
        // The trickle is cut by the floor alone: its gaps between bytes may pass a second on a
        // loaded machine.
        options.receiveTimeout = std::chrono::seconds(fault == QLatin1String("trickle") ? 30 : 1);
        options.speedFloor = brannoc::SpeedFloor{1000, std::chrono::seconds(1)};
        if (fault == QLatin1String("headers")) {
            _env.service->sendHeadersOnlyNext("/api/v2/token", standin::kUntilReset);
        } else if (fault == QLatin1String("trickle")) {
            _env.service->trickleNext(1, "/api/v2/token", standin::kUntilReset);
        } else {
            _env.service->failNext(503, standin::Listener::Api, "/api/v2/token",
                                   standin::kUntilReset);
        }
        _env.service->clearRequestLog();
        _routes.clear();

        // Two requests wait for the one refresh; both fail with its words, neither goes out.
        std::vector<QString> texts;
        std::vector<std::function<QCoro::Task<void>()>> requests;
        for (int i = 0; i < 2; ++i) {
            requests.push_back([&]() -> QCoro::Task<void> {
                std::exception_ptr failure;
                try {
                    co_await api().getUserMe();
                } catch (...) {
                    failure = std::current_exception();
                }
                texts.push_back(failure ? shortErrorText(failure) : QStringLiteral("no failure"));
            });
        }
        for (auto& request : requests) {
            startDetached(request());
        }
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), size_t(2), testkit::kSlowWorkWaitMs);
        options = before;
        const QRegularExpression expected(QStringLiteral("^") + words + QStringLiteral("$"));
        for (const QString& text : texts) {
            QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
        }
        QCOMPARE(countRequests("/api/v2/token"), 1);
        QCOMPARE(countRequests("/user/me"), 0);
        // Still logged in, with the tokens it had, in memory and stored.
        QCOMPARE(_routes, QStringList());
        QVERIFY(api().currentUser());
        QCOMPARE(api().storedTokens().accessToken(), access);
        QCOMPARE(api().storedTokens().refreshToken(), refresh);
        runBlocking(api().storedTokens().settled());
        QCOMPARE(stored("accessToken"), access);
        QCOMPARE(stored("refreshToken"), refresh);
        QVERIFY(!TokenExpiredInterceptor::refreshInFlight());

        // The service answers again: the next request refreshes and is answered.
        _env.service->resetSwitches();
        const auto me = runBlocking(api().getUserMe());
        QVERIFY(me && me->username() == "ann");
        QCOMPARE(countRequests("/api/v2/token"), 2);
        QVERIFY(api().storedTokens().accessToken() != access);
        QVERIFY(api().storedTokens().expiresAt()->isAfter(DateTime::now()));
        QCOMPARE(_routes, QStringList());
    }

    // A refresh the token endpoint refuses (400, 401, 403, or the refresh token itself expired)
    // ends the session, as a 401 of any request does; any other status of the token endpoint is
    // a failure of the service, and the session stays for the next request to refresh again.
    void aRefusedRefreshEndsTheSession_data()
    {
        QTest::addColumn<int>("status");  // 0: the refresh token itself has expired
        QTest::addColumn<bool>("ends");
        QTest::newRow("expired refresh token") << 0 << true;
        QTest::newRow("400") << 400 << true;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("403") << 403 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("422") << 422 << false;
        QTest::newRow("429") << 429 << false;
        QTest::newRow("500") << 500 << false;
    }
    void aRefusedRefreshEndsTheSession()
    {
        QFETCH(int, status);
        QFETCH(bool, ends);
        QVERIFY(login());
        QVERIFY(tokensSettled());
        const auto access = api().storedTokens().accessToken();
        api().storedTokens().setExpiresAt(DateTime::now().addMicroseconds(-1'000'000));
        if (status == 0) {
            _env.service->expireRefreshTokens();
        } else {
            _env.service->failNext(status, standin::Listener::Api, "/api/v2/token");
        }
        _env.service->clearRequestLog();
        _routes.clear();
        QVERIFY_THROWS_EXCEPTION(brannoc::HttpError, runBlocking(api().getUserMe()));
        QVERIFY(!TokenExpiredInterceptor::refreshInFlight());
        QCOMPARE(countRequests("/api/v2/token"), 1);
        if (ends) {
            QVERIFY(!_routes.isEmpty());
            QCOMPARE(_routes.front(), QStringLiteral("/login"));
            QVERIFY(!api().currentUser());
            QVERIFY(!api().storedTokens().accessToken());
        } else {
            QCOMPARE(_routes, QStringList());
            QVERIFY(api().currentUser());
            QCOMPARE(api().storedTokens().accessToken(), access);
            QCOMPARE(countRequests("/user/me"), 0);
        }
    }

    // A 401 from any endpoint logs out completely, the call fails, and the old bearer is gone.
    void unauthorizedLogsOutCompletely()
    {
        QVERIFY(login());
        QVERIFY(tokensSettled());
        QuerySelectionNotifier::instance().updateScope(scopeA());
        PreferencesStore().updatePreferences();
        QVERIFY(sharedPreferences().contains(QStringLiteral("scopeSelection")));
        _routes.clear();
        _env.service->failNext(401, standin::Listener::Api, "/datasets/search");
        QVERIFY_THROWS_EXCEPTION(brannoc::HttpError, runBlocking(api().getMeasurementsList()));
        QCOMPARE(_routes, QStringList{QStringLiteral("/login")});
        QVERIFY(!api().currentUser());
        QVERIFY(!QuerySelectionNotifier::instance().scope());
        QVERIFY(!api().storedTokens().accessToken());
        QVERIFY(!sharedPreferences().contains(QStringLiteral("scopeSelection")));
        QVERIFY(!sharedPreferences().contains(QStringLiteral("attributesSelection")));
        runBlocking(api().storedTokens().settled());
        QVERIFY(!stored("accessToken") && !stored("refreshToken") && !stored("expiresAt"));

        _env.service->clearRequestLog();
        QVERIFY_THROWS_EXCEPTION(brannoc::HttpError, runBlocking(api().getUserMe()));
        const auto log = _env.service->requestLog();
        QCOMPARE(log.size(), size_t(1));
        QVERIFY(!log[0].hasAuthorization);
        QCOMPARE(runBlocking(api().checkIfLoggedIn()), false);
    }

    // A favourite toggle answered 401 is not taken as done.
    void writeAnswered401Fails()
    {
        QVERIFY(login());
        _env.service->failNext(401, standin::Listener::Api, "/dataset/");
        const auto update = brannoc::DatasetUpdate::create([](auto& b) { b.ranking(1); });
        QVERIFY_THROWS_EXCEPTION(brannoc::HttpError,
                                 runBlocking(api().updateDataset(testing::kSeedDataset, update)));
        QVERIFY(!api().currentUser());
    }

    void storedTokensTheServiceRejects()
    {
        // The removal started by the last log-out must be through before the store is filled.
        runBlocking(api().storedTokens().settled());
        QVERIFY(!stored("expiresAt"));
        runBlocking(
            defaultSecretStore()->write(QStringLiteral("accessToken"), QStringLiteral("bogus")));
        runBlocking(
            defaultSecretStore()->write(QStringLiteral("refreshToken"), QStringLiteral("bogus")));
        _routes.clear();
        QCOMPARE(runBlocking(api().checkIfLoggedIn()), false);
        QCOMPARE(_routes, QStringList{QStringLiteral("/login")});
        runBlocking(api().storedTokens().settled());
        QVERIFY(!stored("accessToken"));
    }

    void lateRefreshDoesNotWriteTokensBack()
    {
        QVERIFY(login());
        QVERIFY(tokensSettled());
        api().storedTokens().setExpiresAt(DateTime::now().addMicroseconds(-1'000'000));
        _env.service->delayNext(std::chrono::milliseconds(300), standin::Listener::Api, "/token");
        bool finished = false;
        std::function<QCoro::Task<void>()> request = [&]() -> QCoro::Task<void> {
            try {
                co_await api().getUserMe();
            } catch (...) {
            }
            finished = true;
        };
        startDetached(request());
        // The log-out comes while the refresh waits for its answer.
        QTRY_VERIFY_WITH_TIMEOUT(TokenExpiredInterceptor::refreshInFlight(), 10000);
        api().logOut();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 15000);
        QVERIFY(!api().storedTokens().accessToken());
        QVERIFY(tokensSettled());
        QVERIFY(!stored("accessToken"));
    }

    void pagedListsReadEveryPage()
    {
        QVERIFY(login());
        const auto users = runBlocking(api().getUsers());
        QCOMPARE(int(users.size()), testing::kSeedExtraUsers + 1);
        const auto scopes = runBlocking(api().getScopes());
        QCOMPARE(int(scopes.size()), testing::kSeedExtraScopes + 1);
    }

    void facadeReads()
    {
        QVERIFY(login());
        QuerySelectionNotifier::instance().updateScope(scopeA());
        const auto list = runBlocking(api().getMeasurementsList());
        QCOMPARE(list.size(), size_t(3));
        QVERIFY(list[0].isRemote() && !list[0].isLocal() && list[0].files().empty());
        QVERIFY(!runBlocking(api().getFileWithVersion(testing::kSeedDataFile, 99)));
        QCOMPARE(runBlocking(api().getFileWithVersion(testing::kSeedDataFile, 2))->versionId(), 2);
        QCOMPARE(runBlocking(api().getDistinctDates()).size(), size_t(3));
        QVERIFY(runBlocking(api().getDistinctAttributes())->contains("sample"));
        QVERIFY(runBlocking(api().getSchemas()).has_value());
        _env.service->failNext(404, standin::Listener::Api, "/dataset/");
        QVERIFY_THROWS_EXCEPTION(brannoc::HttpError,
                                 runBlocking(api().getDataset(testing::kSeedDataset)));
    }

    // The limits the program sets on its two clients, as it builds them: the service's answers
    // bounded by the gap between bytes, a speed floor (no clock on the whole answer) and a size;
    // downloads by their own stall limit and a far lower floor, without a size of the client's.
    void theProgramsClientsHaveTheirLimits()
    {
        using namespace std::chrono_literals;
        const brannoc::BaseOptions& service = serviceHttpClient()->options();
        QCOMPARE(service.connectTimeout, 10000ms);
        QCOMPARE(service.receiveTimeout, 30000ms);
        QCOMPARE(service.speedFloor.bytes, qint64(1000));
        QCOMPARE(service.speedFloor.window, 30000ms);
        QCOMPARE(service.maxBodyBytes, qint64(268435456));
        QVERIFY(service.followRedirects);
        QCOMPARE(service.maxRedirects, 5);
        // Each request carries them as composed.
        const brannoc::RequestOptions request =
            serviceHttpClient()->compose(QStringLiteral("/api/v2/datasets/search/"));
        QCOMPARE(request.receiveTimeout, 30000ms);
        QCOMPARE(request.speedFloor.bytes, qint64(1000));
        QCOMPARE(request.speedFloor.window, 30000ms);
        QCOMPARE(request.maxBodyBytes, qint64(268435456));

        const brannoc::BaseOptions& download = downloadHttpClient()->options();
        QCOMPARE(download.connectTimeout, 15000ms);
        QCOMPARE(download.receiveTimeout, 60000ms);
        QCOMPARE(download.speedFloor.bytes, qint64(1000));
        QCOMPARE(download.speedFloor.window, 60000ms);
        QCOMPARE(download.maxBodyBytes, qint64(0));
    }

    // The program's client holds an answer to its limit: a search answered without end,
    // compressed or plain, fails as too large, having taken in little more than the limit. The
    // stand-in cuts the answer short past the limit, so a client without one fails otherwise.
    void anAnswerPastTheLimitFailsAsTooLarge_data()
    {
        QTest::addColumn<standin::EndlessForm>("form");
        QTest::newRow("gzip chunked") << standin::EndlessForm::GzipChunked;
        QTest::newRow("gzip unsized") << standin::EndlessForm::GzipUnsized;
        QTest::newRow("plain chunked") << standin::EndlessForm::PlainChunked;
    }
    void anAnswerPastTheLimitFailsAsTooLarge()
    {
        QFETCH(standin::EndlessForm, form);
        QVERIFY(login());
        QuerySelectionNotifier::instance().updateScope(scopeA());
        constexpr size_t kMiB = 1 << 20;
        _env.service->sendEndlessly(standin::Listener::Api, "/datasets/search", 1, form, 320 * kMiB);
        const long long before = _env.service->endlessBytesSent();
        const brannoc::HttpError e = testkit::errorOf<brannoc::HttpError>(
            testkit::runTask(api().getMeasurementsList()));
        QCOMPARE(e.kind(), brannoc::HttpErrorKind::TooLarge);
        QCOMPARE(e.message(), QStringLiteral("The answer was too large (more than 256 MiB)."));
        if (form == standin::EndlessForm::PlainChunked) {
            // Past the limit by what loopback's socket buffers and Qt's read buffer hold; the
            // stand-in counts a piece once it is written, so the last one may be missing.
            const long long sent = _env.service->endlessBytesSent() - before;
            constexpr long long kLeast = 255 * kMiB;
            constexpr long long kMost = 288 * kMiB;
            QVERIFY2(sent > kLeast && sent < kMost, qPrintable(QString::number(sent)));
        }
    }

    // Besides what the earlier functions saw: a login's tokens and those of a refresh, each
    // through the store's writes.
    void noSecretInAnyFile()
    {
        QVERIFY(login());
        QVERIFY(tokensSettled());
        api().storedTokens().setExpiresAt(DateTime::now().addMicroseconds(-1'000'000));
        QVERIFY(runBlocking(api().getUserMe()).has_value());
        remember();
        QVERIFY(tokensSettled());
        QVERIFY(_secrets.size() >= 5);
        for (const QString& secret : std::as_const(_secrets)) {
            QCOMPARE(testkit::filesContaining(_env.root + QStringLiteral("/localappdata"),
                                              secret.toUtf8()),
                     QStringList());
            QCOMPARE(
                testkit::filesContaining(_env.root + QStringLiteral("/config"), secret.toUtf8()),
                QStringList());
            if (qEnvironmentVariableIsSet("SORVAN_KEYRING_HOME")) {
                QCOMPARE(testkit::filesContaining(
                             qEnvironmentVariable("SORVAN_KEYRING_HOME") + QStringLiteral("/share"),
                             secret.toUtf8()),
                         QStringList());
            }
        }
    }
};

QTEST_GUILESS_MAIN(ApiClientTest)
#include "api_client_test.moc"
