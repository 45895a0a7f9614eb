#include "app/core/api_client/api_client.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/api_client/preferences_store.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/core/settings_manager.h"
#include "testing/user_folders.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace sorvan;
using namespace sorvan::app;

namespace {

brannoc::ScopeRead scope(const std::string& uuid = "0a1b2c3d-0000-4000-8000-00000000000a")
{
    return brannoc::ScopeRead::create([&](brannoc::ScopeRead::Builder& b) {
        b.name("Cryo \"lab\"").uuid(uuid).description("d").archived(false);
        b.created(DateTime::utc(2024, 1, 2, 3, 4, 5, 6, 7));
        b.modified(DateTime::utc(2024, 1, 3));
    });
}

}  // namespace

// Runs under TZ=Asia/Kolkata (+05:30), so a local day is not a UTC day.
class SelectionTest : public QObject
{
    Q_OBJECT
private:
    QString _root;
    QuerySelectionNotifier& sel() { return QuerySelectionNotifier::instance(); }
    QString iniPath() const { return _root + QStringLiteral("/config/sorvan/databrowser.ini"); }
    QString onDisk(const char* key) const
    {
        return QSettings(iniPath(), QSettings::IniFormat).value(QLatin1String(key)).toString();
    }

private slots:
    void initTestCase() { _root = testkit::isolateUserFolders(QStringLiteral("selection")); }
    void init()
    {
        sel().clear();
        sel().updateRanking(std::nullopt);
        PreferencesStore().removeFromStorage();
    }

