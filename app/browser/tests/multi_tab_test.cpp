// The tab area over its opened-datasets model, driven by clicks, the wheel and the right button:
// the close rules, "Close All", the live view, and the strip scrolled by its own width.
#include "app/browser/browser_combo/multi_tab.h"
#include "app/core/tests/records.h"
#include "app/shell/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace sorvan;
using namespace sorvan::app;

namespace {

// Builds a distinct dataset per n: the last twelve uuid digits hold n zero-padded, the name is
// "dataset n", and n also sets the minute of the timestamp. The 40-byte buffer fits the
// 36-character uuid plus its terminator.
DatasetDB dataset(int n)
{
    auto local = app::testing::localDataset(DateTime::utc(2024, 3, 5, 10, n), {});
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "d7000000-0000-4000-8000-%012d", n);
    local.dataset.uuid = uuid;
    local.dataset.name = "dataset " + std::to_string(n);
    return DatasetDB::fromLocalDataset(local);
}

// Sends a raw mouse event at the widget's centre, so the changing button and the set of held
// buttons can differ, as when the middle or right button is pressed while the left is already
// down.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Sends a vertical wheel turn at the widget's centre with no pixel delta; 120 is one standard
// notch, positive away from the user and negative towards them.
void sendWheel(QWidget* target, int angleY)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, angleY), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

}  // namespace

class MultiTabTest : public QObject
{
    Q_OBJECT

    // A window wider than the tab area, so that the strip's own width is not the window's.
    std::unique_ptr<QWidget> _window;
    // The tab area holds a reference to this model, so the model must outlive the window that owns
    // the tab area.
    std::unique_ptr<OpenedDatasetsNotifier> _opened;
    // Owned by _window; init assigns it again before each test.
    MultiTab* _tabs = nullptr;

