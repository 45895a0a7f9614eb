/*
 * Builds the strings of one dataset list tile: the name, the collection time in local time, and a
 * line of attribute values. The line leaves out the keys the query's attribute filter names.
 * tileNote adds words only while a run waits for the local database.
 */
#include "app/core/browser_combo/dataset_tile_texts.h"

#include "app/core/browser_combo/dataset_tile_controller.h"
#include "app/core/models/dataset_db.h"

#include <QStringList>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvan::app {

QString tileAttributeLine(const DatasetDB& dataset,
                          const QuerySelectionNotifier::AttributeMap& filter)
{
    // Datasets without a remote record or without attributes show no line.
    if (!dataset.remoteDataset() || !dataset.remoteDataset()->attributes()) {
        return {};
    }
    std::vector<std::pair<std::string_view, std::string_view>> shown;
    // The views point into the remote record's attributes and are used only within this call.
    for (const auto& [key, value] : *dataset.remoteDataset()->attributes()) {
        if (!filter.contains(key)) {
            shown.emplace_back(key, value);
        }
    }
    // The pairs sort by key and then by value. For example, {b:"2", a:"1"} with an empty filter
    // gives "1, 2".
    std::sort(shown.begin(), shown.end());
    QStringList values;
    for (const auto& entry : shown) {
        values << QString::fromUtf8(entry.second.data(), qsizetype(entry.second.size()));
    }
    return values.join(QStringLiteral(", "));
}

DatasetTileTexts datasetTileTexts(const DatasetDB& dataset,
                                  const QuerySelectionNotifier::AttributeMap& filter)
{
    // The fields are zero-padded into "yyyy-MM-dd HH:mm:ss", in local time.
    const DateTimeFields f = dataset.collected().toLocal().fields();
    return {QString::fromStdString(dataset.name()),
            QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                              f.minute, f.second),
            tileAttributeLine(dataset, filter)};
}

QString tileNote(const TileState& state)
{
    // waitingForDatabase counts only while the tile is still downloading.
    if (state.downloading && state.waitingForDatabase) {
        return QStringLiteral(
            "On disk. Waiting for the local database: another program is using it.");
    }
    return {};
}

}  // namespace sorvan::app
