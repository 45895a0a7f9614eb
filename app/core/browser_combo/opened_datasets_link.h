#pragma once

#include <QString>

#include <string>

namespace sorvan::app {

class DatasetDB;

// What the dataset list needs of the page's opened datasets (its tabs): the marks of the tiles
// and the two ways a click ends. The browser page implements it over its opened-datasets model
// and tells the list when the tabs changed (MeasurementList::openedDatasetsChanged), so the
// marks are painted anew.
class OpenedDatasetsLink
{
public:
    virtual ~OpenedDatasetsLink() = default;

    // The dataset has a tab (among the opened datasets' uuids).
    virtual bool isOpened(const std::string& uuid) const = 0;
    // The dataset is the current tab's.
    virtual bool isCurrent(const std::string& uuid) const = 0;
    // Makes the dataset's tab current; false when it has none.
    virtual bool showOpened(const std::string& uuid) = 0;
    // Opens a tab for the synchronised dataset, whose first data file is on disk at `dataFile`.
    virtual void openDataset(const DatasetDB& dataset, const std::string& dataFile) = 0;
    // A click opened no tab: the synchronisation or the download failed, for the reason given.
    virtual void openFailed(const std::string& /*uuid*/, const QString& /*why*/) {}
    // A click synchronised the dataset, but it has no data file on disk to plot; `why` is empty
    // when it has no data file at all.
    virtual void nothingToPlot(const DatasetDB& /*dataset*/, const QString& /*why*/) {}
};

}  // namespace sorvan::app
