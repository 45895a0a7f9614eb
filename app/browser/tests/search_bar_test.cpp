// The search bar against the stand-in service: the debounced search text, the favourites toggle,
// the attribute view with its chips and the chips of the chosen values.

#include "app/browser/searchbar/attribute_selection_widget.h"
#include "app/browser/searchbar/attribute_view.h"
#include "app/browser/searchbar/chips.h"
#include "app/browser/searchbar/search_bar_app.h"
#include "app/browser/searchbar/selected_attributes_display.h"
#include "app/browser/tests/search_seed.h"
#include "app/shell/icons.h"
#include "common/bounded_text.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

using namespace sorvan;
using namespace sorvan::app;

namespace {

QStringList chipTexts(const QList<FilterChip*>& chips, bool selectedOnly = false)
{
    QStringList texts;
    for (const FilterChip* chip : chips) {
        if (!selectedOnly || chip->isSelected()) {
            texts << chip->objectName() + QLatin1Char('=') + chip->text();
        }
    }
    return texts;
}

FilterChip* chipOf(AttributeSelectionWidget* view, const QString& name, const QString& value)
{
    for (FilterChip* chip : view->chips()) {
        if (chip->objectName() == name && chip->text() == value) {
            return chip;
        }
    }
    return nullptr;
}

}  // namespace

class SearchBarTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<testing::SearchEnvironment> _env;
    QuerySelectionNotifier& sel() { return QuerySelectionNotifier::instance(); }

