#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "testing/user_folders.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace sorvan::app;

class SettingsTest : public QObject
{
    Q_OBJECT
private:
    QString _root;
    QString iniPath() const { return _root + QStringLiteral("/config/sorvan/databrowser.ini"); }
    // What a fresh reader of the file sees.
    QVariant onDisk(const QString& key) const
    {
        return QSettings(iniPath(), QSettings::IniFormat).value(key);
    }
    // The premise of every function after the first: the settings opened on an empty store.
    // Nothing may be pending then: each function waits for the writes it starts.
    static void initOnEmptyStore()
    {
        sharedPreferences().clear();
        sharedPreferences().sync();
        SettingsManager::init();
    }

private slots:
    void initTestCase()
    {
        _root = sorvan::testkit::isolateUserFolders(QStringLiteral("settings"));
        QCoreApplication::setApplicationName(QStringLiteral("sorvan_databrowser"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    }

    // The only function that needs a process of its own: nothing can close the settings again.
    void defaultsBeforeInit()
    {
        QVERIFY2(!SettingsManager::isInitialised(), "the settings were opened before");
        QVERIFY(!SettingsManager::applicationInfo().has_value());
        QVERIFY(SettingsManager::getIsDarkMode());
        QVERIFY(!SettingsManager::getDsListPanelWidth().has_value());
        SettingsManager::setIsDarkMode(false);  // ignored before init
        SettingsManager::init();
        QVERIFY(SettingsManager::getIsDarkMode());
        QVERIFY(!onDisk(QStringLiteral("themeMode")).isValid());
    }

    void emptyStoreAfterInit()
    {
        initOnEmptyStore();
        QVERIFY(SettingsManager::applicationInfo().has_value());
        QCOMPARE(SettingsManager::applicationInfo()->name, QStringLiteral("sorvan_databrowser"));
        QCOMPARE(SettingsManager::applicationInfo()->version, QStringLiteral("1.2.3"));
        QVERIFY(SettingsManager::getIsDarkMode());
        QVERIFY(!SettingsManager::getDsListPanelWidth().has_value());
        QVERIFY(!SettingsManager::getJsonPanelWidth().has_value());
    }

    void themeToggleIsStoredAndNotified()
    {
        initOnEmptyStore();
        ThemeNotifier theme(SettingsManager::getIsDarkMode());
        QSignalSpy spy(&theme, &ThemeNotifier::changed);
        theme.toggleTheme();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!theme.isDark());
        QCOMPARE(onDisk(QStringLiteral("themeMode")).toBool(), false);
        QVERIFY(!SettingsManager::getIsDarkMode());
        const ThemeSpec light = theme.getTheme();
        QCOMPARE(light.surfaceVariant.rgba(), 0xFFF3F2F1u);
        QCOMPARE(light.onInverseSurface.rgba(), 0xFFFFFFFFu);
        theme.toggleTheme();
        QCOMPARE(theme.getTheme().background.rgba(), 0xFF31302Fu);
        QCOMPARE(theme.getTheme().onInverseSurface.rgba(), 0xFF181818u);
        QCOMPARE(onDisk(QStringLiteral("themeMode")).toBool(), true);
        QCOMPARE(colorText(light.seed), QStringLiteral("Color(0xff6750a4)"));
    }

    // Ten changes 100 ms apart, a second in all: nothing is written while they come, only the
    // last once they stop. A loaded machine may stretch a step past the debounce, which then
    // rightly writes on the way: such a run shows nothing and is made again, with new values.
    void burstOfWidthChangesStoresTheLast()
    {
        initOnEmptyStore();
        const QString key = QStringLiteral("dsListPanelWidth");
        // A coarse timer may fire up to 5 % early.
        const qint64 quiet = SettingsManager::kPanelWidthDebounceMs * 9 / 10;
        bool shown = false;
        double last = 0;
        for (int run = 0; run < 5 && !shown; ++run) {
            const QVariant before = onDisk(key);
            bool stretched = false;
            QElapsedTimer sinceChange;
            for (int i = 1; i <= 10; ++i) {
                stretched = stretched || (i > 1 && sinceChange.elapsed() >= quiet);
                last = 100.0 + 10 * run + i;
                SettingsManager::setDsListPanelWidth(last);
                sinceChange.start();
                if (i < 10) {
                    QTest::qWait(100);
                }
            }
            if (!stretched) {
                QCOMPARE(onDisk(key), before);
                shown = true;
            }
            QTRY_COMPARE_WITH_TIMEOUT(onDisk(key).toDouble(), last, 10000);
        }
        QVERIFY2(shown, "every run had a step longer than the debounce");
        QCOMPARE(*SettingsManager::getDsListPanelWidth(), last);
    }

    // Changing the JSON width right after the list width must not lose the list width.
    void bothWidthsAreStored()
    {
        initOnEmptyStore();
        SettingsManager::setDsListPanelWidth(321.5);
        QTest::qWait(50);
        SettingsManager::setJsonPanelWidth(456.25);
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(QStringLiteral("jsonPanelWidth")).toDouble(), 456.25,
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(QStringLiteral("dsListPanelWidth")).toDouble(), 321.5,
                                  10000);
        QCOMPARE(*SettingsManager::getJsonPanelWidth(), 456.25);
    }

    void serviceAddressSetting()
    {
        initOnEmptyStore();
        qunsetenv("SORVAN_SERVICE_URL");
        QCOMPARE(SettingsManager::serviceRootAddress(),
                 SettingsManager::defaultServiceRootAddress());
        SettingsManager::setServiceRootAddress(QStringLiteral("http://127.0.0.1:9999"));
        QCOMPARE(SettingsManager::serviceRootAddress(), QStringLiteral("http://127.0.0.1:9999"));
        qputenv("SORVAN_SERVICE_URL", "http://127.0.0.1:1234");
        QCOMPARE(SettingsManager::serviceRootAddress(), QStringLiteral("http://127.0.0.1:1234"));
        qunsetenv("SORVAN_SERVICE_URL");
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