    // The content label's object name matches its text, so shown() can tell which dataset's
    // content the body displays.
    OpenedDatasetPtr open(int n)
    {
        auto* content = new QLabel(QStringLiteral("content %1").arg(n));
        content->setObjectName(QStringLiteral("content %1").arg(n));
        return _opened->addNewDataset(std::make_shared<OpenedDataset>(dataset(n), content));
    }
    // Gives "live" while the live view is up, otherwise the object name of the body's current
    // widget, e.g. "content 2".
    QString shown() const
    {
        return _tabs->showsLiveView() ? QStringLiteral("live")
                                      : _tabs->body()->currentWidget()->objectName();
    }
    QString current() const
    {
        const auto& c = _opened->currentViewDataset();
        return c ? QString::fromStdString(c->dataset().name()) : QStringLiteral("none");
    }
    QStringList tabNames() const
    {
        QStringList names;
        for (int i = 0; i < _tabs->tabCount(); ++i) {
            names << _tabs->tab(i)->name();
        }
        return names;
    }
    // Polls until the strip's animated offset reaches the offset it is heading to, and fails the
    // test if it never gets there within the timeout.
    void waitForScroll() { QTRY_COMPARE(_tabs->stripOffset(), _tabs->stripTargetOffset()); }
    // Where the tab's centre lies in the strip's visible part.
    int tabCentreInStrip(int i) const
    {
        // The point 50 is the middle of a 100-pixel-wide tab, the width the strip test's 20 * 100
        // also relies on.
        return _tabs->tab(i)->mapTo(_tabs->tabBar()->viewport(), QPoint(50, 0)).x();
    }

private slots:
    // Runs before each test: the window is 1400 wide, the left block takes a fixed 700 and the tab
    // area stretches over the rest, so the strip stays narrower than 700.
    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1400, 600);
        auto* row = new QHBoxLayout(_window.get());
        row->setContentsMargins(0, 0, 0, 0);
        auto* left = new QWidget(_window.get());
        left->setFixedWidth(700);
        row->addWidget(left);
        _opened = std::make_unique<OpenedDatasetsNotifier>();
        _tabs = new MultiTab(*_opened, _window.get());
        row->addWidget(_tabs, 1);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }
    void cleanup()
    {
        // The window, and with it the tab area, goes first so that nothing refers to the model
        // once it is freed.
        _window.reset();
        _opened.reset();
    }

    void showsTheLiveViewUntilADatasetOpens()
    {
        QCOMPARE(shown(), QStringLiteral("live"));
        QCOMPARE(_tabs->liveText()->text(), QStringLiteral("Live plot is coming soon :)"));
        QCOMPARE(_tabs->liveButton()->kind(), IconKind::desktop);
        open(1);
        open(2);
        QCOMPARE(tabNames(), (QStringList{"dataset 1", "dataset 2"}));
        QCOMPARE(shown(), QStringLiteral("content 2"));
        QCOMPARE(_tabs->tab(0)->toolTip(), QStringLiteral("dataset 1"));
        QCOMPARE(_tabs->liveButton()->kind(), IconKind::desktopOutlined);
        QVERIFY(_tabs->tab(1)->isMarked());

        // The live button shows the live text; a click on a tab brings that tab back.
        QTest::mouseClick(_tabs->liveButton(), Qt::LeftButton);
        QCOMPARE(shown(), QStringLiteral("live"));
        QCOMPARE(_tabs->liveButton()->kind(), IconKind::desktop);
        QTest::mouseClick(_tabs->tab(0), Qt::LeftButton, {}, QPoint(20, 15));
        QCOMPARE(shown(), QStringLiteral("content 1"));
        QCOMPARE(current(), QStringLiteral("dataset 1"));
    }

    void closeRules_data()
    {
        QTest::addColumn<int>("currentTab");
        QTest::addColumn<int>("closedTab");
        QTest::addColumn<bool>("byMiddleButton");
        QTest::addColumn<QString>("expected");
        // Three tabs, dataset 1 to 3. Row one selects tab 2 and closes it by its close button,
        // leaving dataset 2; row two selects tab 1 (dataset 2) and middle-clicks it, so dataset 3
        // takes over; row three selects tab 2 and closes tab 0, keeping dataset 3.
        QTest::newRow("current last: its left neighbour") << 2 << 2 << false << "dataset 2";
        QTest::newRow("current middle: its right neighbour") << 1 << 1 << true << "dataset 3";
        QTest::newRow("another tab: current kept") << 2 << 0 << true << "dataset 3";
    }
    void closeRules()
    {
        QFETCH(int, currentTab);
        QFETCH(int, closedTab);
        QFETCH(bool, byMiddleButton);
        QFETCH(QString, expected);
        for (int i = 1; i <= 3; ++i) {
            open(i);
        }
        QTest::mouseClick(_tabs->tab(currentTab), Qt::LeftButton, {}, QPoint(20, 15));
        // Taken before the close, so that deletion of the closed current tab's content can be seen
        // afterwards.
        QPointer<QObject> content = _tabs->body()->currentWidget();
        const bool closesCurrent = currentTab == closedTab;
        if (byMiddleButton) {
            QTest::mouseClick(_tabs->tab(closedTab), Qt::MiddleButton, {}, QPoint(20, 15));
        } else {
            QTest::mouseClick(_tabs->tab(closedTab)->closeButton(), Qt::LeftButton);
        }
        QCOMPARE(_tabs->tabCount(), 2);
        QCOMPARE(current(), expected);
        // Works only because every name here ends in a single digit, e.g. "dataset 3" gives
        // "content 3".
        QCOMPARE(shown(), QStringLiteral("content ") + expected.right(1));
        // The closed tab's content goes with it.
        if (closesCurrent) {
            // Retried, so the content may go away on a later turn of the event loop rather than at
            // once.
            QTRY_VERIFY(content.isNull());
        }
    }

    void aMiddlePressWithAnotherButtonHeldClosesNothing()
    {
        open(1);
        open(2);
        // A middle press made while the left button is down, then released with the left still
        // held: neither event may close tab 0.
        sendMouse(_tabs->tab(0), QEvent::MouseButtonPress, Qt::MiddleButton,
                  Qt::MiddleButton | Qt::LeftButton);
        sendMouse(_tabs->tab(0), QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::LeftButton);
        QCOMPARE(_tabs->tabCount(), 2);
    }

    void closingTheOnlyTabShowsTheLiveView()
    {
        open(1);
        QTest::mouseClick(_tabs->tab(0)->closeButton(), Qt::LeftButton);
        QCOMPARE(_tabs->tabCount(), 0);
        QCOMPARE(current(), QStringLiteral("none"));
        QCOMPARE(shown(), QStringLiteral("live"));
    }

    void closeAllFromTheRightButton()
    {
        for (int i = 1; i <= 3; ++i) {
            open(i);
        }
        // With another button held the right press opens nothing.
        sendMouse(_tabs->tab(1), QEvent::MouseButtonPress, Qt::RightButton,
                  Qt::RightButton | Qt::LeftButton);
        // No menu exists yet, so the right press with the left held opened nothing.
        QVERIFY(!_tabs->closeAllMenu());
        sendMouse(_tabs->tab(1), QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
        // Letting go of the left button too means the QTest press below starts with no button
        // held.
        sendMouse(_tabs->tab(1), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);

        QTest::mousePress(_tabs->tab(1), Qt::RightButton, {}, QPoint(20, 15));
        QTest::mouseRelease(_tabs->tab(1), Qt::RightButton, {}, QPoint(20, 15));
        QMenu* menu = _tabs->closeAllMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().front()->text(), QStringLiteral("Close All"));
        QCOMPARE(menu->actions().front()->data().toString(), QStringLiteral("closeAll"));
        QCOMPARE(_tabs->tabCount(), 3);  // only the choice closes
        // Triggering the action stands in for choosing it from the menu; it has to empty both the
        // tabs and the model.
        menu->actions().front()->trigger();
        QCOMPARE(_tabs->tabCount(), 0);
        QVERIFY(_opened->openedDatasets().empty());
        QCOMPARE(shown(), QStringLiteral("live"));
    }

    void theWheelStepsThroughTheTabs()
    {
        for (int i = 1; i <= 3; ++i) {
            open(i);
        }
        // On the last tab a turn towards the user keeps it; away from the user steps back.
        sendWheel(_tabs->tab(2), -120);
        QCOMPARE(current(), QStringLiteral("dataset 3"));
        sendWheel(_tabs->tab(2), 120);
        QCOMPARE(current(), QStringLiteral("dataset 2"));
        sendWheel(_tabs->tab(1), 120);
        sendWheel(_tabs->tab(0), 120);
        QCOMPARE(current(), QStringLiteral("dataset 1"));
        sendWheel(_tabs->tab(0), -120);
        QCOMPARE(current(), QStringLiteral("dataset 2"));
        QCOMPARE(shown(), QStringLiteral("content 2"));
    }

    void theStripScrollsByItsOwnWidth()
    {
        // Measured before any tab opens; the check below proves the strip is narrower than the 700
        // pixels of the left block.
        const int strip = _tabs->tabBar()->viewport()->width();
        QVERIFY2(strip < 700, qPrintable(QString::number(strip)));
        for (int i = 1; i <= 20; ++i) {
            open(i);
        }
        // The new tab is brought into view at the end of the strip.
        waitForScroll();
        // Twenty tabs of 100 pixels make 2000; an offset of 2000 minus the strip width puts tab
        // 19's right edge exactly at the strip's right edge, as the next line checks.
        QCOMPARE(_tabs->stripOffset(), 20 * 100 - strip);
        QCOMPARE(_tabs->tab(19)->mapTo(_tabs->tabBar()->viewport(), QPoint(100, 0)).x(), strip);

        // A chosen tab in the middle is centred in the strip, not in the window.
        const int chosen = 16;
        // The tab must already be inside the visible part so that the click reaches it.
        QVERIFY(tabCentreInStrip(chosen) > 0 && tabCentreInStrip(chosen) < strip);
        QTest::mouseClick(_tabs->tab(chosen), Qt::LeftButton, {}, QPoint(20, 15));
        waitForScroll();
        // One pixel of slack covers an odd strip width, whose half is rounded down.
        QVERIFY2(std::abs(tabCentreInStrip(chosen) - strip / 2) <= 1,
                 qPrintable(QString::number(tabCentreInStrip(chosen))));
        // The wheel scrolls along.
        sendWheel(_tabs->tab(chosen), 120);
        waitForScroll();
        QCOMPARE(current(), QStringLiteral("dataset 16"));
        // The +120 turn steps back from index 16 (dataset 17) to index 15, which holds dataset 16,
        // and the strip re-centres on that tab.
        QVERIFY(std::abs(tabCentreInStrip(chosen - 1) - strip / 2) <= 1);
    }

    void threeTabsInAWideStripDoNotScroll()
    {
        // At 1900 the strip gets at least 1100 pixels, so three 100-pixel tabs fit and neither the
        // target offset nor the shown offset should leave 0.
        _window->resize(1900, 600);
        QTRY_VERIFY(_tabs->tabBar()->viewport()->width() >= 1100);
        for (int i = 1; i <= 3; ++i) {
            open(i);
        }
        QTest::mouseClick(_tabs->tab(2), Qt::LeftButton, {}, QPoint(20, 15));
        QTest::mouseClick(_tabs->tab(0), Qt::LeftButton, {}, QPoint(20, 15));
        QCOMPARE(_tabs->stripTargetOffset(), 0);
        QCOMPARE(_tabs->stripOffset(), 0);
    }

    // Content of a tab that is not shown is kept, not rebuilt: the label's edited text and its
    // identity survive a round trip through the other tab.
    void contentsStayAliveWhileHidden()
    {
        open(1);
        open(2);
        auto* first = _tabs->body()->findChild<QLabel*>(QStringLiteral("content 1"));
        QVERIFY(first);
        QPointer<QLabel> alive = first;
        first->setText(QStringLiteral("edited"));
        QTest::mouseClick(_tabs->tab(1), Qt::LeftButton, {}, QPoint(20, 15));
        QTest::mouseClick(_tabs->tab(0), Qt::LeftButton, {}, QPoint(20, 15));
        QVERIFY(!alive.isNull());
        QCOMPARE(alive->text(), QStringLiteral("edited"));
        QCOMPARE(_tabs->body()->currentWidget(), alive.data());
    }
};

// The Q_OBJECT class lives in this file, so its moc output is included here.
QTEST_MAIN(MultiTabTest)
#include "multi_tab_test.moc"
