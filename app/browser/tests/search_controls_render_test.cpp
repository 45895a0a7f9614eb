// The search controls of the list panel as images, in both themes, at the panel's narrowest
// width, against reference images that were looked at and committed. Runs under TZ=UTC against
// the stand-in service. SORVAN_UPDATE_REFERENCES=1 writes new references.

#include "app/browser/dates_picker/month_calendar.h"
#include "app/browser/searchbar/attribute_selection_widget.h"
#include "app/browser/searchbar/attribute_view.h"
#include "app/browser/tests/search_panel.h"
#include "app/browser/tests/search_seed.h"
#include "app/core/theme_notifier.h"
#include "app/shell/theme_palette.h"
#include "testing/image_check.h"

#include <QLineEdit>
#include <QtTest>

using namespace sorvan;
using namespace sorvan::app;

namespace {

// The widget is drawn at the given size and compared with the reference image of that name. The
// reference folder comes from the SORVAN_BROWSER_TEST_REFERENCES build define.
bool matches(QWidget& widget, QSize size, const QString& name)
{
    return testkit::checkImage(widget, size, QStringLiteral(SORVAN_BROWSER_TEST_REFERENCES), name);
}

}  // namespace

// Each case builds its widgets under a theme, waits until every pending fetch has finished, then
// compares one image per theme row.
class SearchControlsRenderTest : public QObject
{
    Q_OBJECT
private:
    // One environment serves the whole program: it is created once in initTestCase and reset in
    // cleanupTestCase.
    std::unique_ptr<testing::SearchEnvironment> _env;
    QuerySelectionNotifier& sel() { return QuerySelectionNotifier::instance(); }

private slots:
    void initTestCase()
    {
        // Fixed rendering and the UK English locale are set before any widget exists, so every
        // image is drawn under the same settings.
        testkit::useFixedRendering();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        _env = std::make_unique<testing::SearchEnvironment>(QStringLiteral("render"));
        QVERIFY(_env->login("ann"));
    }
    void cleanupTestCase() { _env.reset(); }
    // Every case starts from a blank shared selection, because the notifier singleton keeps its
    // state across cases.
    void init() { testing::resetSelection(); }

    // addThemeRows supplies the bool column "dark" that each case fetches, so every case runs once
    // per theme.
    void panel_data() { testkit::addThemeRows(); }
    void panel()
    {
        QFETCH(bool, dark);
        // The ThemeNotifier lives for the length of the case, and applyTheme runs before any
        // widget of the case is built.
        ThemeNotifier theme(dark);
        applyTheme(theme);
        QWidget frame;
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(5, 5, 5, 5);
        const testing::SearchPanel s = testing::buildSearchPanel(sel(), false, &frame);
        layout->addWidget(s.panel);
        // The selection is changed only after the scope list has loaded and the date picker's
        // first fetch has finished. Otherwise a late answer could arrive while the image is taken.
        QTRY_COMPARE(s.scopes->state(), ScopeDropdown::State::menu);
        QTRY_COMPARE(s.compact->pendingRequests(), 0);
        sel().addAttribute("sample", "S1");
        sel().addAttribute("sample", "S2");
        s.searchBar->searchField()->setText(QStringLiteral("sweep"));
        // Adding attributes and search text starts new fetches, so the case waits a second time.
        QTRY_COMPARE(s.compact->pendingRequests(), 0);
        s.compact->getNextDate();  // the newest day of S1 and S2, 15 January
        // Seed datasets 1 to 3 give S1 the days 10 and 15 and S2 the day 12, so the newest day is
        // the 15th.
        QCOMPARE(sel().date(), std::optional<DateTime>(DateTime::local(2024, 1, 15)));
        // 230 is the 220-pixel panel plus the frame's 5-pixel margin on each side. The 150-pixel
        // height holds the three rows and the divider.
        QVERIFY(
            matches(frame, {230, 150}, QStringLiteral("search_panel_") + testkit::themeName(dark)));
    }

    void calendar_data() { testkit::addThemeRows(); }
    void calendar()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        sel().updateScope(testing::scopeRecord(testing::kScopeCryo, "Cryo lab", "cold"));
        sel().updateDate(DateTime::local(2024, 1, 12));
        DatePickerMeasurement picker(sel());
        // The calendar is pictured only once the picker has reached its calendar state.
        QTRY_COMPARE(picker.state(), DatePickerMeasurement::State::calendar);
        QVERIFY(
            matches(picker, {250, 200}, QStringLiteral("calendar_") + testkit::themeName(dark)));
    }

    void attributeView_data() { testkit::addThemeRows(); }
    void attributeView()
    {
        QFETCH(bool, dark);
        ThemeNotifier theme(dark);
        applyTheme(theme);
        sel().updateScope(testing::scopeRecord(testing::kScopeCryo, "Cryo lab", "cold"));
        sel().addAttribute("cooler", "dry");
        QWidget anchor;
        anchor.resize(220, 40);
        // The view takes a 220x40 widget as its parent and starts with empty search text.
        AttributeView view(sel(), QString(), &anchor);
        QTRY_COMPARE(view.content()->pendingRequests(), 0);
        // The view pops up only after its attributes have arrived, so the chips are already laid
        // out in the picture.
        view.popUp();
        view.queryField()->clearFocus();  // no blinking cursor in the image
        // Checking the size first means a change in geometry fails here with a clear message,
        // rather than as an image difference.
        QCOMPARE(view.size(), QSize(280, 215));
        QVERIFY(matches(view, view.size(),
                        QStringLiteral("attribute_view_") + testkit::themeName(dark)));
    }
};

QTEST_MAIN(SearchControlsRenderTest)
#include "search_controls_render_test.moc"
