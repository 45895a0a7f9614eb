#pragma once

#include <QString>

#include <optional>

class QSettings;

namespace sorvan::app {

// The application's own name and version, shown by the "About" entry.
struct ApplicationInfo
{
    QString name;
    QString version;
};

// The user's interface settings in the per-user preferences store: theme, the two panel widths,
// and the service's root address. Class-wide state only.
class SettingsManager
{
public:
    SettingsManager() = delete;

    // Opens the preferences store and reads the application info. Call once QCoreApplication
    // exists; reads before it give the defaults, writes before it do nothing.
    static void init();
    static bool isInitialised();

    static bool getIsDarkMode();
    // Written and flushed before it returns; nothing happens before init().
    static void setIsDarkMode(bool value);

    static std::optional<double> getDsListPanelWidth();
    static std::optional<double> getJsonPanelWidth();
    // Debounced writes (500 ms). Each width has its own timer, so changing one width does not
    // cancel a pending write of the other.
    static void setDsListPanelWidth(double width);
    static void setJsonPanelWidth(double width);

    static std::optional<ApplicationInfo> applicationInfo();

    // Root address of the service, e.g. "https://host:port". The environment variable
    // SORVAN_SERVICE_URL overrides the stored setting; without either the built-in default holds.
    static QString serviceRootAddress();
    static void setServiceRootAddress(const QString& address);
    static QString defaultServiceRootAddress();

    static constexpr int kPanelWidthDebounceMs = 500;
};

// The one per-user preferences store of the process, opened on first use. Shared by the settings
// and the stored search selection.
QSettings& sharedPreferences();

}  // namespace sorvan::app
