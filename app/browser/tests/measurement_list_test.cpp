// The dataset list driven as a user would, against the in-process stand-in service over loopback
// and a real local database file: paging and its requests, the merge of both sides, the footer,
// selection changes during fetches and polls, the poll window, failures and retries, favourites,
// downloads and the copy menu. Runs in Berlin time, so a local day is not a UTC day.

#include "app/browser/browser_combo/measurement_list.h"
#include "app/browser/browser_combo/dataset_copy_menu.h"
#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/browser/tests/list_seed.h"
#include "app/core/api_client/api_client.h"
#include "app/core/api_client/http_clients.h"
#include "app/core/api_client/local_db_manager.h"
#include "app/core/async_utils.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"
#include "app/core/browser_combo/opened_datasets_link.h"
#include "app/core/models/dataset_utils.h"
#include "app/core/models/query_selection_notifier.h"
#include "app/shell/snack_bar.h"
#include "service_client/http/http_client.h"
#include "service_client/model/serializers.h"
#include "testing/app_test_env.h"
#include "testing/image_check.h"
#include "testing/wait_bounds.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

using namespace sorvan;
using namespace sorvan::app;
using namespace sorvan::app::testing;
using sorvan::testkit::runBlocking;

namespace {

std::string queryValue(const standin::LoggedRequest& r, const std::string& key)
{
    for (const auto& [k, v] : r.query) {
        if (k == key) {
            return v;
        }
    }
    return "";
}

}  // namespace

class MeasurementListTest : public QObject
{
    Q_OBJECT
private:
    testkit::AppTestEnv _env;
    Tabs _tabs;
    std::unique_ptr<DsListNotifier> _datasets;
    std::unique_ptr<MeasurementList> _list;
    QStringList _reported;

    QuerySelectionNotifier& selection() { return QuerySelectionNotifier::instance(); }
    MeasurementListLoader& loader() { return _list->loader(); }
    QWidget* viewport() { return _list->listView()->viewport(); }

    // A list of its own for the scope (and day), shown at a fixed size, its first page loaded.
    void open(ScopeId scope, std::optional<DateTime> day = std::nullopt, bool wait = true)
    {
        selection().setScopeSilently(scopeRead(scope));
        selection().setDateSilently(day);
        _datasets = std::make_unique<DsListNotifier>();
        _list = std::make_unique<MeasurementList>(*_datasets);
        loader().setPollInterval(0);
        _list->setOpenedDatasets(&_tabs);
        _list->resize(320, 420);
        _list->show();
        if (wait) {
            QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
        }
    }
    bool idle() { return loader().loadedOnce() && !loader().isFetching(); }

