#include "plotting/core/data_explorer/orlem_data_loader.h"

#include <cstdint>
#include <string>

#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_exceptions.h"
#include "plotting/core/utility/picture_trace.h"

namespace sorvan::plot {

namespace {

const std::string kDimensionList = "DIMENSION_LIST";

// A label attribute that must be a text.
QString textAttribute(const h5::AttributeMgr& attributes, const std::string& name,
                      const std::string& owner)
{
    const h5::AttrValue value = attributes[name];
    if (!value.isText()) {
        throw h5::H5Exception("The attribute " + name + " of " + owner + " is a " +
                              value.kindName() + ", not a text.");
    }
    return QString::fromStdString(value.text());
}

}  // namespace

bool isRawDatasetName(const std::string& name)
{
    return name.starts_with("RAW");
}

OrlemDataLoader::OrlemDataLoader(const std::string& path)
    : file(h5::H5File::open(path)), grpMain(file->openGroup("/"))
{
    for (const std::string& name : grpMain.datasets()) {
        const h5::H5Dataset dataset = grpMain.dataset(name);
        if (!dataset.attr().contains(kDimensionList)) {
            continue;
        }
        (isRawDatasetName(dataset.name()) ? rawDatasets : otherDatasets)
            .push_back({dataset.name(), dataset.path()});
    }
    _order.reserve(otherDatasets.size() + rawDatasets.size());
    _order.insert(_order.end(), otherDatasets.begin(), otherDatasets.end());
    _order.insert(_order.end(), rawDatasets.begin(), rawDatasets.end());
}

h5::H5Dataset OrlemDataLoader::openDataset(std::size_t index) const
{
    return file->openDataset(_order.at(index).path);
}

GraphData initializeGraphData(const h5::H5Dataset& dataset)
{
    const h5::AttrValue dims = dataset.attr()[kDimensionList];
    if (!dims.isList()) {
        throw h5::H5Exception(kDimensionList + " of " + dataset.name() + " is not a list.");
    }
    const h5::AttrList& perDimension = dims.list();
    if (static_cast<std::int64_t>(perDimension.size()) != dataset.ndim()) {
        throw h5::H5Exception(kDimensionList + " of " + dataset.name() + " has " +
                              std::to_string(perDimension.size()) + " entries for " +
                              std::to_string(dataset.ndim()) + " dimensions.");
    }
    std::vector<nd::ndarray> arrays;
    std::vector<QString> names;
    std::vector<QString> units;
    for (auto it = perDimension.rbegin(); it != perDimension.rend(); ++it) {
        // Only the first scale of a dimension is used.
        if (!it->isList() || it->list().empty() || !it->list().front().isDataset()) {
            throw h5::H5Exception("A dimension of " + dataset.name() + " has no scale.");
        }
        const h5::H5Dataset& scale = *it->list().front().dataset();
        arrays.push_back(scale.getData());
        names.push_back(textAttribute(scale.attr(), "long_name", scale.name()));
        units.push_back(textAttribute(scale.attr(), "units", scale.name()));
    }
    picturePathMark("read: scales read");
    NumberRange numbers;
    arrays.push_back(dataset.getData(&numbers));
    picturePathMark("read: values read");
    names.push_back(textAttribute(dataset.attr(), "long_name", dataset.name()));
    units.push_back(textAttribute(dataset.attr(), "units", dataset.name()));
    GraphData graph(std::move(arrays), std::move(names), std::move(units));
    if (!numbers.empty()) {
        graph.valuesRange = ValueRange{numbers.highest, numbers.lowest};
    }
    return graph;
}

}  // namespace sorvan::plot
