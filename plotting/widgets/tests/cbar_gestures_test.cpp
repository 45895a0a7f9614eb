// The colour bar driven with the mouse: hover marks and cursors at their exact thresholds,
// handle, limit and window drags, adding and removing handles, the colour-map menu and the
// colour picker, and marks that are older than the handle list.

#include <memory>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>

#include "plotting/core/colour_bar/built_in_color_maps.h"
#include "plotting/core/colour_bar/cbar_data.h"
#include "plotting/widgets/colour_bar/cmap_selection_menu.h"
#include "plotting/widgets/colour_bar/color_bar_widget.h"
#include "plotting/widgets/colour_bar/colour_picker.h"
#include "plotting/widgets/colour_bar/gestures/cbar_gestures_detector.h"

namespace plot = sorvan::plot;
using plot::HandleList;

namespace {

// One of three distinct colours used as handle colours; the tests only compare them for equality.
constexpr std::uint32_t kA = 0xFF102030;
constexpr std::uint32_t kB = 0xFF405060;
constexpr std::uint32_t kC = 0xFFF0E0D0;
// A bar of 303 px: a band of 288 px from y = 7.5.
constexpr int kBarHeight = 303;

// Maps a position on the band to a y in the bar's own coordinates, as 7.5 + position × 288. For
// example, 0.0 → 7.5, 0.25 → 79.5, 0.5 → 151.5, 0.75 → 223.5 and 1.0 → 295.5. Positions outside
// 0..1 land beyond the band, so -0.5 gives -136.5.
double yOf(double position)
{
    return 7.5 + position * (kBarHeight - 15);
}

// Builds a mouse event at a widget-local point, with its global position mapped through the
// widget. sendEvent delivers it synchronously, so each check can follow the call directly without
// running an event loop.
void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton,
          Qt::MouseButtons buttons = Qt::NoButton)
{
    // `button` is the button that caused the event and `buttons` is the state after it. The
    // helpers below pick the pair that fits each kind of event.
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void hover(QWidget* w, QPointF at)
{
    // A move with no button held, which only updates the hover marks and the cursor.
    send(w, QEvent::MouseMove, at);
}

void press(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    // A press reports its button both as the cause and as held.
    send(w, QEvent::MouseButtonPress, at, button, button);
}

void moveHeld(QWidget* w, QPointF at)
{
    // A move during a drag: no button causes it, and the left one is reported as held.
    send(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}

void release(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    // After a release no button is held any more.
    send(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// A window with the bar at its right, and the model it draws.
struct Fixture
{
    // Builds a model of 30 values of 0.5 over 31 edges and gives it the handles and limits. It
    // then counts its `changed` signals and puts a 70 × 303 bar in the window. The counter is
    // connected only after the setup calls, and the tests expect it to start at zero.
    explicit Fixture(HandleList handles, plot::ColourLimits limits = {0.25, 0.75},
                     QSize windowSize = QSize(500, 400))
        : model(std::vector<double>(30, 0.5), edges(), QStringLiteral("Current"),
                QStringLiteral("A"))
    {
        model.setHandleList(std::make_shared<HandleList>(std::move(handles)));
        model.setLimits(limits);
        QObject::connect(&model, &plot::CBarData::changed, [this] { ++notified; });
        // With this attribute, show() lays the widgets out and gives them real geometry without
        // putting a window on screen.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(windowSize);
        // The window owns the bar as its child; a test that deletes the bar itself must clear
        // `bar`.
        bar = new plot::ColorBarWidget(QSize(70, kBarHeight), &model, &window);
        // In the default 500 px window this puts the bar at x = 390, y = 40.
        bar->move(windowSize.width() - 110, 40);
        window.show();
    }

    // Returns 31 edges from 0 to 15 in steps of 0.5, one more than the 30 values the model holds.
    static std::vector<double> edges()
    {
        std::vector<double> e;
        for (int k = 0; k <= 30; ++k) {
            e.push_back(k * 0.5);
        }
        return e;
    }

    // Dereferences the bar's detector, so it may only be called while the bar exists.
    plot::CBarGesturesDetector& gestures() const { return *bar->gestures(); }

    // Declared before `window`, so members are destroyed in reverse order. The window and its
    // child bar therefore go before the model the bar draws.
    plot::CBarData model;
    // Counts the model's `changed` signals since construction.
    int notified = 0;
    QWidget window;
    // Owned by `window`, not by the fixture.
    plot::ColorBarWidget* bar = nullptr;
};

}  // namespace

// Each slot builds its own fixture, so no state passes from one test to the next. Each `_data`
// slot feeds its rows to the slot of the same name without the suffix.
class CBarGesturesTest : public QObject
{
    Q_OBJECT

private slots:
    // A hovered handle or limit of -1 means no mark. The cursor column holds the expected
    // Qt::CursorShape as an int.
    void hoverMarks_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("handle");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("cursor");
        // The shapes are kept as ints so they fit the int column and compare with the int cast in
        // hoverMarks.
        const int text = Qt::IBeamCursor, grab = Qt::OpenHandCursor, arrow = Qt::ArrowCursor;
        // The handle at 0.5 is centred at y = 151.5.
        QTest::newRow("handle, top edge inside") << 27.0 << 144.1 << 0 << -1 << false << text;
        // The handle zone is open at its ends. 144.0 and 159.0 are exactly 7.5 px from the centre
        // at 151.5 and miss, while 144.1 and 158.9 hit.
        QTest::newRow("handle, top edge outside") << 27.0 << 144.0 << -1 << -1 << false << arrow;
        QTest::newRow("handle, bottom edge inside") << 27.0 << 158.9 << 0 << -1 << false << text;
        QTest::newRow("handle, bottom edge outside") << 27.0 << 159.0 << -1 << -1 << false << arrow;
        // The handle's own centre height still misses at x = 20 and x = 35, so both edges of the
        // bar column lie outside it.
        QTest::newRow("bar column's left edge") << 20.0 << 151.5 << -1 << -1 << false << arrow;
        QTest::newRow("bar column's right edge") << 35.0 << 151.5 << -1 << -1 << false << arrow;
        // The limits lie at band 72 and 216 (y 79.5 and 223.5).
        QTest::newRow("lower limit inside") << 10.0 << 76.6 << -1 << 0 << false << text;
        // The lower limit at 79.5 is hit only within less than 3 px. 76.5 is exactly 3 px above it
        // and misses, and 82.5, exactly 3 px below it, is neither limit nor window.
        QTest::newRow("lower limit outside") << 10.0 << 76.5 << -1 << -1 << false << arrow;
        QTest::newRow("window's upper edge") << 10.0 << 82.5 << -1 << -1 << false << arrow;
        // 0.1 px further down, the point lies between the limits and so inside the window, which
        // shows the open hand.
        QTest::newRow("window") << 10.0 << 82.6 << -1 << -1 << true << grab;
        // 0.1 px below the upper limit at 223.5, so it marks limit index 1.
        QTest::newRow("upper limit") << 10.0 << 223.6 << -1 << 1 << false << text;
        // The limit column starts after x = 0, and x = 50 is past the bar column, so neither point
        // marks anything.
        QTest::newRow("histogram's left edge") << 0.0 << 150.0 << -1 << -1 << false << arrow;
        QTest::newRow("label column") << 50.0 << 150.0 << -1 << -1 << false << arrow;
    }

    void hoverMarks()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, handle);
        QFETCH(int, limit);
        QFETCH(bool, window);
        QFETCH(int, cursor);
        Fixture f({{0.0, kA}, {0.5, kB}, {1.0, kC}});
        // Reorders the list so the handle at 0.5 comes first, which is why the rows expect handle
        // index 0 there. The check on `notified` below shows this call sends no `changed`.
        f.model.setHandlesSilently({{0.5, kB}, {0.0, kA}, {1.0, kC}});
        // From a mark elsewhere, so that every row also shows the marks being cleared.
        hover(f.bar, QPointF(27, yOf(0.0)));
        // Every row starts from the mark on the handle at 0.0 (index 1 after the reorder). Rows
        // that expect -1 therefore also show that the earlier mark is cleared.
        hover(f.bar, QPointF(x, y));
        QCOMPARE(f.gestures().hoveredHandle(), handle);
        QCOMPARE(f.gestures().hoveredLimit(), limit);
        QCOMPARE(f.gestures().inWindow(), window);
        // The I-beam shows over a handle or limit, the open hand over the window, and the arrow
        // elsewhere.
        QCOMPARE(int(f.bar->cursor().shape()), cursor);
        // Hovering alone never touches the model.
        QCOMPARE(f.notified, 0);
    }

    void handleDragStopsAtTheEnds()
    {
        Fixture f({{0.0, kA}, {0.5, kB}, {1.0, kC}});
        // The hover comes first because a press acts on the mark set by the last move.
        hover(f.bar, QPointF(27, yOf(0.5)));
        press(f.bar, QPointF(27, yOf(0.5)));
        QVERIFY(f.gestures().draggingHandle());
        // yOf(0.6) = 180.3. The handle keeps index 1 and its colour; only its position follows the
        // pointer.
        moveHeld(f.bar, QPointF(27, yOf(0.6)));
        QCOMPARE(f.model.handles()[1], (plot::ColourHandle{0.6, kB}));
        // y = -80 is above the band, so the position is clamped to 0. The drag also keeps working
        // with x far outside the bar column.
        moveHeld(f.bar, QPointF(200, -80));  // far above the bar, outside it
        QCOMPARE(f.model.handles()[1].position, 0.0);
        // y = 900 is below the band, so the position is clamped to 1.
        moveHeld(f.bar, QPointF(27, 900));
        QCOMPARE(f.model.handles()[1].position, 1.0);
        release(f.bar, QPointF(27, 900));
        QVERIFY(!f.gestures().draggingHandle());
        QCOMPARE(f.bar->cursor().shape(), Qt::ArrowCursor);
        // There are three notifications, one per move that changed the position. The release adds
        // none.
        QCOMPARE(f.notified, 3);
        // Moving without a drag changes nothing.
        moveHeld(f.bar, QPointF(27, yOf(0.2)));
        // A left-held move with no press before it on a mark starts nothing.
        QCOMPARE(f.notified, 3);
    }

    void limitDragCarriesTheOtherAlong()
    {
        Fixture f({{0.0, kA}, {1.0, kB}}, {0.25, 0.75});
        // yOf(0.25) = 79.5 lies on the lower limit, so the press that follows grabs limit 0.
        hover(f.bar, QPointF(10, yOf(0.25)));
        press(f.bar, QPointF(10, yOf(0.25)));
        moveHeld(f.bar, QPointF(10, yOf(0.5)));
        QCOMPARE(f.model.limits(), (plot::ColourLimits{0.5, 0.75}));
        // Each move writes the pointer's position to the limit index taken at the press (0), and
        // the pair is then kept ordered. Writing 0.875 beside 0.75 gives {0.75, 0.875}.
        moveHeld(f.bar, QPointF(10, yOf(0.875)));  // past the upper limit
        QCOMPARE(f.model.limits(), (plot::ColourLimits{0.75, 0.875}));
        // Index 0 now holds 0.75. Writing 0.9375 there, beside 0.875, orders to {0.875, 0.9375}.
        moveHeld(f.bar, QPointF(10, yOf(0.9375)));  // index 0 is now the old upper limit
        QCOMPARE(f.model.limits(), (plot::ColourLimits{0.875, 0.9375}));
        release(f.bar, QPointF(10, yOf(0.9375)));
    }

    void windowDragKeepsItsWidth()
    {
        // A window 0.25 wide; its middle at 0.375 is the grab point.
        Fixture f({{0.0, kA}, {1.0, kB}}, {0.25, 0.5});
        const QPointF start(10, yOf(0.375));
        hover(f.bar, start);
        QVERIFY(f.gestures().inWindow());
        press(f.bar, start);
        QVERIFY(f.gestures().draggingWindow());
        QCOMPARE(f.bar->cursor().shape(), Qt::ClosedHandCursor);
        // The pointer moved by +0.125, so both limits move by it and the width stays 0.25.
        moveHeld(f.bar, QPointF(10, yOf(0.5)));
        QCOMPARE(f.model.limits(), (plot::ColourLimits{0.375, 0.625}));
        // A shift of -0.875 would take the lower limit to -0.5. The window stops with its lower
        // limit at 0 and keeps its width: {0.0, 0.25}.
        moveHeld(f.bar, QPointF(10, yOf(-0.5)));  // stopped at the top end
        QCOMPARE(f.model.limits(), (plot::ColourLimits{0.0, 0.25}));
        release(f.bar, QPointF(10, yOf(0.0)));
        // A window stopped at the top end can be grabbed again.
        hover(f.bar, QPointF(10, yOf(0.125)));
        // 0.125 is the middle of the moved window {0, 0.25}.
        QVERIFY(f.gestures().inWindow());
        QCOMPARE(f.bar->cursor().shape(), Qt::OpenHandCursor);
    }

    void pressAfterLeavingTheWindowStartsNoDrag()
    {
        Fixture f({{0.0, kA}, {1.0, kB}}, {0.25, 0.5});
        hover(f.bar, QPointF(10, yOf(0.375)));
        // 0.9 lies outside the window {0.25, 0.5}, so this move clears the window mark before the
        // press.
        hover(f.bar, QPointF(10, yOf(0.9)));
        press(f.bar, QPointF(10, yOf(0.9)));
        moveHeld(f.bar, QPointF(10, yOf(0.95)));
        QVERIFY(!f.gestures().draggingWindow());
        QCOMPARE(f.model.limits(), (plot::ColourLimits{0.25, 0.5}));
        QCOMPARE(f.notified, 0);
    }

    void doubleClickAddsAHandleOnTheBarOnly()
    {
        Fixture f({{0.0, 0xFF000000}, {1.0, 0xFFFFFFFF}});
        // A double click in the limit column at x = 10 adds nothing.
        send(f.bar, QEvent::MouseButtonDblClick, QPointF(10, yOf(0.5)), Qt::LeftButton,
             Qt::LeftButton);
        QCOMPARE(f.model.handles().size(), std::size_t(2));
        send(f.bar, QEvent::MouseButtonDblClick, QPointF(27, yOf(0.5)), Qt::LeftButton,
             Qt::LeftButton);
        // On the bar column a handle is added at the click's position.
        QCOMPARE(f.model.handles().size(), std::size_t(3));
        // The new handle is appended at the end of the list, not sorted in. Its colour lies
        // halfway between black and white at 0.5: 127.5 per channel, stored as 0x7F.
        QCOMPARE(f.model.handles()[2], (plot::ColourHandle{0.5, 0xFF7F7F7F}));
        // The added handle becomes the hovered mark, so the I-beam shows at once.
        QCOMPARE(f.gestures().hoveredHandle(), 2);
        QCOMPARE(f.bar->cursor().shape(), Qt::IBeamCursor);
        // Ends the press sequence the double click began.
        release(f.bar, QPointF(27, yOf(0.5)));
    }

    void secondaryPressRemovesAHandleButNeverTheLast()
    {
        Fixture f({{0.0, kA}, {0.5, kB}});
        hover(f.bar, QPointF(27, yOf(0.5)));
        // A secondary press on the hovered handle removes it; the release adds nothing more.
        press(f.bar, QPointF(27, yOf(0.5)), Qt::RightButton);
        release(f.bar, QPointF(27, yOf(0.5)), Qt::RightButton);
        QCOMPARE(f.model.handles(), (HandleList{{0.0, kA}}));
        // The removed handle no longer leaves a mark behind.
        QCOMPARE(f.gestures().hoveredHandle(), -1);
        // The colour-map menu open, then a secondary press on the only handle left: the menu
        // closes and the handle stays.
        press(f.bar, QPointF(27, yOf(0.6)), Qt::RightButton);
        // A QPointer, so it reads null once the menu widget is destroyed. The press just before,
        // away from every handle, opened the colour-map menu.
        QPointer<QWidget> menu = f.gestures().overlay();
        QVERIFY(qobject_cast<plot::CMapSelectionMenu*>(menu) != nullptr);
        hover(f.bar, QPointF(27, yOf(0.0)));
        // The only handle left is hovered, but it is not removed; the press closes the menu
        // instead.
        press(f.bar, QPointF(27, yOf(0.0)), Qt::RightButton);
        QCOMPARE(f.model.handles(), (HandleList{{0.0, kA}}));
        QVERIFY(f.gestures().overlay() == nullptr);
        // The widget goes only once events are processed, so QTRY_VERIFY waits for the pointer to
        // clear.
        QTRY_VERIFY(menu.isNull());
        // The single notification comes from the first removal.
        QCOMPARE(f.notified, 1);
    }

    void secondaryPressAfterLeavingAHandleRemovesNothing()
    {
        Fixture f({{0.0, kA}, {0.5, kB}});
        hover(f.bar, QPointF(27, yOf(0.5)));
        // x = 50 is in the label column, so this move clears the handle mark before the secondary
        // press.
        hover(f.bar, QPointF(50, yOf(0.5)));
        press(f.bar, QPointF(50, yOf(0.5)), Qt::RightButton);
        QCOMPARE(f.model.handles().size(), std::size_t(2));
    }

    // A mark taken from an older list (the menu replaced the handles meanwhile) is checked
    // before it is used.
    void marksOlderThanTheListChangeNothing()
    {
        Fixture f({{0.0, kA}, {0.4, kB}, {0.8, kC}});
        // yOf(0.8) = 237.9 hovers handle index 2.
        hover(f.bar, QPointF(27, yOf(0.8)));
        QCOMPARE(f.gestures().hoveredHandle(), 2);
        // The list now has two handles, so the mark's index 2 no longer names one.
        f.model.provideNewHandles({{0.0, kA}, {1.0, kB}});
        // Taken after the replacement, so only the gestures below are compared.
        const int before = f.notified;
        press(f.bar, QPointF(27, yOf(0.8)));
        moveHeld(f.bar, QPointF(27, yOf(0.6)));
        release(f.bar, QPointF(27, yOf(0.6)));
        QCOMPARE(f.model.handles(), (HandleList{{0.0, kA}, {1.0, kB}}));
        // The secondary press finds no valid mark either, and no handle is removed.
        press(f.bar, QPointF(27, yOf(0.6)), Qt::RightButton);
        QCOMPARE(f.model.handles(), (HandleList{{0.0, kA}, {1.0, kB}}));
        QCOMPARE(f.notified, before);
    }

    void colourMapMenu()
    {
        // At 0.45 the pointer (y = 137.1) is far from the handles at 0.3 (y = 93.9) and 0.6 (y =
        // 180.3). The secondary press therefore opens the menu rather than removing a handle.
        Fixture f({{0.0, kA}, {0.3, kB}, {0.6, kC}, {1.0, kA}}, {0.1, 0.9});
        const QPointF at(27, yOf(0.45));
        hover(f.bar, at);
        press(f.bar, at, Qt::RightButton);
        auto* menu = qobject_cast<plot::CMapSelectionMenu*>(f.gestures().overlay());
        QVERIFY(menu != nullptr);
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->size(), QSize(150, 158));
        // Its right edge 5 px left of a point 15 px into the bar, centred on the pointer.
        const QPoint barInWindow = f.bar->mapTo(&f.window, QPoint(0, 0));
        // x = bar − 140 with a width of 150 puts the right edge at bar + 10, which is 5 px left of
        // bar + 15.
        QCOMPARE(menu->x(), barInWindow.x() - 140);
        // 79 is half of the menu's 158 px height. Here, 40 + 137.1 − 79 = 98.1 rounds to 98.
        QCOMPARE(menu->y(), qRound(barInWindow.y() + at.y() - 79));

        // A press before any hover, and one in the bottom margin, change nothing.
        press(menu, QPointF(60, 50));
        // A press before the menu has a selection picks nothing, and the menu stays open.
        QCOMPARE(f.notified, 0);
        QVERIFY(f.gestures().overlay() == menu);
        hover(menu, QPointF(60, 150));
        // Rows are 20 px tall from y = 8, so (150 − 8) / 20 = 7.1 gives index 7. Pressing there
        // applies nothing.
        QCOMPARE(menu->selectedIndex(), 7);
        press(menu, QPointF(60, 150));
        QCOMPARE(f.notified, 0);

        // 8 + 60 + 5 = 73 is 5 px into row 3, which spans 68 to 88.
        hover(menu, QPointF(60, 8 + 3 * 20 + 5));
        QCOMPARE(menu->selectedIndex(), 3);
        press(menu, QPointF(60, 8 + 3 * 20 + 5));
        // The model takes the handles of built-in map 3 as they are.
        QCOMPARE(f.model.handles(), plot::builtInColorMaps()[3]);
        // Choosing a map leaves the limits as they were.
        QCOMPARE(f.model.limits(), (plot::ColourLimits{0.1, 0.9}));
        QCOMPARE(f.notified, 1);
        QVERIFY(f.gestures().overlay() == nullptr);
        // The menu was created as a child of the window, so it is searched for there.
        QTRY_VERIFY(f.window.findChild<plot::CMapSelectionMenu*>() == nullptr);
    }

    void oneOverlayAtATimeAndNoneOutlivesTheBar()
    {
        Fixture f({{0.0, kA}, {1.0, kB}});
        // Away from the handles at 0 and 1, a secondary press opens a menu.
        press(f.bar, QPointF(27, yOf(0.3)), Qt::RightButton);
        QPointer<QWidget> first = f.gestures().overlay();
        QVERIFY(first);
        // A second menu replaces the first instead of stacking on it.
        press(f.bar, QPointF(27, yOf(0.7)), Qt::RightButton);
        QVERIFY(f.gestures().overlay() != first.data());
        QTRY_VERIFY(first.isNull());
        // Leaving the menu closes it.
        QPointer<QWidget> second = f.gestures().overlay();
        // A Leave sent straight to the menu is enough to close it.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(second, &leave);
        QTRY_VERIFY(second.isNull());
        // A primary press closes an open menu; so does the bar going away.
        press(f.bar, QPointF(27, yOf(0.7)), Qt::RightButton);
        QPointer<QWidget> third = f.gestures().overlay();
        // The overlay is a widget of the window, not of the bar, so deleting the bar must close it
        // explicitly.
        delete f.bar;
        // The window has already dropped its deleted child; clearing the pointer keeps the fixture
        // from holding it.
        f.bar = nullptr;
        QTRY_VERIFY(third.isNull());
    }

    void menuStaysInTheWindow()
    {
        // A window barely taller than the bar: the menu opened at the bar's bottom end.
        Fixture f({{0.0, kA}, {1.0, kB}}, {0.0, 1.0}, QSize(300, 360));
        // At y = 287.5 in the bar (327.5 in the window), a menu centred on the pointer would reach
        // about 406, past the 360 px window.
        press(f.bar, QPointF(27, yOf(1.0) - 8), Qt::RightButton);
        QWidget* menu = f.gestures().overlay();
        QVERIFY(menu);
        QVERIFY(f.window.rect().contains(menu->geometry()));
        // QRect::bottom() is y + height − 1. The menu is pushed up so that its last row is the
        // bar's last row: 40 + 303 − 1 = 342.
        QCOMPARE(menu->geometry().bottom(), f.bar->mapTo(&f.window, QPoint(0, kBarHeight)).y() - 1);
    }

    void longPressOpensThePicker()
    {
        // The middle handle has a different alpha byte from the others, so the later check can
        // show alpha is kept.
        Fixture f({{0.0, kA}, {0.5, 0x80102030}, {1.0, kB}});
        const QPointF at(27, yOf(0.5));
        hover(f.bar, at);
        press(f.bar, at);
        // Holding the press past the long-press delay opens the picker without a release, so
        // QTRY_VERIFY waits for it.
        QTRY_VERIFY(qobject_cast<plot::ColourPicker*>(f.gestures().overlay()) != nullptr);
        // Releasing after the picker opened leaves it open.
        release(f.bar, at);
        auto* picker = qobject_cast<plot::ColourPicker*>(f.gestures().overlay());
        // The sliders show the handle's colour bytes: 0x10 on slider 0 and 0x30 on slider 2.
        QCOMPARE(picker->slider(0)->value(), 0x10);
        QCOMPARE(picker->slider(2)->value(), 0x30);
        // The picker's box ends 5 px before the bar column and is placed by its real height.
        const QPoint barInWindow = f.bar->mapTo(&f.window, QPoint(0, 0));
        // The bar column starts 20 px into the bar, so the picker's right edge at bar + 15 leaves
        // 5 px of space.
        QCOMPARE(picker->geometry().right() + 1, barInWindow.x() + 15);
        QCOMPARE(picker->height(), plot::ColourPicker::kHeight);
        // Each channel change is written to the model at once. 200 is 0xC8 and replaces the 0x10
        // shown on slider 0.
        picker->setChannel(0, 200);
        // Alpha stays; the position is the handle's current one.
        QCOMPARE(f.model.handles()[1], (plot::ColourHandle{0.5, 0x80C82030}));

        // The list changes under the open picker: its handle is gone, nothing is written.
        f.model.provideNewHandles({{0.0, kA}});
        // Handle index 1 is gone from the new one-handle list, so this write is dropped.
        picker->setChannel(1, 99);
        QCOMPARE(f.model.handles(), (HandleList{{0.0, kA}}));

        // Away from every handle a long press opens nothing.
        f.gestures().removeOverlay();
        // After the replacement only the handle at 0.0 is left, far from 0.5, so no picker opens.
        f.gestures().createColorSelectionOverlay(QPointF(27, yOf(0.5)));
        QVERIFY(f.gestures().overlay() == nullptr);
    }

    // An open picker or menu closes whenever it would float over something else or edit a
    // model it was not opened for.
    void overlaysCloseWithTheirBar_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("picker");
        // Seven causes, each run once with the menu and once with the picker: 14 rows.
        for (const char* what : {"bar hidden", "tab switched", "theme changed", "press outside",
                                 "press on the plot", "another model", "bar rebuilt"}) {
            QTest::newRow(qPrintable(QString("menu, %1").arg(what))) << what << false;
            QTest::newRow(qPrintable(QString("picker, %1").arg(what))) << what << true;
        }
    }

    void overlaysCloseWithTheirBar()
    {
        QFETCH(QString, what);
        QFETCH(bool, picker);
        const HandleList handles{{0.0, kA}, {0.5, kB}, {1.0, kC}};
        // Two separate models with equal handles. The final checks show that neither one was
        // edited.
        plot::CBarData model(std::vector<double>(30, 0.5), Fixture::edges(), "Current", "A");
        model.setHandleList(std::make_shared<HandleList>(handles));
        plot::CBarData other(std::vector<double>(30, 0.5), Fixture::edges(), "Voltage", "V");
        other.setHandleList(std::make_shared<HandleList>(handles));
        // A window with two tabs; the first holds the plot (an area) beside the bar.
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(500, 420);
        // The stacked widget plays the part of tabs. Page 0 holds the plot area and the bar, and
        // page 1 is empty.
        auto* tabs = new QStackedWidget(&window);
        tabs->setGeometry(0, 0, 500, 420);
        auto* page = new QWidget;
        auto* plotArea = new QWidget(page);
        plotArea->setGeometry(0, 40, 300, 300);
        // A QPointer, so `bar` reads null once the "bar rebuilt" row deletes it.
        QPointer<plot::ColorBarWidget> bar = new plot::ColorBarWidget(QSize(70, kBarHeight), &model, page);
        bar->move(390, 40);
        tabs->addWidget(page);
        tabs->addWidget(new QWidget);
        window.show();

        const QPointF at(27, yOf(0.5));
        if (picker) {
            hover(bar, at);
            // Opens the picker directly rather than waiting out a long press. The hover beforehand
            // marks the handle at 0.5.
            bar->gestures()->createColorSelectionOverlay(at);
        } else {
            // yOf(0.3) = 93.9 is far from every handle, so this opens the colour-map menu.
            press(bar, QPointF(27, yOf(0.3)), Qt::RightButton);
        }
        QPointer<QWidget> overlay = bar->gestures()->overlay();
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        // A press inside the overlay keeps it.
        if (picker) {
            // The picker's own clicks must not count as a press outside.
            QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(4, 30));
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(4, 30));
            QVERIFY(bar->gestures()->overlay() == overlay);
        }

        if (what == "bar hidden") {
            bar->hide();
        } else if (what == "tab switched") {
            tabs->setCurrentIndex(1);
        } else if (what == "theme changed") {
            QPalette palette = QApplication::palette();
            palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
            QApplication::setPalette(palette);
        } else if (what == "press outside") {
            // This point is below the plot area (which ends at y = 340) and left of the bar, so it
            // hits empty page.
            QTest::mousePress(tabs->widget(0), Qt::LeftButton, {}, QPoint(200, 380));
        } else if (what == "press on the plot") {
            QTest::mousePress(plotArea, Qt::RightButton, {}, QPoint(100, 100));
        } else if (what == "another model") {
            bar->setModel(&other);
        } else if (what == "bar rebuilt") {
            delete bar;
        }
        // In the "bar rebuilt" row the bar is gone, so only a live bar is asked about its overlay.
        QVERIFY(!bar || bar->gestures()->overlay() == nullptr);
        // Checked before events run: the overlay is hidden at once, even if its destruction comes
        // later.
        QVERIFY(!overlay || !overlay->isVisible());
        QTRY_VERIFY(overlay.isNull());
        QCOMPARE(model.handles(), handles);
        QCOMPARE(other.handles(), handles);
        // Puts back the default palette so the next row starts from it.
        QApplication::setPalette(QPalette());
    }

    // The picker edits the model it was opened for, never the one the bar shows later.
    void pickerEditsOnlyItsOwnModel()
    {
        Fixture f({{0.0, kA}, {0.5, kB}, {1.0, kC}});
        plot::CBarData other(std::vector<double>(30, 0.5), Fixture::edges(), "Voltage", "V");
        const HandleList otherHandles{{0.0, kC}, {0.5, kA}, {1.0, kB}};
        other.setHandleList(std::make_shared<HandleList>(otherHandles));
        const QPointF at(27, yOf(0.5));
        hover(f.bar, at);
        f.gestures().createColorSelectionOverlay(at);
        QPointer<plot::ColourPicker> picker =
            qobject_cast<plot::ColourPicker*>(f.gestures().overlay());
        QVERIFY(picker);
        // The bar now shows `other`; the picker was opened for `f.model`.
        f.bar->setModel(&other);
        // Switching models may already have destroyed the picker, so it is only used while it
        // still exists.
        if (picker) {
            picker->setChannel(0, 200);
        }
        QCOMPARE(other.handles(), otherHandles);
        // The handle the picker was opened on keeps its colour too.
        QCOMPARE(f.model.handles()[1], (plot::ColourHandle{0.5, kB}));
    }

    // The bar goes while the pointer rests on its open menu: hiding the menu sends it a Leave,
    // whose close callback must not reach the bar being destroyed.
    void barGoesWithThePointerOnItsMenu()
    {
        QWidget window;
        window.resize(500, 400);
        plot::CBarData model(std::vector<double>(30, 0.5), Fixture::edges(), "Current", "A");
        model.setHandleList(std::make_shared<HandleList>(HandleList{{0.0, kA}, {1.0, kB}}));
        // Counts `overlayChanged` signals sent after the bar starts going. The slot only reads
        // these locals, which outlive the bar.
        int repaintsAfterGoing = 0;
        bool going = false;
        auto* bar = new plot::ColorBarWidget(QSize(70, kBarHeight), &model, &window);
        bar->move(390, 40);
        window.show();
        // Unlike the fixture, this window is really shown. The moves below go through the window
        // handle, so Qt tracks which widget is under the mouse.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QObject::connect(bar->gestures(), &plot::CBarGesturesDetector::overlayChanged, [&] {
            if (going) {
                ++repaintsAfterGoing;
            }
        });
        const QPoint pressAt = bar->mapTo(&window, QPoint(27, qRound(yOf(0.5))));
        // A move before the press, so the press arrives as it would from a real pointer.
        QTest::mouseMove(window.windowHandle(), pressAt);
        QTest::mousePress(window.windowHandle(), Qt::RightButton, {}, pressAt);
        QTest::mouseRelease(window.windowHandle(), Qt::RightButton, {}, pressAt);
        QPointer<QWidget> menu = bar->gestures()->overlay();
        QVERIFY(menu);
        const QPoint onMenu = menu->geometry().center();
        QTest::mouseMove(window.windowHandle(), onMenu);
        // The menu must be under the mouse before the bar goes, so that hiding it produces a
        // Leave.
        QTRY_VERIFY(menu->underMouse());
        // Any warning matching "null receiver" from here on fails the test.
        QTest::failOnWarning(QRegularExpression("null receiver"));
        going = true;
        delete bar;
        // Destroying the bar must not reach back into the detector through the menu's Leave.
        QCOMPARE(repaintsAfterGoing, 0);
        // The menu itself still goes, once events are processed.
        QTRY_VERIFY(menu.isNull());
    }

    void emptyModelGetsTheDefaultMapSilently()
    {
        // An empty list is given to setHandleList.
        Fixture f({});
        // It is replaced by the handles of the default map.
        QCOMPARE(f.model.handles(), plot::returnSettings2DDefault().handles);
        QCOMPARE(f.notified, 0);
    }
};

// Creates the application object Qt Test needs for widgets and runs every private slot, each with
// its `_data` rows.
QTEST_MAIN(CBarGesturesTest)
#include "cbar_gestures_test.moc"