    std::vector<standin::LoggedRequest> requests(const std::string& path)
    {
        std::vector<standin::LoggedRequest> out;
        for (const auto& r : _env.service->requestLog()) {
            if (r.listener == standin::Listener::Api && r.path == path) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::vector<standin::LoggedRequest> searches() { return requests("/api/v2/datasets/search/"); }
    // The searches of pages (with an offset) and of polls (without).
    size_t pageSearches(bool pages = true)
    {
        size_t n = 0;
        for (const auto& r : searches()) {
            n += queryValue(r, "offset").empty() != pages;
        }
        return n;
    }
    std::vector<std::string> listedUuids()
    {
        std::vector<std::string> out;
        for (const auto& d : _datasets->datasets()) {
            out.push_back(d.uuid());
        }
        return out;
    }
    bool onlyScope(ScopeId scope)
    {
        for (const auto& d : _datasets->datasets()) {
            if (d.scopeUuid() != scopeUuid(scope)) {
                return false;
            }
        }
        return true;
    }
    void scrollToEnd()
    {
        // Rows that just arrived are laid out on a later turn of the event loop; until then the
        // scroll bar's maximum is that of the rows before, where the bar already stands.
        _list->listView()->doItemsLayout();
        QScrollBar* bar = _list->listView()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    void clickPart(const std::string& uuid, TilePart part, Qt::MouseButton button = Qt::LeftButton)
    {
        _list->listView()->scrollTo(_list->model().index(_list->model().rowOf(uuid)));
        const QRect r = _list->partRect(uuid, part);
        QVERIFY2(r.isValid(), uuid.c_str());
        QTest::mouseClick(viewport(), button, {}, r.center());
    }
    const DatasetDB* entry(const std::string& uuid) { return _datasets->find(uuid); }
    void addLocal(const std::vector<SeedDataset>& datasets)
    {
        runBlocking(LocalDbManager::instance().executor().run([&](db::SqliteConnection& c) {
            testkit::insertLocalDatasets(c, seedScopes(), datasets);
        }));
    }
    // A stopped service comes back with the seed's state: log in anew.
    void restartService()
    {
        if (!_env.service || !_env.service->isRunning()) {
            _env.startService();
            QVERIFY(testkit::loginSeedUser());
        }
    }
    // Scrolls to the end and waits until the view has told the loader that it shows the last
    // row there: the event a check that no page was asked for rests on.
    void scrollToEndAndReport()
    {
        const int reports = loader().rowReports();
        QScrollBar* bar = _list->listView()->verticalScrollBar();
        _list->listView()->doItemsLayout();
        if (bar->value() == bar->maximum()) {
            bar->setValue(bar->maximum() - 1);  // a scroll that changes nothing reports nothing
        }
        scrollToEnd();
        QTRY_VERIFY_WITH_TIMEOUT(loader().rowReports() > reports &&
                                     loader().lastRowShown() == _list->model().rowCount() - 1,
                                 10000);
    }
    // Turns the wheel over the list until it stands at the end, once at least: scrolls of the
    // user.
    void wheelToEnd()
    {
        _list->listView()->doItemsLayout();
        QScrollBar* bar = _list->listView()->verticalScrollBar();
        int turns = 0;
        do {
            const QPointF at(viewport()->width() / 2.0, viewport()->height() / 2.0);
            QWheelEvent wheel(at, viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport(), &wheel);
        } while (bar->value() < bar->maximum() && ++turns < 500);
        QCOMPARE(bar->value(), bar->maximum());
    }
    void clickFooterRetry()
    {
        scrollToEnd();
        const QRect footer = _list->footerRect();
        QVERIFY(footer.isValid());
        QTest::mouseClick(viewport(), Qt::LeftButton, {},
                          MeasurementListTile::footerRetryRect(footer).center());
    }
    QString footerText() { return MeasurementListTile::footerText(_list->footerView()); }
    // The tool tip over the footer's words, as plain text; "" when none shows.
    QString footerToolTip()
    {
        QToolTip::hideText();
        QWidget* viewport = _list->listView()->viewport();
        const QRect footer = _list->footerRect();
        const QPoint at(footer.left() + 20, footer.center().y());
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        if (!QToolTip::isVisible()) {
            return QString();
        }
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        QToolTip::hideText();
        return shown.toPlainText();
    }
    // What the list reports as uncaught errors goes to _reported until the test ends.
    void collectReportedErrors()
    {
        setUncaughtErrorHandler(
            [this](std::exception_ptr error) { _reported << describeException(error); });
    }
    int64_t localRanking(const std::string& uuid)
    {
        auto row = runBlocking(LocalDbManager::instance().getDatasetsLocalFromUuid(uuid));
        return row ? row->dataset.ranking : -1;
    }

private slots:
    void initTestCase()
    {
        testkit::useFixedRendering();
        _env.init(QStringLiteral("list"), writeListSeed);
        _env.startService();
        QVERIFY(testkit::loginSeedUser());
        addLocal(localDatasets());
    }
    void cleanup()
    {
        _list.reset();
        _datasets.reset();
        setUncaughtErrorHandler({});
        _reported.clear();
        _tabs = Tabs();
        if (selection().searchQuery()) {
            selection().updateSearchQuery(std::nullopt);  // no list is left to refresh
        }
        auto& options = serviceHttpClient()->options();
        options.maxBodyBytes = brannoc::BaseOptions::kDefaultMaxBodyBytes;
        options.receiveTimeout = std::chrono::seconds(30);
        options.speedFloor = {kServiceFloorBytes, kServiceFloorWindow};
        restartService();
        _env.service->resetSwitches();
        _env.service->clearRequestLog();
        QGuiApplication::clipboard()->clear();
    }
    void cleanupTestCase() { _env.stopService(); }

    // Three service pages of 20 from offsets 0, 20 and 40, each asked only once the user has
    // scrolled near the end; the local side closes after its second, short page.
    void pagesLoadAsTheUserScrolls()
    {
        open(kPages);
        auto asked = searches();
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(queryValue(asked[0], "offset"), std::string("0"));
        QCOMPARE(queryValue(asked[0], "limit"), std::string("20"));
        // 20 shown of the up to 40 held; the footer turns while more may come.
        QCOMPARE(_list->model().datasetRows(), 20);
        QVERIFY(_datasets->datasets().size() > 20);
        QVERIFY(_list->model().hasFooter());
        QCOMPARE(_list->footerView().allLoaded, false);
        QCOMPARE(MeasurementListTile::footerText(_list->footerView()), QString());

        // Scrolling within the first rows asks for nothing: the view says it shows them, and no
        // fetch starts.
        const int reports = loader().rowReports();
        _list->listView()->scrollTo(_list->model().index(8), QAbstractItemView::PositionAtBottom);
        QTRY_VERIFY(loader().rowReports() > reports);
        QVERIFY(loader().lastRowShown() >= 8 && loader().lastRowShown() < 15);
        QVERIFY(!loader().isFetching());
        QCOMPARE(searches().size(), size_t(1));

        scrollToEnd();
        QTRY_COMPARE(searches().size(), size_t(2));
        QTRY_VERIFY(idle());
        QCOMPARE(queryValue(searches()[1], "offset"), std::string("20"));
        QCOMPARE(_list->model().datasetRows(), 40);
        QVERIFY(loader().localExhausted());
        QVERIFY(!loader().remoteExhausted());

        scrollToEnd();
        QTRY_COMPARE(searches().size(), size_t(3));
        QTRY_VERIFY(loader().allLoaded());
        QCOMPARE(queryValue(searches()[2], "offset"), std::string("40"));
        QCOMPARE(queryValue(searches()[2], "limit"), std::string("20"));
        QCOMPARE(MeasurementListTile::footerText(_list->footerView()),
                 QStringLiteral("No more data to load"));

        // Everything, once: 50 from the service, 20 only here; 10 on both sides, merged.
        const auto uuids = listedUuids();
        QCOMPARE(uuids.size(), size_t(kPagesRemote + kPagesLocalOnly));
        QCOMPARE(std::set<std::string>(uuids.begin(), uuids.end()).size(), uuids.size());
        QCOMPARE(_list->model().datasetRows(), int(uuids.size()));
        for (int i = 0; i < kPagesRemote; ++i) {
            const DatasetDB* d = entry(pagesRemoteUuid(i));
            QVERIFY(d);
            QCOMPARE(d->isLocal(), i >= 5 && i < 15);
            QVERIFY(d->isRemote());
        }
        for (int j = 0; j < kPagesLocalOnly; ++j) {
            QVERIFY(entry(pagesLocalUuid(j)) && !entry(pagesLocalUuid(j))->isRemote());
        }
        // Newest first; the three equal times by uuid.
        const auto& all = _datasets->datasets();
        for (size_t i = 1; i < all.size(); ++i) {
            QVERIFY(!all[i].collected().isAfter(all[i - 1].collected()));
            if (all[i].collected().sameInstant(all[i - 1].collected())) {
                QVERIFY(all[i - 1].uuid() < all[i].uuid());
            }
        }
        // At the end nothing more is asked.
        scrollToEndAndReport();
        QVERIFY(!loader().isFetching());
        QCOMPARE(searches().size(), size_t(3));
    }

    void noScopeShowsTheEmptyText()
    {
        selection().setScopeSilently(std::nullopt);
        _datasets = std::make_unique<DsListNotifier>();
        _list = std::make_unique<MeasurementList>(*_datasets);
        loader().setPollInterval(0);
        _list->resize(320, 420);
        _list->show();
        QTRY_VERIFY(loader().allLoaded());
        QCOMPARE(_list->centreText(),
                 QStringLiteral("No datasets were found. \nTry to change your selection."));
        QVERIFY(!_list->showsCentreSpinner());
        runBlocking(loader().fetchLatestDatasets());
        QVERIFY(searches().empty());
        QVERIFY(_datasets->isEmpty());
    }

    // The first page of "Sweeps" is still on its way when the scope changes: the other scope's
    // page is asked without waiting for it, the list ends with the other scope's datasets only,
    // and the stale answer never enters it.
    void selectionChangeDuringAFetch()
    {
        // The stale page's answer would not end before the wait does: only the cancel ends it.
        auto& options = serviceHttpClient()->options();
        options.receiveTimeout = std::chrono::minutes(10);
        options.speedFloor = brannoc::SpeedFloor{1000, std::chrono::minutes(10)};
        _env.service->sendHeadersOnlyNext("/datasets/search");
        open(kPages, std::nullopt, false);
        QVERIFY(loader().isFetching());
        QVERIFY(_list->showsCentreSpinner());
        QTRY_COMPARE(_env.service->slowAnswersOpen(), 1);
        bool oldEntrySeen = false;
        connect(_datasets.get(), &DsListNotifier::changed, this,
                [&] { oldEntrySeen = oldEntrySeen || !onlyScope(kOther); });
        selection().updateScope(scopeRead(kOther));
        QTRY_VERIFY_WITH_TIMEOUT(idle() && _datasets->datasets().size() == 5, 10000);
        QVERIFY(onlyScope(kOther));
        QVERIFY(!oldEntrySeen);
        // The stale request was cancelled: its connection is closed.
        QTRY_COMPARE_WITH_TIMEOUT(_env.service->slowAnswersOpen(), 0, testkit::kSlowWorkWaitMs);
        const auto asked = searches();
        QCOMPARE(asked.size(), size_t(2));
        std::vector<standin::LoggedRequest> other;
        for (const auto& r : asked) {
            if (nlohmann::json::parse(r.body)["scope_uuids"][0] == scopeUuid(kOther)) {
                other.push_back(r);
            }
        }
        QCOMPARE(other.size(), size_t(1));
        QCOMPARE(queryValue(other[0], "offset"), std::string("0"));
        QCOMPARE(loader().page(), 1);
        QCOMPARE(loader().serviceFailure(), QString());
    }

    // A poll whose answer comes after the scope changed adds nothing of the old scope.
    void pollAfterASelectionChangeAddsNothingOld()
    {
        open(kPolls);
        QCOMPARE(listedUuids().size(), size_t(4));
        _env.service->delayNext(std::chrono::milliseconds(400), standin::Listener::Api,
                                "/datasets/search");
        bool pollDone = false;
        std::function<QCoro::Task<void>()> poll = [&]() -> QCoro::Task<void> {
            co_await loader().fetchLatestDatasets();
            pollDone = true;
        };
        startDetached(poll());
        selection().updateScope(scopeRead(kOther));
        QTRY_VERIFY_WITH_TIMEOUT(pollDone && idle() && _datasets->datasets().size() == 5, 10000);
        QVERIFY(onlyScope(kOther));
        // The poll did ask, for the old scope; its answer was dropped.
        QVERIFY(nlohmann::json::parse(searches()[0].body)["scope_uuids"][0] == scopeUuid(kPolls));
    }

    // Polls look from the newest date shown, but never before the selected day's start, and up
    // to its end, on both sides; an empty day stays empty.
    void pollStaysWithinTheSelectedDay()
    {
        // 12 April has nothing: the poll asks from that day's start, not from 1900.
        open(kDays, DateTime::local(2024, 4, 12));
        QVERIFY(_datasets->isEmpty());
        QCOMPARE(_list->centreText(),
                 QStringLiteral("No datasets were found. \nTry to change your selection."));
        _env.service->clearRequestLog();
        runBlocking(loader().fetchLatestDatasets());
        auto body = nlohmann::json::parse(searches().at(0).body);
        QCOMPARE(body["start_date"].get<std::string>(), std::string("2024-04-11T22:00:00.000Z"));
        QCOMPARE(body["end_date"].get<std::string>(), std::string("2024-04-12T22:00:00.000Z"));
        QVERIFY(_datasets->isEmpty());

        // 10 April: two from the service, one from here.
        open(kDays, DateTime::local(2024, 4, 10));
        QCOMPARE(listedUuids(),
                 (std::vector<std::string>{days(2).uuid, days(4).uuid, days(1).uuid}));
        SeedDataset later = days(4);
        later.uuid = seedUuid(0xd5000000, 10);
        later.collected = DateTime::utc(2024, 4, 10, 15);
        SeedDataset nextDay = days(4);
        nextDay.uuid = seedUuid(0xd5000000, 11);
        nextDay.collected = DateTime::utc(2024, 4, 10, 23);
        addLocal({later, nextDay});
        _env.service->clearRequestLog();
        runBlocking(loader().fetchLatestDatasets());
        body = nlohmann::json::parse(searches().at(0).body);
        QCOMPARE(body["start_date"].get<std::string>(), std::string("2024-04-10T12:00:00.000Z"));
        QCOMPARE(body["end_date"].get<std::string>(), std::string("2024-04-10T22:00:00.000Z"));
        QCOMPARE(listedUuids(),
                 (std::vector<std::string>{later.uuid, days(2).uuid, days(4).uuid, days(1).uuid}));
    }

    // A failed service with nothing here shows its failure with a retry in the middle; a failed
    // later service page leaves the local page that came with it and says so in the footer.
    // Each retry asks the service for the page that failed.
    void failedFetchesShowAndRetry()
    {
        _env.service->failNext(503, standin::Listener::Api, "/datasets/search");
        open(kOther, std::nullopt, false);
        QTRY_VERIFY(!loader().serviceFailure().isEmpty() && !loader().isFetching());
        QVERIFY2(_list->centreText().startsWith(
                     QStringLiteral("The service's datasets could not be loaded: 503")),
                 qPrintable(_list->centreText()));
        QVERIFY(!_list->showsCentreSpinner());
        auto* retry = _list->findChild<QPushButton*>();
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(idle());
        QCOMPARE(_list->model().datasetRows(), 5);
        QCOMPARE(_list->centreText(), QString());

        open(kPages);
        _env.service->failNext(503, standin::Listener::Api, "/datasets/search");
        scrollToEnd();
        QTRY_VERIFY(!loader().serviceFailure().isEmpty() && !loader().isFetching());
        QVERIFY2(footerText().startsWith(QStringLiteral("The service's datasets could not be loaded: 503")),
                 qPrintable(footerText()));
        QCOMPARE(loader().remotePage(), 1);
        QCOMPARE(loader().localPage(), 2);
        QVERIFY(!loader().remoteExhausted());
        // Nothing is asked by itself while the failure shows; a scroll of the user asks the
        // service's page again, and the failure shows until that page arrives.
        const size_t asked = searches().size();
        scrollToEndAndReport();
        QVERIFY(!loader().isFetching());
        QCOMPARE(searches().size(), asked);
        _env.service->failNext(503, standin::Listener::Api, "/datasets/search");
        wheelToEnd();
        QTRY_VERIFY(searches().size() == asked + 1 && !loader().isFetching());
        QCOMPARE(queryValue(searches().back(), "offset"), std::string("20"));
        QVERIFY2(footerText().startsWith(
                     QStringLiteral("The service's datasets could not be loaded: 503")),
                 qPrintable(footerText()));
        QCOMPARE(loader().remotePage(), 1);
        clickFooterRetry();
        QTRY_VERIFY(idle() && loader().remotePage() == 2);
        QCOMPARE(queryValue(searches().back(), "offset"), std::string("20"));
        QCOMPARE(footerText(), QString());
        QCOMPARE(_list->model().datasetRows(), 60);
    }

    // Answers that are no list of datasets fail the page with the text of a malformed answer, and
    // an answer without end stops at the size limit.
    void malformedAndEndlessAnswersFail_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        const QString unreadable = QStringLiteral(
            "The service's datasets could not be loaded: The service's answer could not be read");
        QTest::newRow("null") << QStringLiteral("null") << unreadable;
        QTest::newRow("error document") << QStringLiteral(R"({"detail":"oops"})") << unreadable;
        QTest::newRow("endless") << QString()
                                 << QStringLiteral("The service's datasets could not be loaded: "
                                                   "The answer was too large (more than 1 MiB).");
    }
    void malformedAndEndlessAnswersFail()
    {
        QFETCH(QString, body);
        QFETCH(QString, text);
        serviceHttpClient()->options().maxBodyBytes = 1 << 20;
        if (body.isEmpty()) {
            _env.service->sendEndlessly(standin::Listener::Api, "/datasets/search");
        } else {
            _env.service->answerNext(body.toStdString(), "/datasets/search");
        }
        open(kOther, std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(!loader().serviceFailure().isEmpty() && !loader().isFetching(),
                                 10000);
        QCOMPARE(_list->centreText(), text);
        QVERIFY(_datasets->isEmpty());
    }

    // A page answered without end, announced too large, with headers and then nothing, or a byte
    // at a time: the list says what happened, in its centre and then in its footer, and asks for
    // no page by itself while polls go on and fill its rows, until the user presses Retry. The
    // service was reached each time. The floor's window is as long as the gap between bytes: an
    // answer of which nothing came stopped, one that brought a little crawled.
    void aFailedPageHoldsThePagesWhilePollsGoOn_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("pattern");
        const QString tooLarge = QRegularExpression::escape(QStringLiteral(
            "The service's datasets could not be loaded: The answer was too large (more than 1 "
            "MiB)."));
        QTest::newRow("without end") << QStringLiteral("endless") << tooLarge;
        QTest::newRow("announced too large") << QStringLiteral("oversized") << tooLarge;
        QTest::newRow("headers only")
            << QStringLiteral("headers")
            << QRegularExpression::escape(QStringLiteral(
                   "The service's datasets could not be loaded: The answer stopped coming (nothing "
                   "for 2 s after its headers)."));
        // A proxy's error page without end: its status, not the size limit it would reach.
        QTest::newRow("an error page without end")
            << QStringLiteral("error page")
            << QRegularExpression::escape(
                   QStringLiteral("The service's datasets could not be loaded: 502 Bad Gateway"));
        QTest::newRow("a byte a second")
            << QStringLiteral("trickle")
            << QStringLiteral(R"(The service's datasets could not be loaded: The answer came too )"
                              R"(slowly \([1-3] bytes? in 2 s\)\.)");
    }
    void aFailedPageHoldsThePagesWhilePollsGoOn()
    {
        QFETCH(QString, fault);
        QFETCH(QString, pattern);
        auto& options = serviceHttpClient()->options();
        options.maxBodyBytes = 1 << 20;
        options.receiveTimeout = std::chrono::seconds(2);
        options.speedFloor = brannoc::SpeedFloor{1000, std::chrono::seconds(2)};
        const std::string pages = "/datasets/search?offset=";
        if (fault == QLatin1String("endless")) {
            _env.service->sendEndlessly(standin::Listener::Api, pages, standin::kUntilReset);
        } else if (fault == QLatin1String("oversized")) {
            _env.service->answerNext(std::string(2 << 20, ' '), pages, standin::kUntilReset);
        } else if (fault == QLatin1String("error page")) {
            _env.service->sendEndlessly(standin::Listener::Api, pages, standin::kUntilReset,
                                        standin::EndlessForm::AsAsked, 0, 502);
        } else if (fault == QLatin1String("headers")) {
            _env.service->sendHeadersOnlyNext(pages, standin::kUntilReset);
        } else {
            _env.service->trickleNext(1, pages, standin::kUntilReset);
        }
        open(kOther, std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(!loader().serviceFailure().isEmpty() && !loader().isFetching(),
                                 testkit::kSlowWorkWaitMs);
        // The short limits were for the page; the polls and the retry have the usual ones.
        options.maxBodyBytes = brannoc::BaseOptions::kDefaultMaxBodyBytes;
        options.receiveTimeout = std::chrono::seconds(30);
        options.speedFloor = {kServiceFloorBytes, kServiceFloorWindow};
        const QString text = _list->centreText();
        QVERIFY2(QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        auto* retry = _list->findChild<QPushButton*>();
        QVERIFY(retry && retry->isVisible());
        QCOMPARE(pageSearches(), size_t(1));

        // Each poll fills the rows and the view then says which it shows, all of them: nothing
        // is asked, and the failure stays in the footer.
        for (int poll = 1; poll <= 2; ++poll) {
            const int reports = loader().rowReports();
            runBlocking(loader().fetchLatestDatasets());
            QCOMPARE(pageSearches(false), size_t(poll));
            QCOMPARE(_list->model().datasetRows(), 5);
            QTRY_VERIFY(loader().rowReports() > reports &&
                        loader().lastRowShown() == _list->model().rowCount() - 1);
            QVERIFY(!loader().isFetching());
            QCOMPARE(pageSearches(), size_t(1));
            QCOMPARE(footerText(), text);
            QVERIFY(_list->footerView().offersRetry());
        }
        // The footer has room for two lines of the words; its tool tip holds them whole, the
        // figures at their end included.
        QCOMPARE(footerToolTip(), text);

        _env.service->resetSwitches();
        clickFooterRetry();
        QTRY_VERIFY_WITH_TIMEOUT(idle() && loader().remotePage() == 1, testkit::kSlowWorkWaitMs);
        QCOMPARE(pageSearches(), size_t(2));
        QCOMPARE(footerText(), QStringLiteral("No more data to load"));
    }

    // A page that comes slowly but steadily, for several windows of the speed floor, is taken
    // whole: the list shows all of it and no failure.
    void aPageThatComesSlowlyButSteadilyIsTakenWhole()
    {
        auto& options = serviceHttpClient()->options();
        options.receiveTimeout = std::chrono::seconds(2);
        // About 2.4 kB at 1000 bytes/s: two windows and more, each bringing thrice the floor.
        options.speedFloor = brannoc::SpeedFloor{300, std::chrono::seconds(1)};
        _env.service->trickleNext(1000, "/datasets/search?offset=");
        QElapsedTimer took;
        took.start();
        open(kOther, std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), testkit::kSlowWorkWaitMs);
        QCOMPARE(loader().serviceFailure(), QString());
        QCOMPARE(_list->model().datasetRows(), 5);
        QCOMPARE(pageSearches(), size_t(1));
        QCOMPARE(searches().back().status, 200);
        // The premise: the answer took more than one window of the floor.
        QVERIFY2(took.elapsed() > 1000, qPrintable(QString::number(took.elapsed())));
    }

    // A search typed while a page trickles in is sent at once and answered: the stale page's
    // request is cancelled, its connection closed, and a poll waiting behind it ends. Neither
    // shows a failure or reports one. The limits are far beyond the wait, so only the cancel can
    // end the trickle within it.
    void aSearchTypedWhileAPageTricklesIsSentAtOnce()
    {
        serviceHttpClient()->options().speedFloor =
            brannoc::SpeedFloor{1000, std::chrono::minutes(10)};
        collectReportedErrors();
        open(kPages);
        _env.service->trickleNext(1, "/datasets/search?offset=20");
        scrollToEnd();
        QTRY_VERIFY(pageSearches() == 2 && loader().isFetching());
        QCOMPARE(_env.service->slowAnswersOpen(), 1);
        bool polled = false;
        QCoro::connect(loader().fetchLatestDatasets(), this, [&] { polled = true; });
        bool failureShown = false;
        connect(&loader(), &MeasurementListLoader::changed, this, [&] {
            failureShown = failureShown || !loader().serviceFailure().isEmpty() ||
                           !loader().failure().isEmpty();
        });
        selection().updateSearchQuery(QStringLiteral("sweep 3"));
        QTRY_VERIFY_WITH_TIMEOUT(polled && idle() && entry(pagesRemoteUuid(3)),
                                 testkit::kSlowWorkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_env.service->slowAnswersOpen(), 0, testkit::kSlowWorkWaitMs);
        // The poll behind the stale page found the selection changed and asked nothing.
        const auto asked = searches();
        QCOMPARE(asked.size(), size_t(3));
        const auto body = nlohmann::json::parse(asked.back().body);
        QCOMPARE(body["search_query"].get<std::string>(), std::string("sweep 3"));
        QCOMPARE(queryValue(asked.back(), "offset"), std::string("0"));
        QCOMPARE(asked.back().status, 200);
        QVERIFY(!failureShown);
        QCOMPARE(loader().serviceFailure(), QString());
        QCOMPARE(footerText(), QStringLiteral("No more data to load"));
        QCOMPARE(_reported, QStringList());
    }

    // A poll whose answer does not come ends when the selection changes, its connection closed,
    // without a failure; the new selection's page is not held by it.
    void aStalePollEndsWithTheSelection()
    {
        auto& options = serviceHttpClient()->options();
        options.receiveTimeout = std::chrono::minutes(10);
        options.speedFloor = brannoc::SpeedFloor{1000, std::chrono::minutes(10)};
        collectReportedErrors();
        open(kPolls);
        _env.service->sendHeadersOnlyNext("/datasets/search");
        bool polled = false;
        QCoro::connect(loader().fetchLatestDatasets(), this, [&] { polled = true; });
        QTRY_COMPARE(_env.service->slowAnswersOpen(), 1);
        selection().updateScope(scopeRead(kOther));
        QTRY_VERIFY_WITH_TIMEOUT(polled && idle() && _datasets->datasets().size() == 5,
                                 testkit::kSlowWorkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_env.service->slowAnswersOpen(), 0, testkit::kSlowWorkWaitMs);
        QVERIFY(onlyScope(kOther));
        QCOMPARE(loader().serviceFailure(), QString());
        QCOMPARE(loader().failedPolls(), 0);
        QCOMPARE(_reported, QStringList());
    }

    // Each poll the service fails waits twice as long for the next, up to 64 intervals; a poll
    // it answers brings back the usual interval, and so do a new selection and a retry.
    void failedPollsBackOff()
    {
        open(kPolls);
        _env.service->failNext(503, standin::Listener::Api, "/datasets/search",
                               standin::kUntilReset);
        loader().setPollInterval(10);
        QCOMPARE(loader().pollInterval(), 10);
        const int waits[] = {10, 20, 40, 80, 160, 320, 640, 640, 640};
        for (int failed = 1; failed <= 8; ++failed) {
            QTRY_VERIFY_WITH_TIMEOUT(loader().failedPolls() >= failed, 10000);
            QCOMPARE(loader().pollInterval(), waits[std::min(loader().failedPolls(), 8)]);
            // One request a poll: the ticks met while one runs add none.
            QVERIFY(int(pageSearches(false)) <= loader().failedPolls() + 1);
        }
        QVERIFY2(footerText().startsWith(
                     QStringLiteral("The service's datasets could not be loaded: 503")),
                 qPrintable(footerText()));

        _env.service->resetSwitches();
        QTRY_VERIFY_WITH_TIMEOUT(loader().failedPolls() == 0, 10000);
        QCOMPARE(loader().pollInterval(), 10);
        QCOMPARE(footerText(), QStringLiteral("No more data to load"));

        // A new selection starts over at the usual interval, though its page fails too.
        _env.service->failNext(503, standin::Listener::Api, "/datasets/search",
                               standin::kUntilReset);
        QTRY_VERIFY_WITH_TIMEOUT(loader().pollInterval() >= 80, 10000);
        selection().updateScope(scopeRead(kOther));
        QCOMPARE(loader().pollInterval(), 10);
        QCOMPARE(loader().failedPolls(), 0);

        // So does a retry.
        QTRY_VERIFY_WITH_TIMEOUT(
            !loader().serviceFailure().isEmpty() && loader().pollInterval() >= 80, 10000);
        auto* retry = _list->findChild<QPushButton*>();
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(loader().pollInterval(), 10);
        QCOMPARE(loader().failedPolls(), 0);
        loader().setPollInterval(0);
    }

    // A service may answer a page with far more datasets than asked for: they enter the list in
    // parts, the window running between them, and are held once each, newest first, behind the
    // page of rows shown.
    void aPageAnsweredWithFarMoreThanAskedIsHeldWhole()
    {
        selection().setScopeSilently(scopeRead(kPages));
        const auto sample = runBlocking(ApiClient::instance().getMeasurementsList(
            std::nullopt, std::optional<int64_t>(1), std::optional<int64_t>()));
        QCOMPARE(sample.size(), size_t(1));
        const nlohmann::ordered_json record =
            brannoc::standardSerializers().serialize(*sample[0].remoteDataset()).native();
        constexpr int kRows = 2500;
        nlohmann::ordered_json answer = nlohmann::ordered_json::array();
        std::vector<std::string> uuids;
        for (int i = 0; i < kRows; ++i) {
            nlohmann::ordered_json d = record;
            uuids.push_back(seedUuid(0xf1000000, i));
            d["uuid"] = uuids.back();
            // Out of order, so the parts must be merged, not only appended.
            const int minutesBack = (i * 7919) % kRows;
            d["collected"] = DateTime::utc(2025, 1, 1)
                                 .addMicroseconds(-int64_t(minutesBack) * 60'000'000)
                                 .toIsoUtcString();
            answer.push_back(std::move(d));
        }
        _env.service->answerNext(answer.dump(), "/datasets/search");

        // At each change of the list: how many of the answer's datasets it holds, and how often
        // a zero timer has fired by then (once per turn of the event loop).
        const std::set<std::string> answered(uuids.begin(), uuids.end());
        struct Change
        {
            size_t held;
            int turns;
        };
        std::vector<Change> changes;
        int turns = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&turns] { ++turns; });
        ticker.start(0);
        open(kPages, std::nullopt, false);
        connect(_datasets.get(), &DsListNotifier::changed, this, [&] {
            size_t held = 0;
            for (const DatasetDB& d : _datasets->datasets()) {
                held += answered.count(d.uuid());
            }
            changes.push_back({held, turns});
        });
        QTRY_VERIFY_WITH_TIMEOUT(idle(), testkit::kSlowWorkWaitMs);
        // The answer entered in parts of at most 1000 datasets, the window's event loop turning
        // between them.
        ticker.stop();
        size_t before = 0;
        int parts = 0;
        int turnsBefore = 0;
        for (const Change& c : changes) {
            if (c.held == before) {
                continue;  // the local page
            }
            QVERIFY2(c.held > before && c.held - before <= 1000,
                     qPrintable(QStringLiteral("%1 after %2").arg(c.held).arg(before)));
            QVERIFY2(parts == 0 || c.turns > turnsBefore, qPrintable(QString::number(parts)));
            before = c.held;
            turnsBefore = c.turns;
            ++parts;
        }
        QCOMPARE(before, size_t(kRows));
        QCOMPARE(_list->model().datasetRows(), 20);
        for (const std::string& uuid : uuids) {
            QVERIFY2(entry(uuid), uuid.c_str());
        }
        const auto held = listedUuids();
        QCOMPARE(std::set<std::string>(held.begin(), held.end()).size(), held.size());
        const auto& all = _datasets->datasets();
        for (size_t i = 1; i < all.size(); ++i) {
            QVERIFY(!all[i].collected().isAfter(all[i - 1].collected()));
        }
        QCOMPARE(all.front().uuid(), uuids.front());  // the newest of the answer
    }

    // With the service stopped the local rows still show, page by page, marked as local only,
    // with the service's failure and a retry in the footer. Once the service answers again, the
    // retry merges its pages as usual.
    void offlineListShowsLocalRowsAndRecovers()
    {
        _env.stopService();
        open(kPages);
        QCOMPARE(_list->model().datasetRows(), 20);
        QCOMPARE(_list->centreText(), QString());
        // No connection was made: only then "could not be reached", with Qt's reason.
        QCOMPARE(footerText(),
                 QStringLiteral("The service could not be reached: Connection refused"));
        QVERIFY(_list->footerView().offersRetry());
        for (int row = 0; row < 20; ++row) {
            const auto view = _list->tileView(row);
            QVERIFY(view && view->isLocal && !view->isRemote);
        }
        QVERIFY(!loader().remoteExhausted());
        // Nothing by itself after the failure; a scroll of the user gets the next local page
        // (and asks the service once more).
        scrollToEndAndReport();
        QVERIFY(!loader().isFetching());
        QCOMPARE(loader().localPage(), 1);
        wheelToEnd();
        QTRY_VERIFY(idle() && loader().localPage() == 2);
        QVERIFY(loader().localExhausted());
        QCOMPARE(loader().remotePage(), 0);
        QVERIFY(!loader().allLoaded());
        QCOMPARE(_list->model().datasetRows(), 30);
        QVERIFY(footerText().startsWith(QStringLiteral("The service could not be reached: ")));
        // Both sides are done for now: showing the end starts no fetch.
        scrollToEndAndReport();
        QVERIFY(!loader().isFetching());

        restartService();
        _env.service->clearRequestLog();
        clickFooterRetry();
        QTRY_VERIFY(idle() && loader().remotePage() == 1);
        QCOMPARE(searches().size(), size_t(1));
        QCOMPARE(queryValue(searches()[0], "offset"), std::string("0"));
        QCOMPARE(footerText(), QString());
        QVERIFY(entry(pagesRemoteUuid(5))->isRemote() && entry(pagesRemoteUuid(5))->isLocal());
        const auto uuids = listedUuids();
        QCOMPARE(std::set<std::string>(uuids.begin(), uuids.end()).size(), uuids.size());
        QCOMPARE(uuids.size(), size_t(30 + 20 - 10));
    }

    // A dataset downloaded while the service answered still lists and opens once it is stopped;
    // a poll that reaches the service again merges, and the failed page's text stays until a
    // page arrives.
    void downloadedDatasetOpensOffline()
    {
        open(kDownloads);
        const SeedDataset d = files(3);
        clickPart(d.uuid, TilePart::card);
        QTRY_COMPARE_WITH_TIMEOUT(_tabs.openCalls.size(), size_t(1), 10000);

        _env.stopService();
        _tabs = Tabs();
        open(kDownloads);
        QCOMPARE(listedUuids(), std::vector<std::string>{d.uuid});
        QVERIFY(entry(d.uuid)->isLocal() && !entry(d.uuid)->isRemote());
        QVERIFY(footerText().startsWith(QStringLiteral("The service could not be reached: ")));
        clickPart(d.uuid, TilePart::card);
        QTRY_COMPARE_WITH_TIMEOUT(_tabs.openCalls.size(), size_t(1), 10000);
        QCOMPARE(_tabs.openCalls[0].first, d.uuid);
        QVERIFY(std::filesystem::exists(_tabs.openCalls[0].second));

        restartService();
        runBlocking(loader().fetchLatestDatasets());
        QVERIFY(footerText().startsWith(QStringLiteral("The service could not be reached: ")));
        QCOMPARE(listedUuids().size(), size_t(4));
        QVERIFY(entry(d.uuid)->isLocal() && entry(d.uuid)->isRemote());
        clickFooterRetry();
        QTRY_VERIFY(idle() && loader().remotePage() == 1);
        QCOMPARE(footerText(), QStringLiteral("No more data to load"));
    }

    // Favourites: both sides for a dataset the service holds, only the local row for one it
    // does not; a refusal puts the mark and the local row back and says so.
    void favourites()
    {
        open(kFavourites);
        const std::string both = hearts(0).uuid, localOnly = hearts(1).uuid,
                          remoteOnly = hearts(2).uuid;
        QVERIFY(entry(both)->isRemote() && entry(both)->isLocal());

        clickPart(both, TilePart::favourite);
        QCOMPARE(entry(both)->ranking(), int64_t(1));  // at once
        QTRY_COMPARE(requests("/api/v2/dataset/").size(), size_t(1));
        auto patch = requests("/api/v2/dataset/")[0];
        QCOMPARE(patch.method, std::string("PATCH"));
        QCOMPARE(queryValue(patch, "dataset_uuid"), both);
        QVERIFY(nlohmann::json::parse(patch.body) == nlohmann::json({{"ranking", 1}}));
        QTRY_COMPARE(localRanking(both), int64_t(1));
        // Again, from the list's entry as it is now: back to 0.
        runBlocking(_list->tiles().toggleFavourite(both));
        QCOMPARE(entry(both)->ranking(), int64_t(0));
        QVERIFY(nlohmann::json::parse(requests("/api/v2/dataset/").back().body) ==
                nlohmann::json({{"ranking", 0}}));
        QCOMPARE(localRanking(both), int64_t(0));

        _env.service->clearRequestLog();
        runBlocking(_list->tiles().toggleFavourite(localOnly));
        QCOMPARE(entry(localOnly)->ranking(), int64_t(1));
        QCOMPARE(localRanking(localOnly), int64_t(1));
        QVERIFY(requests("/api/v2/dataset/").empty());

        _env.service->failNext(403, standin::Listener::Api, "/dataset/");
        runBlocking(_list->tiles().toggleFavourite(remoteOnly));
        QCOMPARE(entry(remoteOnly)->ranking(), int64_t(0));
        SnackBar* bar = SnackBar::current(_list.get());
        QVERIFY(bar);
        QVERIFY2(bar->text().startsWith(QStringLiteral("Could not change the favourite: 403")),
                 qPrintable(bar->text()));
        QCOMPARE(runBlocking(ApiClient::instance().getDataset(remoteOnly))->ranking(), int64_t(0));
    }

    // The cloud of a dataset only on the service: a cut transfer shows its failure in the tile
    // and the next press downloads, with progress on the way.
    void downloadProgressAndAFailingTransfer()
    {
        open(kDownloads);
        const SeedDataset big = files(0);
        const std::string path = DatasetUtils::makeFilePath(
            scopeUuid(kDownloads), big.uuid, testkit::seedDataFileUuid(big), 1, "data.h5");
        QVERIFY(!std::filesystem::exists(path));
        std::vector<TileState> seen;
        connect(
            &_list->tiles(), &DatasetTileController::stateChanged, this,
            [&](const QString& uuid) { seen.push_back(_list->tiles().state(uuid.toStdString())); });

        _env.service->abortNextTransfer(standin::kUntilReset);
        clickPart(big.uuid, TilePart::mark);
        QVERIFY(_list->tiles().state(big.uuid).downloading);
        QTRY_VERIFY_WITH_TIMEOUT(!_list->tiles().isRunning(big.uuid), 10000);
        _env.service->resetSwitches();
        const TileState failed = _list->tiles().state(big.uuid);
        QVERIFY(!failed.downloading);
        // Half of it is sent; what the reply had taken in when the close came may be less.
        const QString& failure = failed.failure;
        QVERIFY2(failure.startsWith(QStringLiteral("The download of data.h5 stopped after ")) &&
                     failure.endsWith(QStringLiteral(" of 3.0 MB.")),
                 qPrintable(failure));
        QVERIFY(!std::filesystem::exists(path));
        QVERIFY(MeasurementListTile::markToolTip(*_list->tileView(_list->model().rowOf(big.uuid)))
                    .endsWith(QStringLiteral("Press to try again.")));

        // A transfer that trickles under the downloads' speed floor (here 1 kB in 1 s) ends too,
        // and the tile says so in words.
        {
            auto client = downloadHttpClient();
            const brannoc::SpeedFloor floor = client->options().speedFloor;
            // Put back on any way out, a failed check included.
            const auto restore = qScopeGuard([&] { client->options().speedFloor = floor; });
            client->options().speedFloor = {1000, std::chrono::milliseconds(1000)};
            _env.service->trickleNextTransfer(std::chrono::milliseconds(20), standin::kUntilReset);
            clickPart(big.uuid, TilePart::mark);
            QVERIFY(_list->tiles().state(big.uuid).downloading);
            QTRY_VERIFY_WITH_TIMEOUT(!_list->tiles().isRunning(big.uuid), 10000);
            _env.service->resetSwitches();
        }
        const TileState crawled = _list->tiles().state(big.uuid);
        QVERIFY(!crawled.downloading && !crawled.progress);
        QVERIFY2(crawled.failure.startsWith(
                     QStringLiteral("The download of data.h5 came too slowly and was given up (")),
                 qPrintable(crawled.failure));
        QVERIFY(!std::filesystem::exists(path));
        // No part file either.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        QVERIFY(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));

        seen.clear();
        clickPart(big.uuid, TilePart::mark);
        QTRY_VERIFY_WITH_TIMEOUT(!_list->tiles().isRunning(big.uuid), 10000);
        QCOMPARE(_list->tiles().state(big.uuid).failure, QString());
        QCOMPARE(std::filesystem::file_size(path), uintmax_t(big.dataBytes));
        QVERIFY(entry(big.uuid)->isRemote() && entry(big.uuid)->isLocal());
        QVERIFY(!seen.empty() && seen.front().downloading);
        bool progressSeen = false;
        for (const TileState& s : seen) {
            progressSeen = progressSeen || (s.progress && *s.progress > 0 && *s.progress <= 1);
        }
        QVERIFY(progressSeen);
        QVERIFY(!seen.back().downloading && !seen.back().progress);
        QVERIFY(_tabs.openCalls.empty());  // the button opens no tab
    }

    // A press, a second press and a click while the transfer runs: one synchronisation, one
    // transfer, one tab. A click on an open dataset only shows its tab.
    void pressAndClickShareOneTransfer()
    {
        open(kDownloads);
        const SeedDataset d = files(1);
        _env.service->delayNext(std::chrono::milliseconds(400), standin::Listener::Store);
        clickPart(d.uuid, TilePart::mark);
        clickPart(d.uuid, TilePart::mark);
        clickPart(d.uuid, TilePart::card);
        QTRY_COMPARE_WITH_TIMEOUT(_tabs.openCalls.size(), size_t(1), 10000);
        QCOMPARE(_tabs.openCalls[0].first, d.uuid);
        QVERIFY(std::filesystem::exists(_tabs.openCalls[0].second));
        QCOMPARE(_env.service->storeHits(testkit::seedDataFileUuid(d), 1), 1);
        QCOMPARE(requests("/api/v2/dataset/").size(), size_t(1));
        QVERIFY(_list->tileView(_list->model().rowOf(d.uuid))->current);

        _env.service->clearRequestLog();
        clickPart(d.uuid, TilePart::card);
        QTRY_COMPARE(_tabs.shown.size(), size_t(1));
        QCOMPARE(_tabs.openCalls.size(), size_t(1));
        QVERIFY(requests("/api/v2/dataset/").empty());
    }

    // Right click: the four entries, 48 high; a chosen entry goes to the clipboard, a dismissed
    // menu copies nothing.
    void copyMenuFromTheTile()
    {
        open(kDownloads);
        const SeedDataset d = files(2);
        QStringList labels;
        int itemHeight = 0;
        // Acts on the menu once it is open (its exec runs a loop of its own).
        auto choose = [&](const QString& label) {
            auto* poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [&, label, poll] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) {
                    return;
                }
                poll->deleteLater();
                poll->stop();
                labels.clear();
                for (QAction* a : menu->actions()) {
                    labels << a->text();
                    itemHeight = menu->actionGeometry(a).height();
                }
                for (QAction* a : menu->actions()) {
                    if (a->text() == label) {
                        menu->setActiveAction(a);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
                }
                QTest::keyClick(menu, Qt::Key_Escape);
            });
            poll->start(10);
        };
        choose(QStringLiteral("Alt UUID"));
        clickPart(d.uuid, TilePart::card, Qt::RightButton);
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("UUID"), QStringLiteral("Alt UUID"),
                              QStringLiteral("Dataset details"), QStringLiteral("Python Import")}));
        QCOMPARE(itemHeight, DatasetCopyMenu::kItemHeight);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("F-2"));
        QCOMPARE(SnackBar::current(_list.get())->text(), QStringLiteral("Copied to Clipboard"));

        choose(QStringLiteral("Python Import"));
        clickPart(d.uuid, TilePart::card, Qt::RightButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString::fromStdString("from sorvan.dataset.dataset import dataset\n"
                                        "dsq = dataset(\"" +
                                        d.uuid + "\")\n"));

        QGuiApplication::clipboard()->clear();
        choose(QString());
        clickPart(d.uuid, TilePart::card, Qt::RightButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QVERIFY(!_list->tiles().isRunning(d.uuid));  // a right click opens nothing
    }
};

QTEST_MAIN(MeasurementListTest)
#include "measurement_list_test.moc"
