#pragma once

// Driving the browser page's dataset list as a user would: scrolling down until a dataset is
// listed, and clicking its tile.
#include "app/browser/browser_combo/browser_app.h"
#include "app/browser/browser_combo/dataset_list_model.h"
#include "app/browser/browser_combo/measurement_list.h"
#include "app/core/browser_combo/ds_list_notifier.h"

#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <string>

namespace sorvan::app::testing {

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

}  // namespace sorvan::app::testing
