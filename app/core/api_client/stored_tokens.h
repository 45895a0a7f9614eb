#pragma once

#include "app/core/async_utils.h"
#include "common/date_time.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace sorvan::app {

class SecretStore;

// Access token, refresh token and expiry, in memory and in the protected per-user secret store.
// Store operations run one after the other, so a removal at log-out cannot be overtaken by a
// write started before it.
class StoredTokens
{
public:
    explicit StoredTokens(std::shared_ptr<SecretStore> store);

    const std::optional<QString>& accessToken() const { return _accessToken; }
    const std::optional<QString>& refreshToken() const { return _refreshToken; }
    const std::optional<DateTime>& expiresAt() const { return _expiresAt; }

    void setAccessToken(std::optional<QString> v) { _accessToken = std::move(v); }
    void setRefreshToken(std::optional<QString> v) { _refreshToken = std::move(v); }
    void setExpiresAt(std::optional<DateTime> v) { _expiresAt = std::move(v); }

    // Sets the three values (expiry given in seconds since the epoch) and starts the store write
    // without waiting for it. Fails with std::out_of_range for an expiry beyond the date range.
    void setFromValues(const QString& accessToken, const QString& refreshToken,
                       int64_t expiresAtSeconds);

    // When false (login without "Remember me") the tokens stay in memory only: toStorage removes
    // any stored entries instead of writing them.
    void setPersistent(bool persistent) { _persistent = persistent; }
    bool isPersistent() const { return _persistent; }

    QCoro::Task<void> toStorage();
    QCoro::Task<void> loadFromStorage();
    // Removes the three entries; the values in memory stay (see clear()).
    QCoro::Task<void> removeFromStorage();
    // Forgets the values held in memory.
    void clear();
    // Completes once every store operation started before it has ended (the writes and removals
    // that nobody awaits).
    QCoro::Task<void> settled();

    // Parses the stored expiry text: decimal milliseconds since the epoch.
    static DateTime parseStoredExpiry(const QString& text);

private:
    QCoro::Task<void> writeAll(QString access, QString refresh, QString expiry);
    QCoro::Task<void> removeAll();

    std::shared_ptr<SecretStore> _store;
    SerialQueue _queue;
    std::optional<QString> _accessToken;
    std::optional<QString> _refreshToken;
    std::optional<DateTime> _expiresAt;
    bool _persistent = true;
};

// The largest distance from the epoch a date-time may have, in milliseconds.
constexpr int64_t kMaxDateTimeMs = 8'640'000'000'000'000LL;

}  // namespace sorvan::app
