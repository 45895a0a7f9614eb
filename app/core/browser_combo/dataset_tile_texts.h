#pragma once

#include "app/core/models/query_selection_notifier.h"

#include <QString>

namespace sorvan::app {

class DatasetDB;
struct TileState;

// The texts of one dataset list tile.
struct DatasetTileTexts
{
    QString name;
    QString collected;      // local time, "yyyy-MM-dd HH:mm:ss"
    QString attributeLine;  // empty: the line is not shown
};

// The remote record's attribute values, without the keys the attribute filter names, in key
// order, joined by ", "; empty for a dataset the service does not hold.
QString tileAttributeLine(const DatasetDB& dataset,
                          const QuerySelectionNotifier::AttributeMap& filter);

DatasetTileTexts datasetTileTexts(const DatasetDB& dataset,
                                  const QuerySelectionNotifier::AttributeMap& filter);

// The words a tile shows under its texts about what its run waits for, or empty.
QString tileNote(const TileState& state);

}  // namespace sorvan::app
