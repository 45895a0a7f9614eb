#include "app/core/api_client/stored_tokens.h"
#include "app/core/api_client/secret_store.h"
#include "testing/run_task.h"
#include "testing/user_folders.h"

#include <QTest>

#include <qcoro/qcorotask.h>

using namespace sorvan;
using namespace sorvan::app;
using sorvan::testkit::runBlocking;

// Runs with a real Secret Service when SORVAN_EXPECT_KEYRING is set (see with_keyring.sh), and
// without any session bus otherwise, where the tokens must live in memory only.
class StoredTokensTest : public QObject
{
    Q_OBJECT
private:
    QString _root;
    bool _keyring = false;
    std::shared_ptr<SecretStore> _store;

    QCoro::Task<std::optional<QString>> read(const QString& key) { return _store->read(key); }

private slots:
    void initTestCase()
    {
        _root = testkit::isolateUserFolders(QStringLiteral("tokens"));
        _keyring = qEnvironmentVariableIsSet("SORVAN_EXPECT_KEYRING");
        qputenv("SORVAN_SECRET_STORE_TIMEOUT_MS", "5000");
        _store = defaultSecretStore();
    }

    void storeAnswersOrFallsBack()
    {
        runBlocking(_store->write(QStringLiteral("probe"), QStringLiteral("v1")));
        QCOMPARE(runBlocking(read(QStringLiteral("probe"))),
                 std::optional<QString>(QStringLiteral("v1")));
        auto* fallback = dynamic_cast<FallbackSecretStore*>(_store.get());
        QVERIFY(fallback);
        QCOMPARE(fallback->isMemoryOnly(), !_keyring);
        runBlocking(_store->remove(QStringLiteral("probe")));
        QVERIFY(!runBlocking(read(QStringLiteral("probe"))).has_value());
        runBlocking(_store->remove(QStringLiteral("never-written")));
    }

    void keychainDirectly()
    {
        if (!_keyring) {
            // Without a session bus the keychain itself must fail fast, not hang.
            KeychainSecretStore direct(QStringLiteral("sorvan-databrowser-test"),
                                       std::chrono::seconds(5));
            QElapsedTimer t;
            t.start();
            QVERIFY_THROWS_EXCEPTION(
                SecretStoreUnavailable,
                runBlocking(direct.write(QStringLiteral("k"), QStringLiteral("v"))));
            QVERIFY(t.elapsed() < 4000);
            return;
        }
        KeychainSecretStore direct(QStringLiteral("sorvan-databrowser-test"),
                                   std::chrono::seconds(5));
        runBlocking(direct.write(QStringLiteral("k"), QStringLiteral("secret-value")));
        KeychainSecretStore other(QStringLiteral("sorvan-databrowser-test"),
                                  std::chrono::seconds(5));
        QCOMPARE(runBlocking(other.read(QStringLiteral("k"))),
                 std::optional<QString>(QStringLiteral("secret-value")));
        runBlocking(direct.remove(QStringLiteral("k")));
        QVERIFY(!runBlocking(other.read(QStringLiteral("k"))).has_value());
    }

    void roundTripThroughTheStore()
    {
        StoredTokens tokens(_store);
        tokens.setFromValues(QStringLiteral("acc-123"), QStringLiteral("ref-456"), 1'700'000'000);
        QCOMPARE(tokens.expiresAt()->millisecondsSinceEpoch(), 1'700'000'000'000LL);
        QVERIFY(!tokens.expiresAt()->isUtc());
        runBlocking(tokens.toStorage());  // queued behind the write started by setFromValues

        QCOMPARE(runBlocking(read(QStringLiteral("expiresAt"))),
                 std::optional<QString>(QStringLiteral("1700000000000")));
        StoredTokens restored(_store);
        runBlocking(restored.loadFromStorage());
        QCOMPARE(restored.accessToken(), std::optional<QString>(QStringLiteral("acc-123")));
        QCOMPARE(restored.refreshToken(), std::optional<QString>(QStringLiteral("ref-456")));
        QCOMPARE(restored.expiresAt()->millisecondsSinceEpoch(), 1'700'000'000'000LL);

        runBlocking(restored.removeFromStorage());
        QCOMPARE(restored.accessToken(), std::optional<QString>(QStringLiteral("acc-123")));
        StoredTokens empty(_store);
        runBlocking(empty.loadFromStorage());
        QVERIFY(!empty.accessToken() && !empty.refreshToken() && !empty.expiresAt());
    }

    // A removal started right after a login's write must win: the store ends up empty.
    void removalIsNotOvertakenByAnEarlierWrite()
    {
        StoredTokens tokens(_store);
        tokens.setFromValues(QStringLiteral("acc-late"), QStringLiteral("ref-late"), 1'800'000'000);
        runBlocking(tokens.removeFromStorage());
        QVERIFY(!runBlocking(read(QStringLiteral("accessToken"))).has_value());
        QVERIFY(!runBlocking(read(QStringLiteral("refreshToken"))).has_value());
        QVERIFY(!runBlocking(read(QStringLiteral("expiresAt"))).has_value());
    }

    void notRememberedTokensStayInMemory()
    {
        StoredTokens tokens(_store);
        tokens.setPersistent(false);
        tokens.setFromValues(QStringLiteral("acc-mem"), QStringLiteral("ref-mem"), 1'800'000'000);
        runBlocking(tokens.toStorage());
        QVERIFY(!runBlocking(read(QStringLiteral("accessToken"))).has_value());
        QCOMPARE(tokens.accessToken(), std::optional<QString>(QStringLiteral("acc-mem")));
    }

    void badStoredExpiry()
    {
        QCOMPARE(StoredTokens::parseStoredExpiry(QStringLiteral("1500")).millisecondsSinceEpoch(),
                 1500);
        for (const char* bad : {"", "12a", "1.5", " 12", "0x10", "-"}) {
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     StoredTokens::parseStoredExpiry(QString::fromLatin1(bad)));
        }
        QVERIFY_THROWS_EXCEPTION(
            std::out_of_range, StoredTokens::parseStoredExpiry(QStringLiteral("8640000000000001")));
        runBlocking(_store->write(QStringLiteral("expiresAt"), QStringLiteral("soon")));
        StoredTokens tokens(_store);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, runBlocking(tokens.loadFromStorage()));
        runBlocking(_store->remove(QStringLiteral("expiresAt")));
        StoredTokens far(_store);
        QVERIFY_THROWS_EXCEPTION(
            std::out_of_range,
            far.setFromValues(QStringLiteral("a"), QStringLiteral("b"), 8'640'000'000'001LL));
        QVERIFY(!far.accessToken());
    }

    // Nothing of a token ever lands in a file of this test's folders.
    void noTokenInAnyFile()
    {
        for (const char* secret : {"acc-123", "ref-456", "acc-late", "acc-mem", "secret-value"}) {
            QCOMPARE(testkit::filesContaining(_root, secret), QStringList());
            const QString home = qEnvironmentVariable("HOME");
            if (_keyring) {
                // gnome-keyring encrypts its file; the plain text must not be there either.
                QCOMPARE(testkit::filesContaining(home, secret), QStringList());
            }
        }
    }
};

QTEST_GUILESS_MAIN(StoredTokensTest)
#include "stored_tokens_test.moc"
