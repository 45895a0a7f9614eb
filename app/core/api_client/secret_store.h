#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace sorvan::app {

// The protected per-user store of the login tokens: entries by name, text values.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an absent entry is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The store does not answer (no secret service, locked, timed out).
class SecretStoreUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Entries held only in this process's memory.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    std::map<QString, QString> _entries;
};

// The desktop's Secret Service through qtkeychain. Every job has its own time-out, since a
// locked keyring can wait forever on a password prompt. Failures that mean "no store here"
// raise SecretStoreUnavailable.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("sorvan-databrowser"),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
    std::chrono::milliseconds _timeout;
};

// Uses the keychain while it answers; once it does not, says why on the console and keeps the
// entries in memory for the rest of the run. Nothing is ever written in the clear.
class FallbackSecretStore : public SecretStore
{
public:
    explicit FallbackSecretStore(std::unique_ptr<SecretStore> primary);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    bool isMemoryOnly() const { return _memoryOnly; }

private:
    void switchToMemory(const QString& why);

    std::unique_ptr<SecretStore> _primary;
    MemorySecretStore _memory;
    bool _memoryOnly = false;
};

// The process-wide store used by the stored tokens (keychain with in-memory fallback). The time-out
// can be changed with SORVAN_SECRET_STORE_TIMEOUT_MS.
std::shared_ptr<SecretStore> defaultSecretStore();

}  // namespace sorvan::app
