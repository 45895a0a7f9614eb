#pragma once

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace sorvan::app {

class DatasetDB;
class MeasurementListLoader;

// The rows of the dataset list: the entries the loader shows (a prefix of its list), then one
// footer row, the footer only while the list is not empty. Rows read the list's entries in
// place; the model follows every change of the list at once (appended pages as inserted rows,
// a poll's newer entries as rows inserted on top, anything else as a reset), so a row is never
// read after its entry moved.
class DatasetListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DatasetListModel(MeasurementListLoader& loader, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int datasetRows() const { return static_cast<int>(_uuids.size()); }
    bool hasFooter() const { return _footer; }
    bool isFooter(int row) const { return _footer && row == datasetRows(); }
    // The entry shown in `row`; nullptr for the footer and outside the rows.
    const DatasetDB* datasetAt(int row) const;
    // The row showing the dataset, or -1.
    int rowOf(const std::string& uuid) const;

    // Brings the rows in line with the loader's list and state.
    void sync();
    // The tile of the dataset needs painting anew.
    void datasetChanged(const std::string& uuid);
    // Every row needs painting anew (marks of opened datasets, theme).
    void allChanged();

private:
    MeasurementListLoader& _loader;
    std::vector<std::string> _uuids;
    bool _footer = false;
};

}  // namespace sorvan::app