private slots:
    void initTestCase()
    {
        _env = std::make_unique<testing::SearchEnvironment>(QStringLiteral("searchbar"));
        QVERIFY(_env->login("ann"));
    }
    void cleanupTestCase() { _env.reset(); }
    void init()
    {
        testing::resetSelection();
        sel().updateScope(testing::scopeRecord(testing::kScopeCryo, "Cryo lab", "cold"));
        _env->service().resetSwitches();
        _env->service().clearRequestLog();
    }

    // Keys 60 ms apart deliver nothing while they come, and their text once, a debounce after
    // the last. A loaded machine may stretch a gap past the debounce (a coarse timer may fire
    // 5 % early), which then rightly delivers on the way: such a round shows nothing and is typed
    // again in a new bar.
    void typingGivesOneUpdateAfterTheDebounce()
    {
        std::unique_ptr<SearchBarApp> bar;
        std::unique_ptr<QSignalSpy> spy;
        QElapsedTimer sinceLastKey;
        qint64 longestGap = 0;
        bool shown = false;
        for (int round = 0; round < 5 && !shown; ++round) {
            if (round > 0) {
                bar.reset();
                init();
            }
            bar = std::make_unique<SearchBarApp>(sel());
            spy = std::make_unique<QSignalSpy>(&sel(), &QuerySelectionNotifier::changed);
            longestGap = 0;
            sinceLastKey.invalidate();
            connect(bar->searchField(), &QLineEdit::textChanged, this, [&] {
                if (sinceLastKey.isValid()) {
                    longestGap = std::max(longestGap, sinceLastKey.elapsed());
                }
                sinceLastKey.start();
            });
            QTest::keyClicks(bar->searchField(), QStringLiteral("abc"), Qt::NoModifier, 60);
            if (longestGap < SearchBarApp::kDebounceMs * 9 / 10) {
                QCOMPARE(spy->count(), 0);
                QVERIFY(bar->deliveryPending());
                shown = true;
            }
            QTRY_COMPARE_WITH_TIMEOUT(spy->count() > 0, true, 10000);
        }
        QVERIFY2(shown, "every round had a gap longer than the debounce");
        QCOMPARE(spy->count(), 1);
        QVERIFY2(sinceLastKey.elapsed() >= SearchBarApp::kDebounceMs - 20,
                 qPrintable(QString::number(sinceLastKey.elapsed())));
        QCOMPARE(sel().searchQuery(), std::optional<QString>(QStringLiteral("abc")));
        QVERIFY(!bar->deliveryPending());

        // Clearing the field delivers the empty text.
        bar->searchField()->selectAll();
        QTest::keyClick(bar->searchField(), Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 2, 10000);
        QCOMPARE(sel().searchQuery(), std::optional<QString>(QString()));
        // Enter sends nothing of its own: no delivery is waiting, and none came.
        QTest::keyClick(bar->searchField(), Qt::Key_Return);
        QVERIFY(!bar->deliveryPending());
        QCOMPARE(spy->count(), 2);
    }

    void restoredSearchTextShows()
    {
        sel().updateSearchQuery(QStringLiteral("qubit"));
        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        SearchBarApp bar(sel());
        QCOMPARE(bar.searchField()->text(), QStringLiteral("qubit"));
        QVERIFY(!bar.deliveryPending());
        QCOMPARE(spy.count(), 0);
    }

    void favouritesToggleTwiceReturnsToAll()
    {
        SearchBarApp bar(sel());
        IconButton* toggle = bar.favouritesButton();
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show favourite"));
        QCOMPARE(toggle->kind(), IconKind::favoriteBorder);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(sel().ranking(), std::optional<int64_t>(1));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show all"));
        QCOMPARE(toggle->kind(), IconKind::favorite);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!sel().ranking());
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show favourite"));
        QCOMPARE(toggle->kind(), IconKind::favoriteBorder);
        // A ranking filter set elsewhere shows as well.
        sel().updateRanking(1);
        QCOMPARE(toggle->kind(), IconKind::favorite);
        QCOMPARE(bar.attributeButton()->toolTip(), QStringLiteral("Attribute selection"));
    }

    void attributeViewListsChoosesAndRemoves()
    {
        SearchBarApp bar(sel());
        bar.resize(300, 200);
        bar.show();
        QTest::mouseClick(bar.attributeButton(), Qt::LeftButton);
        AttributeView* view = bar.attributeView();
        QVERIFY(view);
        QCOMPARE(view->queryField()->placeholderText(), QStringLiteral("Attributes selection"));
        AttributeSelectionWidget* content = view->content();
        QTRY_COMPARE(content->pendingRequests(), 0);
        // Fewest values first: cooler (2) before sample (3).
        QCOMPARE(chipTexts(content->chips()),
                 (QStringList{"cooler=dry", "cooler=wet", "sample=S1", "sample=S2", "sample=S3"}));
        QCOMPARE(_env->requests("/datasets/attributes"), 1);
        const std::string body = _env->service().requestLog().back().body;
        QVERIFY2(body.find(testing::kScopeCryo) != std::string::npos, body.c_str());

        // The view's search text narrows the values, ignoring case; attributes left empty go.
        QTest::keyClicks(view->queryField(), QStringLiteral("s"));
        QCOMPARE(chipTexts(content->chips()), (QStringList{"sample=S1", "sample=S2", "sample=S3"}));

        // Choosing a value clears the view's text and asks again for the narrowed selection.
        sel().updateDate(DateTime::local(2024, 1, 10));
        QTest::mouseClick(chipOf(content, "sample", "S1"), Qt::LeftButton);
        QCOMPARE(sel().attributes().at("sample"), brannoc::StringList{"S1"});
        QVERIFY(!sel().date());
        QCOMPARE(view->queryField()->text(), QString());
        QTRY_COMPARE(content->pendingRequests(), 0);
        QCOMPARE(_env->requests("/datasets/attributes"), 2);
        QCOMPARE(chipTexts(content->chips(), true), QStringList{"sample=S1"});
        // Under sample = S1 the coolers narrow to those of S1's datasets.
        QVERIFY(chipOf(content, "cooler", "wet"));
        QTest::mouseClick(chipOf(content, "sample", "S2"), Qt::LeftButton);
        QTRY_COMPARE(content->pendingRequests(), 0);

        // Both chosen values show under the bar, in the order chosen.
        QList<DeletableChip*> chosen = bar.selectedAttributesDisplay()->chips();
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen[0]->text(), QStringLiteral("S1"));
        QCOMPARE(chosen[1]->text(), QStringLiteral("S2"));

        // Pressing a chosen chip removes the value.
        QTest::mouseClick(chipOf(content, "sample", "S2"), Qt::LeftButton);
        QCOMPARE(sel().attributes().at("sample"), brannoc::StringList{"S1"});
        QTRY_COMPARE(content->pendingRequests(), 0);

        // Closing the view keeps the search text and the selection.
        bar.searchField()->setText(QStringLiteral("kept"));
        view->close();
        QTRY_VERIFY(!bar.attributeView());
        QCOMPARE(bar.searchField()->text(), QStringLiteral("kept"));
        QCOMPARE(sel().attributes().at("sample"), brannoc::StringList{"S1"});
    }

    void chipsUnderTheBarRemoveOnlyChosenValues()
    {
        SearchBarApp bar(sel());
        sel().addAttribute("sample", "S1");
        sel().addAttribute("sample", "S2");
        sel().addAttribute("cooler", "dry");
        SelectedAttributesDisplay* display = bar.selectedAttributesDisplay();
        QList<DeletableChip*> chips = display->chips();
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips[2]->objectName(), QStringLiteral("cooler"));
        DeletableChip* first = chips[0];
        QTest::mouseClick(first->deleteButton(), Qt::LeftButton);
        QCOMPARE(sel().attributes().at("sample"), brannoc::StringList{"S2"});
        // The old chip is gone from the display; a late press on it changes nothing and throws
        // nothing, although "S1" is no longer chosen.
        QCOMPARE(display->chips().size(), 2);
        QSignalSpy spy(&sel(), &QuerySelectionNotifier::changed);
        emit first->deleteRequested();
        QCOMPARE(spy.count(), 0);
        // Deleting the last value of a name removes the name.
        QTest::mouseClick(display->chips()[1]->deleteButton(), Qt::LeftButton);
        QVERIFY(!sel().attributes().contains("cooler"));
    }

    void newestAttributeAnswerWins()
    {
        QLineEdit query;
        _env->service().delayNext(std::chrono::milliseconds(700), standin::Listener::Api,
                                  "/datasets/attributes");
        AttributeSelectionWidget content(sel(), &query);  // first fetch: delayed, every value
        sel().addAttribute("cooler", "wet");
        content.fetchAttributes();  // second fetch: answers first, sample narrowed to S1
        QTRY_COMPARE(content.pendingRequests(), 0);
        QCOMPARE(_env->requests("/datasets/attributes"), 2);
        QCOMPARE(chipTexts(content.chips()),
                 (QStringList{"sample=S1", "cooler=dry", "cooler=wet"}));
    }

    // Values of a megabyte: the chips show and measure their first 256 characters.
    void chipsOfLongValuesAreBounded()
    {
        const QString value(1000000, QLatin1Char('v'));
        FilterChip filter(value, false);
        QCOMPARE(filter.text().size(), sorvan::kShownTextLength);
        QVERIFY(filter.text().endsWith(QChar(0x2026)));
        QCOMPARE(filter.toolTip(), filter.text());
        QVERIFY(filter.sizeHint().width() < 5000);
        // The chosen value's chip: a short label, and over it a tool tip of the value's first
        // 255 characters and "…".
        const QString bounded = QString(255, QLatin1Char('v')) + QChar(0x2026);
        DeletableChip chosen(value);
        QCOMPARE(chosen.text(), bounded);
        chosen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chosen));
        auto* label = chosen.findChild<QLabel*>();
        QVERIFY(label);
        QVERIFY2(label->text().size() < 100, qPrintable(label->text()));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        const QPoint at = label->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &help);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), bounded);
        QToolTip::hideText();
    }

    void failedAttributeRequestShowsShortError()
    {
        QLineEdit query;
        _env->service().failNext(500, standin::Listener::Api, "/datasets/attributes");
        AttributeSelectionWidget content(sel(), &query);
        QTRY_COMPARE(content.pendingRequests(), 0);
        QCOMPARE(content.errorText(),
                 QStringLiteral("Error: 500 Internal Server Error: Injected failure"));
        QVERIFY(content.chips().isEmpty());
        // The next fetch answers and the error goes.
        content.fetchAttributes();
        QTRY_COMPARE(content.pendingRequests(), 0);
        QCOMPARE(content.errorText(), QString());
        QCOMPARE(content.chips().size(), 5);
    }
};

QTEST_MAIN(SearchBarTest)
#include "search_bar_test.moc"
