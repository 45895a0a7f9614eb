#pragma once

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
};

}  // namespace sorvan::app