    void attributeRules()
    {
        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        sel().updateDate(DateTime::local(2024, 3, 5));
        sel().addAttribute("x", "a");
        QVERIFY(!sel().date());  // adding an attribute clears the day
        sel().addAttribute("x", "a");
        sel().addAttribute("y", "b");
        sel().removeAttribute("x", "a");
        QCOMPARE(sel().attributes().at("x"), brannoc::StringList{"a"});
        sel().removeAttribute("x", "a");
        QVERIFY(!sel().attributes().contains("x"));
        QCOMPARE(spy.count(), 6);
        try {
            sel().removeAttribute("y", "zz");
            QFAIL("removing an unselected value must fail");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Trying to remove item zz that does not exist in category y "
                                    "in the attributesSelection."));
        }
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, sel().removeAttribute("none", "a"));
        QCOMPARE(spy.count(), 6);
        QVERIFY(sel().containsAttribute("y", "b"));
        QVERIFY(!sel().containsAttribute("q", "b"));

        sel().updateDate(DateTime::local(2024, 3, 5));
        sel().updateScope(scope());
        QVERIFY(!sel().date());  // choosing a scope clears the day
        sel().updateRanking(1);
        sel().clear();
        QCOMPARE(spy.count(), 9);  // clear does not notify
        QVERIFY(!sel().scope() && !sel().date() && sel().attributes().empty());
        QCOMPARE(sel().ranking(), std::optional<int64_t>(1));
        QCOMPARE(QString::fromStdString(sel().getDatsetSelection().toJson().dump()),
                 QStringLiteral("{\"attributes\":{}}"));
    }

    void storedForm()
    {
        sel().updateScope(scope());
        sel().updateDate(DateTime::local(2024, 3, 5));
        sel().addAttribute("sample", "S1");
        sel().addAttribute("operator", "ann");
        sel().addAttribute("sample", "S2");
        PreferencesStore().updatePreferences();
        QCOMPARE(onDisk("dateSelection"), QStringLiteral("null"));  // the attribute cleared it
        QCOMPARE(onDisk("attributesSelection"),
                 QStringLiteral("{\"sample\":[\"S1\",\"S2\"],\"operator\":[\"ann\"]}"));
        QCOMPARE(
            onDisk("scopeSelection"),
            QStringLiteral(
                "{\"name\":\"Cryo \\\"lab\\\"\",\"uuid\":\"0a1b2c3d-0000-4000-8000-00000000000a\","
                "\"description\":\"d\",\"archived\":false,"
                "\"created\":\"2024-01-02T03:04:05.006007Z\","
                "\"modified\":\"2024-01-03T00:00:00.000Z\"}"));
        sel().updateDate(DateTime::local(2024, 3, 5));
        PreferencesStore().updatePreferences();
        QCOMPARE(onDisk("dateSelection"), QStringLiteral("\"2024-03-05T00:00:00.000\""));
    }

    // A new store restores what an earlier one wrote, and loading notifies nobody.
    void restoredAcrossStores()
    {
        sel().updateScope(scope());
        sel().addAttribute("sample", "S1");
        sel().addAttribute("operator", "ann");
        sel().updateDate(DateTime::local(2024, 3, 5));
        PreferencesStore().updatePreferences();
        sel().clear();

        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        PreferencesStore().loadPreferences();
        QCOMPARE(spy.count(), 0);
        QVERIFY(sel().scope());
        QCOMPARE(*sel().scope(), scope());
        QVERIFY(sel().date()->sameInstant(DateTime::local(2024, 3, 5)));
        QCOMPARE(sel().attributes().entries().front().first, std::string("sample"));
        QCOMPARE(sel().attributes().at("operator"), brannoc::StringList{"ann"});

        // A day without a scope comes back as it was.
        sel().clear();
        sel().updateDate(DateTime::local(2024, 3, 6));
        PreferencesStore().updatePreferences();
        sel().clear();
        PreferencesStore().loadPreferences();
        QVERIFY(!sel().scope());
        QVERIFY(sel().date()->sameInstant(DateTime::local(2024, 3, 6)));

        // Removed: a later start begins empty.
        PreferencesStore().removeFromStorage();
        sel().clear();
        PreferencesStore().loadPreferences();
        QVERIFY(!sel().scope() && !sel().date() && sel().attributes().empty());
    }

    void brokenStoredKeysStopTheLoadThere()
    {
        QSettings& s = sharedPreferences();
        s.setValue(QStringLiteral("dateSelection"), QStringLiteral("\"2024-03-07T00:00:00.000\""));
        s.setValue(QStringLiteral("scopeSelection"), QStringLiteral("{\"name\":\"only a name\"}"));
        s.setValue(QStringLiteral("attributesSelection"), QStringLiteral("{\"a\":[\"1\"]}"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PreferencesStore().loadPreferences());
        QVERIFY(sel().date());  // the key before the broken one stays applied
        QVERIFY(sel().attributes().empty());
        s.setValue(QStringLiteral("dateSelection"), QStringLiteral("{not json"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PreferencesStore().loadPreferences());
    }

    void searchRequestWithoutDay()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 ApiClient::buildDatasetSearch(sel(), std::nullopt));
        sel().updateScope(scope());
        sel().updateSearchQuery(QStringLiteral("qubit sweep"));
        sel().updateRanking(1);
        sel().addAttribute("sample", "S1");
        const auto search = ApiClient::buildDatasetSearch(sel(), std::nullopt);
        QCOMPARE(
            QString::fromStdString(search.toJson().dump()),
            QStringLiteral("{\"scope_uuids\":[\"0a1b2c3d-0000-4000-8000-00000000000a\"],"
                           "\"attributes\":{\"sample\":[\"S1\"]},\"search_query\":\"qubit sweep\","
                           "\"ranking\":1}"));
    }

    void searchRequestWithDay()
    {
        sel().updateScope(scope());
        sel().updateDate(DateTime::local(2024, 3, 5));  // 2024-03-04T18:30Z in Kolkata
        auto json = QString::fromStdString(
            ApiClient::buildDatasetSearch(sel(), std::nullopt).toJson().dump());
        QVERIFY2(json.contains(QStringLiteral("\"start_date\":\"2024-03-04T18:30:00.000Z\"")),
                 qPrintable(json));
        QVERIFY2(json.contains(QStringLiteral("\"end_date\":\"2024-03-05T18:30:00.000Z\"")),
                 qPrintable(json));
        QVERIFY(!json.contains(QStringLiteral("ranking")));
        // A poll for newer datasets keeps the day's end.
        const DateTime newest = DateTime::utc(2024, 3, 5, 10, 0, 0, 0, 123);
        json = QString::fromStdString(ApiClient::buildDatasetSearch(sel(), newest).toJson().dump());
        QVERIFY2(json.contains(QStringLiteral("\"start_date\":\"2024-03-05T10:00:00.000123Z\"")),
                 qPrintable(json));
        QVERIFY2(json.contains(QStringLiteral("\"end_date\":\"2024-03-05T18:30:00.000Z\"")),
                 qPrintable(json));
    }

    void localFilter()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 LocalDbManager::buildLocalFilter(sel(), std::nullopt, 1000, 0));
        sel().updateScope(scope());
        auto f = LocalDbManager::buildLocalFilter(sel(), std::nullopt, 1000, 0);
        QVERIFY(!f.startDate && !f.endDate);
        QCOMPARE(f.limit, 1000);
        sel().updateDate(DateTime::local(2024, 3, 5));
        f = LocalDbManager::buildLocalFilter(sel(), std::nullopt, 20, 40);
        QVERIFY(f.startDate->sameInstant(DateTime::local(2024, 3, 5)));
        QVERIFY(f.endDate->sameInstant(DateTime::local(2024, 3, 6)));
        QCOMPARE(f.offset, 40);
        // The poll's local search is bounded by the day's end too.
        const DateTime newest = DateTime::utc(2024, 3, 5, 1);
        f = LocalDbManager::buildLocalFilter(sel(), newest, 1000, 0);
        QVERIFY(f.startDate->sameInstant(newest));
        QVERIFY(f.endDate->sameInstant(DateTime::local(2024, 3, 6)));
        QCOMPARE(f.scopeUuids->front(), scope().uuid());
    }
};

QTEST_GUILESS_MAIN(SelectionTest)
#include "selection_test.moc"
