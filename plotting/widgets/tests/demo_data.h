#pragma once

// Reading a dataset of an HDF5 file with its coordinates into graph data, for the demo programs
// of the plots (not part of the program, which has its data explorer for that).

#include <string>

#include <QString>
#include <QStringList>

#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "plotting/core/graph_widget/graph_data.h"

namespace sorvan::plot::demo {

inline QString attrText(const h5::H5Dataset& ds, const char* name, const QString& fallback)
{
    if (!ds.attr().contains(name)) {
        return fallback;
    }
    const h5::AttrValue v = ds.attr()[name];
    return v.isText() ? QString::fromStdString(v.text()) : fallback;
}

// The coordinates in the graph's index order (the dataset's last dimension first), then the
// values; names from "long_name", units from "units".
inline GraphData readGraph(const std::string& path, const std::string& values,
                           const QStringList& coordinates)
{
    auto file = h5::H5File::open(path);
    GraphData g;
    for (const QString& c : coordinates) {
        auto ds = file->openDataset("/" + c.toStdString());
        g.arrays.push_back(ds.getData());
        g.names.push_back(attrText(ds, "long_name", c));
        g.units.push_back(attrText(ds, "units", QString()));
    }
    auto ds = file->openDataset("/" + values);
    g.arrays.push_back(ds.getData());
    g.names.push_back(attrText(ds, "long_name", QString::fromStdString(values)));
    g.units.push_back(attrText(ds, "units", QString()));
    return g;
}

}  // namespace sorvan::plot::demo
