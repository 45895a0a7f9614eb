/*
 * Keeps the interface settings in one per-user INI store and makes most reads and writes wait for
 * init(). Until init() has run, the getters give their defaults or nullopt. The theme and the
 * service address are written and flushed at once. Each panel width goes through its own
 * single-shot timer, so only the last value within the debounce interval reaches the store. The
 * service address is taken from the environment first, then from the store.
 */
#include "app/core/settings_manager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace sorvan::app {

namespace {

const QString kThemeModeKey = QStringLiteral("themeMode");
const QString kDsListPanelWidthKey = QStringLiteral("dsListPanelWidth");
const QString kJsonPanelWidthKey = QStringLiteral("jsonPanelWidth");
const QString kServiceRootKey = QStringLiteral("serviceRootAddress");

// Set only by init(). readDouble, the theme calls and debouncedWrite all check it.
bool g_initialised = false;
std::optional<ApplicationInfo> g_appInfo;

std::optional<double> readDouble(const QString& key)
{
    if (!g_initialised) {
        return std::nullopt;
    }
    const QVariant v = sharedPreferences().value(key);
    if (!v.isValid()) {
        return std::nullopt;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return d;
}

// One pending write per key; a new value replaces the pending one.
struct PendingWidth
{
    QString key;
    // A QPointer, so a timer destroyed with its application parent reads as null, and the next
    // write creates a new one.
    QPointer<QTimer> timer;
    double value = 0;
};

PendingWidth g_dsListWidth{kDsListPanelWidthKey, {}, 0};
PendingWidth g_jsonWidth{kJsonPanelWidthKey, {}, 0};

void debouncedWrite(PendingWidth& pending, double width)
{
    if (!g_initialised || !QCoreApplication::instance()) {
        return;
    }
    pending.value = width;
    // The timer is created and connected once per key. Later calls only replace value and restart
    // the timer. Widths 300, 310 and 320 within 500 ms therefore write only 320.
    if (!pending.timer) {
        pending.timer = new QTimer(QCoreApplication::instance());
        pending.timer->setSingleShot(true);
        pending.timer->setInterval(SettingsManager::kPanelWidthDebounceMs);
        // The lambda reads pending.value when the timer fires, not when it is connected. pending
        // is a namespace-level object, so the captured reference stays valid.
        QObject::connect(pending.timer, &QTimer::timeout, pending.timer, [&pending]() {
            QSettings& s = sharedPreferences();
            s.setValue(pending.key, pending.value);
            s.sync();
        });
    }
    pending.timer->start();  // restarts a running timer
}

}  // namespace

QSettings& sharedPreferences()
{
    // A function-local static: initialised once, on the first call from init() or from any earlier
    // caller.
    static QSettings* settings =
        new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("sorvan"),
                      QStringLiteral("databrowser"));
    return *settings;
}

void SettingsManager::init()
{
    sharedPreferences();
    g_appInfo = ApplicationInfo{QCoreApplication::applicationName(),
                                QCoreApplication::applicationVersion()};
    g_initialised = true;
}

bool SettingsManager::isInitialised()
{
    return g_initialised;
}

bool SettingsManager::getIsDarkMode()
{
    if (!g_initialised) {
        return true;
    }
    const QVariant v = sharedPreferences().value(kThemeModeKey);
    // Dark is the default both before init() and when no theme has been stored.
    return v.isValid() ? v.toBool() : true;
}

void SettingsManager::setIsDarkMode(bool value)
{
    if (!g_initialised) {
        return;
    }
    QSettings& s = sharedPreferences();
    s.setValue(kThemeModeKey, value);
    s.sync();
}

std::optional<double> SettingsManager::getDsListPanelWidth()
{
    return readDouble(kDsListPanelWidthKey);
}

std::optional<double> SettingsManager::getJsonPanelWidth()
{
    return readDouble(kJsonPanelWidthKey);
}

void SettingsManager::setDsListPanelWidth(double width)
{
    debouncedWrite(g_dsListWidth, width);
}

void SettingsManager::setJsonPanelWidth(double width)
{
    debouncedWrite(g_jsonWidth, width);
}

std::optional<ApplicationInfo> SettingsManager::applicationInfo()
{
    return g_appInfo;
}

QString SettingsManager::defaultServiceRootAddress()
{
    return QStringLiteral("https://brannoc.sorvan.internal");
}

QString SettingsManager::serviceRootAddress()
{
    // A non-empty environment value wins even before init(). A stored empty string falls through
    // to the default, just as a missing key does.
    const QByteArray env = qgetenv("SORVAN_SERVICE_URL");
    if (!env.isEmpty()) {
        return QString::fromUtf8(env);
    }
    const QString stored = sharedPreferences().value(kServiceRootKey).toString();
    return stored.isEmpty() ? defaultServiceRootAddress() : stored;
}

void SettingsManager::setServiceRootAddress(const QString& address)
{
    QSettings& s = sharedPreferences();
    s.setValue(kServiceRootKey, address);
    s.sync();
}

}  // namespace sorvan::app
