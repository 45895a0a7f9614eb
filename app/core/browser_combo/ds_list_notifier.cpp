#include "app/core/browser_combo/ds_list_notifier.h"

#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace sorvan::app {

namespace {

// What one turn of the event loop frees of a list that was let go.
constexpr size_t kFreePart = 2000;

// A list that was let go, freed a part per turn of the event loop: at once, 100,000 datasets
// hold up the window for about 100 ms.
struct LetGo
{
    DsListNotifier::Datasets datasets;
    std::unordered_map<std::string, size_t> index;
};

void freeAPart(std::shared_ptr<LetGo> held)
{
    size_t budget = kFreePart;
    while (budget > 0 && !held->index.empty()) {
        held->index.erase(held->index.begin());
        --budget;
    }
    const size_t n = std::min(budget, held->datasets.size());
    held->datasets.erase(held->datasets.end() - std::ptrdiff_t(n), held->datasets.end());
    if (!held->datasets.empty() || !held->index.empty()) {
        QTimer::singleShot(0, [held = std::move(held)]() mutable { freeAPart(std::move(held)); });
    }
}

template <class Flag>
std::optional<DateTime> newestWhere(const DsListNotifier::Datasets& datasets, Flag flag)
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

namespace {

bool newerFirst(const DatasetDB& a, const DatasetDB& b)
{
    if (!a.collected().sameInstant(b.collected())) {
        return a.collected().isAfter(b.collected());
    }
    return a.uuid() < b.uuid();
}

// Sorts the entries from `from` on; whether any moved.
template <class Entries>
bool sortFrom(Entries& datasets, size_t from)
{
    const auto first = datasets.begin() + std::ptrdiff_t(from);
    if (std::is_sorted(first, datasets.end(), newerFirst)) {
        return false;  // as a service or the database sends them
    }
    // Entries are large: sort their positions, then move only the entries out of place.
    std::vector<size_t> order(datasets.size() - from);
    std::iota(order.begin(), order.end(), from);
    std::sort(order.begin(), order.end(),
              [&datasets](size_t i, size_t j) { return newerFirst(datasets[i], datasets[j]); });
    // Follow the permutation's cycles, so entries already in place (most of them when an older
    // page arrives) are not moved at all.
    std::vector<bool> placed(order.size(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start + from) {
            continue;
        }
        DatasetDB held = std::move(datasets[start + from]);
        size_t at = start;
        while (order[at] != start + from) {
            datasets[at + from] = std::move(datasets[order[at]]);
            placed[at] = true;
            at = order[at] - from;
        }
        datasets[at + from] = std::move(held);
        placed[at] = true;
    }
    return true;
}

}  // namespace

void DsListNotifier::sortDateDesc(std::vector<DatasetDB>& datasets)
{
    sortFrom(datasets, 0);
}

bool DsListNotifier::mergeGivesHeld(const DatasetDB& held, const DatasetDB& incoming)
{
    // mergeTwoDatasets takes the remote record of a remote held entry and the local record of a
    // local one, so an incoming entry without a side the held one lacks changes nothing.
    return held.isRemote() && (held.isLocal() || !incoming.isLocal());
}

void DsListNotifier::ensureIndex()
{
    if (_indexValid) {
        return;
    }
    _index.clear();
    _index.reserve(_datasets.size());
    for (size_t i = 0; i < _datasets.size(); ++i) {
        _index.emplace(_datasets[i].uuid(), i);
    }
    _indexValid = true;
}

void DsListNotifier::addDatasets(std::vector<DatasetDB> datasets)
{
    // The same as appending, merging by uuid and sorting, in time linear in what arrives: the
    // list is sorted and indexed by uuid already, so only new entries are sorted and merged in,
    // and an entry that merges into a held one without changing it (a poll's answer, a page
    // asked again) costs a look-up.
    ensureIndex();
    const size_t held = _datasets.size();
    bool mergedInPlace = false;
    for (DatasetDB& d : datasets) {
        const auto [it, inserted] = _index.try_emplace(d.uuid(), _datasets.size());
        if (inserted) {
            _datasets.push_back(std::move(d));
            continue;
        }
        DatasetDB& entry = _datasets[it->second];
        if (!mergeGivesHeld(entry, d)) {
            entry = DatasetDB::mergeTwoDatasets(entry, d);
            mergedInPlace = mergedInPlace || it->second < held;
        }
    }
    if (mergedInPlace) {
        // A merge may have moved a held entry's date.
        _indexValid = !sortFrom(_datasets, 0);
    } else if (_datasets.size() > held) {
        if (sortFrom(_datasets, held)) {
            for (size_t i = held; i < _datasets.size(); ++i) {
                _index[_datasets[i].uuid()] = i;
            }
        }
        // Older pages follow the held entries as they are; newer ones are merged in.
        const auto middle = _datasets.begin() + std::ptrdiff_t(held);
        if (held > 0 && newerFirst(*middle, *(middle - 1))) {
            std::inplace_merge(_datasets.begin(), middle, _datasets.end(), newerFirst);
            _indexValid = false;
        }
    }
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
    if (_datasets.size() > kFreePart) {
        freeAPart(std::make_shared<LetGo>(
            LetGo{std::exchange(_datasets, {}), std::exchange(_index, {})}));
    }
    _datasets.clear();
    _index.clear();
    _indexValid = true;
    emit changed();
}

const DatasetDB* DsListNotifier::find(const std::string& uuid) const
{
    if (_indexValid) {
        const auto it = _index.find(uuid);
        return it == _index.end() ? nullptr : &_datasets[it->second];
    }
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
