#include "app/core/browser_combo/ds_list_notifier.h"

#include <algorithm>
#include <numeric>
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
    std::unordered_map<std::string, size_t> first;
    first.reserve(datasets.size());
    std::vector<bool> merged(datasets.size(), false);
    bool any = false;
    for (size_t i = 0; i < datasets.size(); ++i) {
        const auto [it, inserted] = first.try_emplace(datasets[i].uuid(), i);
        if (!inserted) {
            datasets[it->second] = DatasetDB::mergeTwoDatasets(datasets[it->second], datasets[i]);
            merged[i] = true;
            any = true;
        }
    }
    if (!any) {
        return datasets;
    }
    // Keep each uuid at the place of its first appearance.
    size_t kept = 0;
    for (size_t i = 0; i < datasets.size(); ++i) {
        if (!merged[i]) {
            if (kept != i) {
                datasets[kept] = std::move(datasets[i]);
            }
            ++kept;
        }
    }
    datasets.erase(datasets.begin() + std::ptrdiff_t(kept), datasets.end());
    return datasets;
}

void DsListNotifier::sortDateDesc(std::vector<DatasetDB>& datasets)
{
    // Entries are large: sort their positions, then move only the entries out of place.
    std::vector<size_t> order(datasets.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&datasets](size_t i, size_t j) {
        const DatasetDB& a = datasets[i];
        const DatasetDB& b = datasets[j];
        if (!a.collected().sameInstant(b.collected())) {
            return a.collected().isAfter(b.collected());
        }
        return a.uuid() < b.uuid();
    });
    // Follow the permutation's cycles, so entries already in place (most of them when an older
    // page arrives) are not moved at all.
    std::vector<bool> placed(order.size(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start) {
            continue;
        }
        DatasetDB held = std::move(datasets[start]);
        size_t at = start;
        while (order[at] != start) {
            datasets[at] = std::move(datasets[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        datasets[at] = std::move(held);
        placed[at] = true;
    }
}

void DsListNotifier::addDatasets(std::vector<DatasetDB> datasets)
{
    for (DatasetDB& d : datasets) {
        _datasets.push_back(std::move(d));
    }
    _datasets = mergeDatasetList(std::move(_datasets));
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
