/*
 * Keeps one page's tabs as shared entries in opening order, plus the current one, and emits
 * `changed` after each change. addNewDataset reuses an open entry of the same uuid and trims the
 * oldest entry beyond kMaxOpened. closeTab picks the next current tab with the tab-strip rules
 * before removeDataset drops the entry. An entry's tab content goes to deleteLater when its last
 * shared owner lets go.
 */
#include "app/core/browser_combo/opened_datasets_notifier.h"

#include "app/core/browser_combo/tab_strip_rules.h"
#include "app/core/console.h"

#include <algorithm>
#include <stdexcept>

namespace sorvan::app {

namespace {

QString nameOf(const OpenedDatasetPtr& entry)
{
    return QString::fromStdString(entry->dataset().name());
}

}  // namespace

OpenedDataset::OpenedDataset(DatasetDB dataset, QObject* tabContent)
    : _dataset(std::move(dataset)), _tabContent(tabContent)
{}

OpenedDataset::~OpenedDataset()
{
    // QPointer reads null once the content has been deleted elsewhere, so deleted content is not
    // scheduled again.
    if (_tabContent) {
        _tabContent->deleteLater();
    }
}

std::vector<std::string> OpenedDatasetsNotifier::getUUIDS() const
{
    std::vector<std::string> uuids;
    uuids.reserve(_opened.size());
    for (const auto& entry : _opened) {
        uuids.push_back(entry->dataset().uuid());
    }
    return uuids;
}

OpenedDatasetPtr OpenedDatasetsNotifier::getDatasetIfOpened(const std::string& uuid) const
{
    const auto it = std::find_if(_opened.begin(), _opened.end(), [&](const OpenedDatasetPtr& e) {
        return e->dataset().uuid() == uuid;
    });
    return it == _opened.end() ? nullptr : *it;
}

int OpenedDatasetsNotifier::indexOf(const OpenedDatasetPtr& entry) const
{
    // Compares pointers, not uuids. A null entry or a null current gives -1, since addNewDataset
    // never stores a null.
    const auto it = std::find(_opened.begin(), _opened.end(), entry);
    return it == _opened.end() ? -1 : static_cast<int>(it - _opened.begin());
}

OpenedDatasetPtr OpenedDatasetsNotifier::addNewDataset(OpenedDatasetPtr entry)
{
    if (!entry) {
        throw std::invalid_argument("addNewDataset: no entry");
    }
    // When the uuid is already open, the given entry is not stored, so it and its content go when
    // the caller's copy does.
    OpenedDatasetPtr used = getDatasetIfOpened(entry->dataset().uuid());
    if (!used) {
        _opened.push_back(entry);
        used = entry;
    }
    setCurrentViewDataset(used);
    _liveTabSelected = false;
    if (static_cast<int>(_opened.size()) > kMaxOpened) {
        const OpenedDatasetPtr oldest = _opened.front();
        _opened.erase(_opened.begin());
        if (_current == oldest) {
            _current.reset();
        }
    }
    emit changed();
    return used;
}

void OpenedDatasetsNotifier::setCurrentViewDataset(const OpenedDatasetPtr& entry)
{
    if (indexOf(entry) < 0) {
        throw std::invalid_argument("setCurrentViewDataset: the entry is not open");
    }
    _current = entry;
    consoleTrace(QStringLiteral("set new current view: ") + nameOf(entry));
    emit changed();
}

void OpenedDatasetsNotifier::removeDataset(const OpenedDatasetPtr& entry)
{
    if (!entry) {
        return;
    }
    consoleTrace(QStringLiteral("dataset removed: ") + nameOf(entry));
    const auto it = std::find(_opened.begin(), _opened.end(), entry);
    // Held until the listeners have run, so the content goes only after they saw the change.
    const OpenedDatasetPtr keep = entry;
    if (it != _opened.end()) {
        _opened.erase(it);
    }
    if (_current && _current->dataset().uuid() == entry->dataset().uuid()) {
        _current.reset();
    }
    emit changed();
}

void OpenedDatasetsNotifier::removeAllDatasets()
{
    // Moving the entries into a local keeps them, and so their content, alive until the listeners
    // have run. The clear leaves the moved-from vector empty.
    const auto keep = std::move(_opened);
    _opened.clear();
    _current.reset();
    emit changed();
}

void OpenedDatasetsNotifier::closeTab(const OpenedDatasetPtr& entry)
{
    const int closed = indexOf(entry);
    if (closed < 0) {
        return;
    }
    consoleTrace(QStringLiteral("close tab index ") + QString::number(closed));
    const int count = static_cast<int>(_opened.size());
    const int current = indexOf(_current);
    // With one tab there is no neighbour, and the removal leaves none current. Example: closing
    // current tab 1 of 3 gives next 1, which is index 2 before the removal.
    if (count > 1 && current == closed) {
        const int next = tab_strip::currentAfterClosing(closed, count, current);
        // Counted after the removal: the right neighbour is still one place further now.
        setCurrentViewDataset(_opened[next >= closed ? next + 1 : next]);
    }
    // A local copy is passed, so removeDataset gets no reference that might point into _opened
    // while it erases from it.
    const OpenedDatasetPtr keep = entry;
    removeDataset(keep);
    consoleTrace(QStringLiteral("removed ") + nameOf(keep));
}

}  // namespace sorvan::app
