/*
 * StoredTokens keeps the access token, refresh token and expiry in memory and mirrors them into a
 * SecretStore under three fixed entry names. Every call that touches the store is enqueued on one
 * SerialQueue, so reads, writes and removals run in the order they were started. setFromValues
 * starts a write without waiting for it, and settled() lets a caller wait for that write. The
 * expiry is kept as decimal milliseconds text and is parsed back strictly on load.
 */
#include "app/core/api_client/stored_tokens.h"

#include "app/core/api_client/secret_store.h"
#include "app/core/console.h"

#include <functional>
#include <stdexcept>

namespace sorvan::app {

namespace {

const QString kAccessTokenKey = QStringLiteral("accessToken");
const QString kRefreshTokenKey = QStringLiteral("refreshToken");
const QString kExpiresAtKey = QStringLiteral("expiresAt");

// Bounds the value before a DateTime is built. For example, 8'640'000'000'000'001 throws
// std::out_of_range.
DateTime fromMsChecked(int64_t ms)
{
    if (ms > kMaxDateTimeMs || ms < -kMaxDateTimeMs) {
        throw std::out_of_range("Invalid expiry: " + std::to_string(ms) +
                                " milliseconds from the epoch is outside the date-time range");
    }
    return DateTime::fromMillisecondsSinceEpoch(ms);
}

}  // namespace

StoredTokens::StoredTokens(std::shared_ptr<SecretStore> store) : _store(std::move(store)) {}

void StoredTokens::setFromValues(const QString& accessToken, const QString& refreshToken,
                                 int64_t expiresAtSeconds)
{
    // The check is in seconds so that the multiplication below cannot overflow int64. The limit is
    // 8'640'000'000'000 seconds, which times 1000 still fits.
    if (expiresAtSeconds > kMaxDateTimeMs / 1000 || expiresAtSeconds < -kMaxDateTimeMs / 1000) {
        throw std::out_of_range("Invalid expiry: " + std::to_string(expiresAtSeconds) +
                                " seconds from the epoch is outside the date-time range");
    }
    const DateTime expiry = fromMsChecked(expiresAtSeconds * 1000);
    // Nothing is assigned until the expiry has passed both checks, so a rejected expiry leaves the
    // earlier values in place.
    _accessToken = accessToken;
    _refreshToken = refreshToken;
    _expiresAt = expiry;
    startDetached(toStorage());
}

QCoro::Task<void> StoredTokens::toStorage()
{
    // Checked when toStorage() is called, before anything is enqueued.
    if (!_accessToken || !_refreshToken || !_expiresAt) {
        throw std::logic_error("StoredTokens.toStorage: all three token values must be present");
    }
    if (!_persistent) {
        // The removal is still queued, so it runs after any write that was enqueued earlier.
        std::function<QCoro::Task<void>()> remove = [this]() { return removeAll(); };
        co_await _queue.enqueue(std::move(remove));
        co_return;
    }
    // The values are taken now: a later change in memory does not alter this write.
    QString access = *_accessToken;
    QString refresh = *_refreshToken;
    QString expiry = QString::number(_expiresAt->millisecondsSinceEpoch());
    // The lambda captures `this`, so the object must outlive every queued operation.
    std::function<QCoro::Task<void>()> write = [this, access, refresh, expiry]() {
        return writeAll(access, refresh, expiry);
    };
    co_await _queue.enqueue(std::move(write));
}

QCoro::Task<void> StoredTokens::writeAll(QString access, QString refresh, QString expiry)
{
    co_await _store->write(kAccessTokenKey, access);
    co_await _store->write(kRefreshTokenKey, refresh);
    co_await _store->write(kExpiresAtKey, expiry);
}

QCoro::Task<void> StoredTokens::removeAll()
{
    co_await _store->remove(kAccessTokenKey);
    co_await _store->remove(kRefreshTokenKey);
    co_await _store->remove(kExpiresAtKey);
}

DateTime StoredTokens::parseStoredExpiry(const QString& text)
{
    // Decimal digits with an optional sign, nothing else.
    const QString t = text;
    // A lone sign fails the check, because at least one character must follow it. For "-5", start
    // is 1 and the one digit passes.
    int start = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
    bool digits = t.size() > start;
    for (int i = start; i < t.size() && digits; ++i) {
        // isDigit also accepts non-ASCII digits, so code points of 128 and above are refused.
        digits = t[i].isDigit() && t[i].unicode() < 128;
    }
    bool ok = false;
    // ok is false when the digits overflow qlonglong, for example with a 20-digit value.
    const qlonglong ms = digits ? t.toLongLong(&ok) : 0;
    if (!digits || !ok) {
        throw std::invalid_argument("Invalid stored expiry: \"" + text.toStdString() + "\"");
    }
    return fromMsChecked(ms);
}

QCoro::Task<void> StoredTokens::loadFromStorage()
{
    std::optional<QString> access, refresh, expiry;
    // Capturing the locals by reference is fine here, because they are read only after the queued
    // task has completed.
    std::function<QCoro::Task<void>()> readAll = [&]() -> QCoro::Task<void> {
        access = co_await _store->read(kAccessTokenKey);
        refresh = co_await _store->read(kRefreshTokenKey);
        expiry = co_await _store->read(kExpiresAtKey);
    };
    co_await _queue.enqueue(std::move(readAll));
    _accessToken = access;
    _refreshToken = refresh;
    // A missing expiry entry becomes nullopt. A malformed one throws here, after both tokens have
    // already been replaced.
    _expiresAt = expiry ? std::optional<DateTime>(parseStoredExpiry(*expiry)) : std::nullopt;
    consoleTrace(QStringLiteral("loaded expiration: ") +
                 (_expiresAt ? dateTimeText(*_expiresAt) : QStringLiteral("null")));
}

QCoro::Task<void> StoredTokens::removeFromStorage()
{
    std::function<QCoro::Task<void>()> remove = [this]() { return removeAll(); };
    co_await _queue.enqueue(std::move(remove));
}

QCoro::Task<void> StoredTokens::settled()
{
    // This empty task ends only after every operation enqueued before it has ended.
    std::function<QCoro::Task<void>()> nothing = []() -> QCoro::Task<void> { co_return; };
    co_await _queue.enqueue(std::move(nothing));
}

void StoredTokens::clear()
{
    // Neither the store nor the persistence flag is touched.
    _accessToken.reset();
    _refreshToken.reset();
    _expiresAt.reset();
}

}  // namespace sorvan::app
