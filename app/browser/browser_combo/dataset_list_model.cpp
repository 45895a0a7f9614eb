/*
 * A list model whose rows follow the uuids of the entries the loader displays, plus an optional
 * footer row. sync compares the new uuid list with the stored one and picks the narrowest signal:
 * a plain repaint, rows appended at the end, rows inserted on top, or a full reset. Row data is
 * read live from the loader's list by index, so _uuids only records which entry each row stood for
 * when it was last synced.
 */
#include "app/browser/browser_combo/dataset_list_model.h"

#include "app/core/browser_combo/ds_list_notifier.h"
#include "app/core/browser_combo/measurement_list_loader.h"

#include <algorithm>

namespace sorvan::app {

DatasetListModel::DatasetListModel(MeasurementListLoader& loader, QObject* parent)
    : QAbstractListModel(parent), _loader(loader)
{
    sync();
}

int DatasetListModel::rowCount(const QModelIndex& parent) const
{
    // Child indexes have no rows; for example, 5 dataset rows with a footer give 6 rows.
    return parent.isValid() ? 0 : datasetRows() + (_footer ? 1 : 0);
}

QVariant DatasetListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    if (const DatasetDB* d = datasetAt(index.row())) {
        return QString::fromStdString(d->name());
    }
    return {};
}

const DatasetDB* DatasetListModel::datasetAt(int row) const
{
    const DsListNotifier* list = _loader.list();
    // The footer row equals datasetRows and so yields nullptr, as does a list shorter than the
    // synced rows.
    if (row < 0 || row >= datasetRows() || !list || size_t(row) >= list->datasets().size()) {
        return nullptr;
    }
    return &list->datasets()[size_t(row)];
}

int DatasetListModel::rowOf(const std::string& uuid) const
{
    const auto it = std::find(_uuids.begin(), _uuids.end(), uuid);
    return it == _uuids.end() ? -1 : int(it - _uuids.begin());
}

void DatasetListModel::sync()
{
    static const DsListNotifier::Datasets none;
    const auto& entries = _loader.list() ? _loader.list()->datasets() : none;
    const int count = _loader.displayedCount();
    std::vector<std::string> uuids;
    uuids.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        uuids.push_back(entries[size_t(i)].uuid());
    }
    const bool footer = !entries.empty();
    const size_t before = _uuids.size();
    const bool sameFooter = footer == _footer;
    // Same uuids and footer: only contents may differ, so every row is repainted without moving
    // any.
    if (sameFooter && uuids == _uuids) {
        allChanged();
        return;
    }
    if (sameFooter && uuids.size() > before &&
        std::equal(_uuids.begin(), _uuids.end(), uuids.begin())) {
        beginInsertRows({}, int(before), int(uuids.size()) - 1);
        _uuids = std::move(uuids);
        endInsertRows();
        if (before > 0) {
            emit dataChanged(index(0), index(int(before) - 1));
        }
        return;
    }
    if (sameFooter && uuids.size() > before &&
        std::equal(_uuids.begin(), _uuids.end(), uuids.end() - before)) {
        const int added = int(uuids.size() - before);
        beginInsertRows({}, 0, added - 1);
        _uuids = std::move(uuids);
        endInsertRows();
        if (before > 0) {
            emit dataChanged(index(added), index(int(_uuids.size()) - 1));
        }
        return;
    }
    // Any other change, including the footer appearing or going, resets the model.
    beginResetModel();
    _uuids = std::move(uuids);
    _footer = footer;
    endResetModel();
}

void DatasetListModel::datasetChanged(const std::string& uuid)
{
    const int row = rowOf(uuid);
    if (row >= 0) {
        emit dataChanged(index(row), index(row));
    }
}

void DatasetListModel::allChanged()
{
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1));
    }
}

}  // namespace sorvan::app
