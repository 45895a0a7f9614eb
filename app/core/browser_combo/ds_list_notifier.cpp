#include "app/core/browser_combo/ds_list_notifier.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace sorvan::app {

namespace {

template <class Flag>
std::optional<DateTime> newestWhere(const std::vector<DatasetDB>& datasets, Flag flag)
{
    std::optional<DateTime> newest;
    for (const DatasetDB& d : datasets) {
        if (flag(d) && (!newest || d.collected().isAfter(*newest))) {
            newest = d.collected();
        }
    }
    return newest;
}

}  // namespace

std::vector<DatasetDB> DsListNotifier::mergeDatasetList(std::vector<DatasetDB> datasets)
{
    std::vector<DatasetDB> merged;
    merged.reserve(datasets.size());
    std::unordered_map<std::string, size_t> position;
    position.reserve(datasets.size());
    for (DatasetDB& d : datasets) {
        const auto [it, inserted] = position.try_emplace(d.uuid(), merged.size());
        if (inserted) {
            merged.push_back(std::move(d));
        } else {
            merged[it->second] = DatasetDB::mergeTwoDatasets(merged[it->second], d);
        }
    }
    return merged;
}

void DsListNotifier::sortDateDesc(std::vector<DatasetDB>& datasets)
{
    std::sort(datasets.begin(), datasets.end(), [](const DatasetDB& a, const DatasetDB& b) {
        if (!a.collected().sameInstant(b.collected())) {
            return a.collected().isAfter(b.collected());
        }
        return a.uuid() < b.uuid();
    });
}

void DsListNotifier::addDatasets(std::vector<DatasetDB> datasets)
{
    std::vector<DatasetDB> all = std::move(_datasets);
    all.reserve(all.size() + datasets.size());
    std::move(datasets.begin(), datasets.end(), std::back_inserter(all));
    _datasets = mergeDatasetList(std::move(all));
    sortDateDesc(_datasets);
    emit changed();
}

void DsListNotifier::replaceDataset(const DatasetDB& dataset)
{
    for (DatasetDB& d : _datasets) {
        if (d.uuid() == dataset.uuid()) {
            d = dataset;
            emit changed();
            return;
        }
    }
    throw std::invalid_argument("cannot replace dataset bc uuid is not in list: " + dataset.uuid());
}

void DsListNotifier::clear()
{
    _datasets.clear();
    emit changed();
}

const DatasetDB* DsListNotifier::find(const std::string& uuid) const
{
    for (const DatasetDB& d : _datasets) {
        if (d.uuid() == uuid) {
            return &d;
        }
    }
    return nullptr;
}

int DsListNotifier::displayedCount(int count, bool allLoaded) const
{
    const int size = static_cast<int>(_datasets.size());
    return allLoaded ? size : std::clamp(count, 0, size);
}

std::vector<DatasetDB> DsListNotifier::getDatasetsToDisplay(int count, bool allLoaded) const
{
    return {_datasets.begin(), _datasets.begin() + displayedCount(count, allLoaded)};
}

std::optional<DateTime> DsListNotifier::getLastDateRemote() const
{
    return newestWhere(_datasets, [](const DatasetDB& d) { return d.isRemote(); });
}

std::optional<DateTime> DsListNotifier::getLastDateLocal() const
{
    return newestWhere(_datasets, [](const DatasetDB& d) { return d.isLocal(); });
}

}  // namespace sorvan::app
