#pragma once

#include "app/core/models/dataset_db.h"
#include "common/date_time.h"

#include <QObject>

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvan::app {

// The merged dataset list of one browser page: at most one entry per dataset uuid, newest
// collection date first (equal dates by uuid). Listeners of `changed` run synchronously.
class DsListNotifier : public QObject
{
    Q_OBJECT
public:
    // Entries are large (about 900 bytes) and lists long: a deque grows without moving the
    // entries held, which a vector does all at once when it outgrows its room (100,000 entries:
    // 90 MB moved in one step of the window).
    using Datasets = std::deque<DatasetDB>;

    explicit DsListNotifier(QObject* parent = nullptr) : QObject(parent) {}

    const Datasets& datasets() const { return _datasets; }
    bool isEmpty() const { return _datasets.empty(); }

    // Appends, merges by uuid (the entry held first is the first argument of the merge), sorts
    // and notifies; an empty list still notifies.
    void addDatasets(std::vector<DatasetDB> datasets);
    // Puts the dataset in place of the entry with its uuid, at the same position, and notifies.
    // Throws std::invalid_argument "cannot replace dataset bc uuid is not in list: <uuid>" and
    // leaves the list as it was when there is no such entry.
    void replaceDataset(const DatasetDB& dataset);
    void clear();

    // The entry with that uuid, or nullptr. Valid until the next change.
    const DatasetDB* find(const std::string& uuid) const;

    // The whole list when allLoaded, else its first `count` entries.
    std::vector<DatasetDB> getDatasetsToDisplay(int count, bool allLoaded) const;
    // How many entries getDatasetsToDisplay gives, without copying them.
    int displayedCount(int count, bool allLoaded) const;

    // Newest `collected` among the remote (local) entries; none when there is no such entry.
    std::optional<DateTime> getLastDateRemote() const;
    std::optional<DateTime> getLastDateLocal() const;

    static std::vector<DatasetDB> mergeDatasetList(std::vector<DatasetDB> datasets);
    // Whether DatasetDB::mergeTwoDatasets(held, incoming) gives `held` back unchanged.
    static bool mergeGivesHeld(const DatasetDB& held, const DatasetDB& incoming);
    static void sortDateDesc(std::vector<DatasetDB>& datasets);

signals:
    void changed();

private:
    void ensureIndex();

    Datasets _datasets;
    // Position of each entry by uuid, while valid (rebuilt when a sort moved held entries).
    std::unordered_map<std::string, size_t> _index;
    bool _indexValid = true;
};

}  // namespace sorvan::app
