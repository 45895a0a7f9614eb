#include "app/core/settings_manager.h"
#include "app/core/theme_notifier.h"
#include "testing/user_folders.h"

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

private slots:
    void initTestCase()
    {
        _root = sorvan::testkit::isolateUserFolders(QStringLiteral("settings"));
        QCoreApplication::setApplicationName(QStringLiteral("sorvan_databrowser"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    }

    void defaultsBeforeInit()
    {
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
        QCOMPARE(SettingsManager::applicationInfo()->name, QStringLiteral("sorvan_databrowser"));
        QCOMPARE(SettingsManager::applicationInfo()->version, QStringLiteral("1.2.3"));
        QVERIFY(SettingsManager::getIsDarkMode());
        QVERIFY(!SettingsManager::getDsListPanelWidth().has_value());
        QVERIFY(!SettingsManager::getJsonPanelWidth().has_value());
    }

    void themeToggleIsStoredAndNotified()
    {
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

    void burstOfWidthChangesStoresTheLast()
    {
        for (int i = 1; i <= 10; ++i) {
            SettingsManager::setDsListPanelWidth(100.0 + i);
            QTest::qWait(100);
        }
        QVERIFY(!onDisk(QStringLiteral("dsListPanelWidth")).isValid());
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(QStringLiteral("dsListPanelWidth")).toDouble(), 110.0,
                                  2000);
        QCOMPARE(*SettingsManager::getDsListPanelWidth(), 110.0);
    }

    // Changing the JSON width right after the list width must not lose the list width.
    void bothWidthsAreStored()
    {
        SettingsManager::setDsListPanelWidth(321.5);
        QTest::qWait(50);
        SettingsManager::setJsonPanelWidth(456.25);
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(QStringLiteral("jsonPanelWidth")).toDouble(), 456.25,
                                  2000);
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(QStringLiteral("dsListPanelWidth")).toDouble(), 321.5,
                                  2000);
        QCOMPARE(*SettingsManager::getJsonPanelWidth(), 456.25);
    }

    void serviceAddressSetting()
    {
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
