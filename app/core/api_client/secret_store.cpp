/*
 * Three secret stores behind one interface: an in-memory map, the system keychain through
 * QtKeychain jobs bounded by a time-out, and a fallback that uses the keychain until it reports
 * itself unavailable, then the memory map for the rest of the run. Keychain failures split in two:
 * SecretStoreUnavailable, for a time-out or an error that means no usable store, makes the
 * fallback switch; std::runtime_error, for the rest, goes on to the caller. After the switch,
 * entries held in the keychain are no longer read. defaultSecretStore builds the shared fallback
 * once, with a time-out from SORVAN_SECRET_STORE_TIMEOUT_MS or else 10 s.
 */
#include "app/core/api_client/secret_store.h"

#include "app/core/console.h"

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <QPromise>
#include <QTimer>

namespace sorvan::app {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    // A missing key gives nullopt; a stored empty value is still returned as present.
    auto it = _entries.find(key);
    if (it == _entries.end()) {
        co_return std::nullopt;
    }
    // g++ 12 moves from the operand of co_return even when it is not a local: copy first.
    std::optional<QString> value = it->second;
    co_return value;
}

QCoro::Task<void> MemorySecretStore::write(QString key, QString value)
{
    // Replaces any earlier value under the same key.
    _entries[key] = std::move(value);
    co_return;
}

QCoro::Task<void> MemorySecretStore::remove(QString key)
{
    // Erasing a key that is not there does nothing.
    _entries.erase(key);
    co_return;
}

namespace {

// What a finished job reported; text is filled only for read jobs.
struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Runs a job to its end or its time-out. The job deletes itself once finished; a job that never
// finishes is abandoned. The finished signal may come during start() already, so everything is
// connected before.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout, QString what)
{
    // The promise gets an empty optional on a time-out and an outcome from a finished job. It is
    // shared so that both the signal handler and the timer can still reach it after this coroutine
    // suspends.
    auto promise = std::make_shared<QPromise<std::optional<JobOutcome>>>();
    // Whichever of finished and the timer comes first sets settled and answers the promise; the
    // later one returns without touching it, so the promise gets one result.
    auto settled = std::make_shared<bool>(false);
    QFuture<std::optional<JobOutcome>> future = promise->future();
    promise->start();
    job->setAutoDelete(true);
    // Keeps QtKeychain from falling back to insecure storage, so a machine without a real store
    // gives a job error for meansNoStore to judge.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, [promise, settled](QKeychain::Job* j) {
        if (*settled) {
            return;
        }
        *settled = true;
        JobOutcome o{j->error(), j->errorString(), {}};
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j)) {
            o.text = read->textData();
        }
        promise->addResult(std::optional<JobOutcome>(std::move(o)));
        promise->finish();
    });
    // On a time-out the job is left running; if it finishes later, its finished signal is ignored
    // through settled, and auto-delete still frees it.
    QTimer::singleShot(timeout, [promise, settled]() {
        if (*settled) {
            return;
        }
        *settled = true;
        promise->addResult(std::optional<JobOutcome>());
        promise->finish();
    });
    job->start();
    const std::optional<JobOutcome> outcome = co_await future;
    // Empty means the timer won: e.g. a read with the default time-out throws that the store did
    // not answer a read within 10000 ms.
    if (!outcome) {
        throw SecretStoreUnavailable(
            QStringLiteral("the secret store did not answer %1 within %2 ms")
                .arg(what)
                .arg(timeout.count())
                .toStdString());
    }
    co_return *outcome;
}

bool meansNoStore(QKeychain::Error e)
{
    // These errors mean no usable keychain, a user's refusal and OtherError included; any other
    // error code goes up as a plain runtime_error through raiseJobError.
    switch (e) {
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
        case QKeychain::OtherError:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void raiseJobError(const JobOutcome& job, const QString& what)
{
    const QString text = QStringLiteral("secret store failed to %1: %2").arg(what, job.errorString);
    if (meansNoStore(job.error)) {
        throw SecretStoreUnavailable(text.toStdString());
    }
    throw std::runtime_error(text.toStdString());
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _timeout(timeout)
{}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    // Allocated on the heap; runJob sets it to delete itself once finished.
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    const JobOutcome done = co_await runJob(job, _timeout, QStringLiteral("a read"));
    // A missing entry is not an error: the read gives nullopt.
    if (done.error == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (done.error != QKeychain::NoError) {
        raiseJobError(done, QStringLiteral("read ") + key);
    }
    co_return done.text;
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome done = co_await runJob(job, _timeout, QStringLiteral("a write"));
    if (done.error != QKeychain::NoError) {
        raiseJobError(done, QStringLiteral("write ") + key);
    }
}

QCoro::Task<void> KeychainSecretStore::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    const JobOutcome done = co_await runJob(job, _timeout, QStringLiteral("a removal"));
    // Removing an entry that is not there counts as done.
    if (done.error != QKeychain::NoError && done.error != QKeychain::EntryNotFound) {
        raiseJobError(done, QStringLiteral("remove ") + key);
    }
}

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> primary)
    : _primary(std::move(primary))
{}

void FallbackSecretStore::switchToMemory(const QString& why)
{
    // Switches once: later calls neither log again nor change anything.
    if (_memoryOnly) {
        return;
    }
    _memoryOnly = true;
    consoleError(QStringLiteral("No secret store available (") + why +
                 QStringLiteral("): login tokens are kept in memory for this run only."));
}

QCoro::Task<std::optional<QString>> FallbackSecretStore::read(QString key)
{
    if (!_memoryOnly) {
        // Only SecretStoreUnavailable moves to memory, and this same call is then answered by the
        // memory store; a runtime_error from the keychain passes through and keeps the keychain in
        // use.
        try {
            co_return co_await _primary->read(key);
        } catch (const SecretStoreUnavailable& e) {
            switchToMemory(QString::fromStdString(e.what()));
        }
    }
    co_return co_await _memory.read(key);
}

QCoro::Task<void> FallbackSecretStore::write(QString key, QString value)
{
    if (!_memoryOnly) {
        try {
            // value is passed as an lvalue to a by-value parameter, so it is copied and still
            // whole for the memory write if the keychain turns out unavailable.
            co_await _primary->write(key, value);
            co_return;
        } catch (const SecretStoreUnavailable& e) {
            switchToMemory(QString::fromStdString(e.what()));
        }
    }
    co_await _memory.write(key, value);
}

QCoro::Task<void> FallbackSecretStore::remove(QString key)
{
    if (!_memoryOnly) {
        try {
            co_await _primary->remove(key);
            co_return;
        } catch (const SecretStoreUnavailable& e) {
            switchToMemory(QString::fromStdString(e.what()));
        }
    }
    co_await _memory.remove(key);
}

std::shared_ptr<SecretStore> defaultSecretStore()
{
    // Built on the first call and shared by every caller after it; the keychain service name is
    // fixed.
    static std::shared_ptr<SecretStore> store = [] {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("SORVAN_SECRET_STORE_TIMEOUT_MS", &ok);
        // A missing, unparsable, zero or negative value gives the 10000 ms default; e.g. "2500"
        // gives each job 2.5 s.
        const auto timeout = std::chrono::milliseconds(ok && ms > 0 ? ms : 10000);
        return std::make_shared<FallbackSecretStore>(
            std::make_unique<KeychainSecretStore>(QStringLiteral("sorvan-databrowser"), timeout));
    }();
    return store;
}

}  // namespace sorvan::app
