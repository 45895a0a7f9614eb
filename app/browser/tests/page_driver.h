#pragma once

// Driving the browser page as a user would: placing it in a window, scrolling the dataset list
// down until a dataset is listed, clicking its tile, dragging a resize strip, and reading what it
// shows (the plots of an opened dataset, the snack bar's text).
#include "app/browser/browser_combo/browser_app.h"
#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/browser/browser_combo/plots_panel.h"
#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/opened_datasets_notifier.h"
#include "app/core/theme_notifier.h"
#include "app/shell/snack_bar.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <string>

namespace sorvan::app::testing {

// A browser page filling `window`, which owns it, as the program's window holds it.
inline BrowserApp* placeBrowserPage(QWidget& window, ThemeNotifier& theme)
{
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new BrowserApp(PageContext{nullptr, &theme}, &window);
    layout->addWidget(page);
    return page;
}

// Whether the panel shows the data explorer's plots of its file.
inline bool showsPlots(const PlotsPanel* panel)
{
    return panel && panel->plots() &&
           panel->plots()->objectName() == QStringLiteral("dataExplorer");
}

// The plots panel of the dataset's tab; null while it has none.
inline PlotsPanel* plotsPanelOf(BrowserApp& page, const std::string& uuid)
{
    const auto entry = page.openedDatasets().getDatasetIfOpened(uuid);
    return entry ? qobject_cast<PlotsPanel*>(entry->tabContent()) : nullptr;
}

// The text of the snack bar shown over `widget`'s window, or "" when none is.
inline QString snackText(QWidget* widget)
{
    SnackBar* bar = SnackBar::current(widget);
    return bar ? bar->text() : QString();
}

// Whether the dataset is listed; when not, scrolls to the end so that the next page loads.
inline bool revealTile(BrowserApp& page, const std::string& uuid)
{
    if (page.datasetList().find(uuid)) {
        return true;
    }
    QScrollBar* bar = page.measurementList()->listView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    return false;
}

// Scrolls to the dataset's tile and clicks it. Fails the test when it never shows.
inline void clickTile(BrowserApp& page, const std::string& uuid)
{
    MeasurementList& list = *page.measurementList();
    QTRY_VERIFY_WITH_TIMEOUT(revealTile(page, uuid), 10000);
    list.listView()->scrollTo(list.model().index(list.model().rowOf(uuid)));
    QTRY_VERIFY2(list.partRect(uuid, TilePart::card).isValid(), uuid.c_str());
    QTest::mouseClick(list.listView()->viewport(), Qt::LeftButton, {},
                      list.partRect(uuid, TilePart::card).center());
}

// Drags the widget's middle horizontally by dx in steps, as a hand would: the pointer moves on
// the screen while the widget itself may move under it.
inline void dragHorizontally(QWidget* w, int dx)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    const QPointF start = w->mapToGlobal(local);
    auto send = [w, &local](QEvent::Type type, const QPointF& global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        send(QEvent::MouseMove, start + QPointF(dx * i / steps, 0), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::NoButton);
}

}  // namespace sorvan::app::testing
