#pragma once

#include "app/core/models/dataset_db.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace sorvan::app {

// One opened dataset: the dataset as it was when its tab opened and the tab's content, made once
// with the entry and shown for the tab's whole life. The entry owns the content: it is deleted
// (later, so a handler of the content may still be running) when the entry goes.
class OpenedDataset
{
public:
    OpenedDataset(DatasetDB dataset, QObject* tabContent);
    ~OpenedDataset();
    OpenedDataset(const OpenedDataset&) = delete;
    OpenedDataset& operator=(const OpenedDataset&) = delete;

    const DatasetDB& dataset() const { return _dataset; }
    QObject* tabContent() const { return _tabContent; }

private:
    DatasetDB _dataset;
    QPointer<QObject> _tabContent;
};

// Entries are compared by identity: two entries of one dataset are still two entries.
using OpenedDatasetPtr = std::shared_ptr<OpenedDataset>;

// The opened datasets of one browser page (its tabs, oldest first) and the one being shown.
// At most kMaxOpened entries and one per dataset uuid. Listeners of `changed` run synchronously.
class OpenedDatasetsNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxOpened = 20;

    explicit OpenedDatasetsNotifier(QObject* parent = nullptr) : QObject(parent) {}

    const std::vector<OpenedDatasetPtr>& openedDatasets() const { return _opened; }
    const OpenedDatasetPtr& currentViewDataset() const { return _current; }
    // The live view is shown in place of a tab; false once a dataset has been opened.
    bool liveTabSelected() const { return _liveTabSelected; }

    std::vector<std::string> getUUIDS() const;
    // The first entry of the dataset, or null.
    OpenedDatasetPtr getDatasetIfOpened(const std::string& uuid) const;
    // Position among the tabs, -1 when the entry is not open.
    int indexOf(const OpenedDatasetPtr& entry) const;

    // Opens the entry, or makes the already open entry of its dataset current (the given one is
    // then dropped with its content), leaves the live view and drops the oldest entry beyond
    // kMaxOpened. Notifies twice (once as the entry becomes current). Gives the entry in use.
    OpenedDatasetPtr addNewDataset(OpenedDatasetPtr entry);
    // Makes an open entry current and notifies. Throws std::invalid_argument for an entry that
    // is not open.
    void setCurrentViewDataset(const OpenedDatasetPtr& entry);
    // Removes the entry; the current entry is cleared when it is of the same dataset. Notifies.
    void removeDataset(const OpenedDatasetPtr& entry);
    // Closes every tab; the live flag keeps its value. Notifies.
    void removeAllDatasets();

    // Closing a tab: the only tab leaves none current; the current tab hands over to its right
    // neighbour, or its left one when it is the last; closing another tab keeps the current one.
    void closeTab(const OpenedDatasetPtr& entry);

signals:
    void changed();

private:
    std::vector<OpenedDatasetPtr> _opened;
    OpenedDatasetPtr _current;
    bool _liveTabSelected = true;
};

}  // namespace sorvan::app
