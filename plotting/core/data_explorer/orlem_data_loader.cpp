#include "plotting/core/data_explorer/orlem_data_loader.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_info.h"
#include "plotting/core/utility/off_thread.h"
#include "plotting/core/utility/picture_trace.h"

namespace sorvan::plot {

namespace {

const std::string kDimensionList = "DIMENSION_LIST";

// Whose attributes a read is about, as its messages name it: a dataset by its name, a scale as
// "the scale t of b".
struct Owner
{
    Sentence name;     // within a sentence
    Sentence subject;  // beginning one
};

Owner ownerOf(const h5::H5Dataset& dataset)
{
    return {Sentence(Quoted{dataset.name()}), Sentence("The dataset ", Quoted{dataset.name()})};
}

Owner ownerOf(const h5::H5Dataset& scale, const h5::H5Dataset& dataset)
{
    return {Sentence("the scale ", Quoted{scale.name()}, " of ", Quoted{dataset.name()}),
            Sentence("The scale ", Quoted{scale.name()}, " of ", Quoted{dataset.name()})};
}

// Runs a read; a failure other than a lack of memory (which the reader's caller says in words
// of its own) is raised again as what `explain` makes of it.
template <typename Read, typename Explain>
auto explained(Read read, Explain explain) -> decltype(read())
{
    try {
        return read();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (isLackOfMemory(failure)) {
            throw;
        }
        throw h5::H5Exception(
            explain(failureWords(failure).value_or(Sentence("an unknown error"))));
    }
}

// An attribute that a read needs of one kind (`wanted`: "a text"), for the words of its failures.
struct WantedAttribute
{
    const h5::AttributeMgr& attributes;
    std::string name;
    std::string label;  // "The attribute units of ", "DIMENSION_LIST of "
    Sentence owner;
    std::string wanted;
    bool (*ofTheKind)(const h5::AttrShape&);

    // What the attribute is instead of the kind wanted; or, for a read that failed although it
    // is of that kind (or when what it is cannot be told), the read's reason.
    h5::H5Exception failure(const std::optional<Sentence>& readFailure = std::nullopt) const
    {
        std::optional<h5::AttrShape> shape;
        try {
            shape = attributes.shapeOf(name);
        } catch (const h5::H5Exception&) {
        }
        if (!shape || (readFailure && ofTheKind(*shape))) {
            return h5::H5Exception(
                Sentence(label, owner, " could not be read: ",
                         readFailure.value_or(Sentence("its kind could not be told"))));
        }
        return h5::H5Exception(
            Sentence(label, owner, " is " + shape->words + ", not " + wanted + "."));
    }
    h5::AttrValue read() const
    {
        return explained([&] { return attributes[name]; },
                         [&](const Sentence& reason) { return failure(reason).sentence(); });
    }
};

// A label attribute that must be a text.
QString textAttribute(const h5::AttributeMgr& attributes, const std::string& name,
                      const Owner& owner)
{
    if (!attributes.contains(name)) {
        throw h5::H5Exception(Sentence(owner.subject, " has no attribute " + name + "."));
    }
    const WantedAttribute wanted{
        attributes, name,     "The attribute " + name + " of ",
        owner.name, "a text", [](const h5::AttrShape& s) { return s.text; }};
    const h5::AttrValue value = wanted.read();
    if (!value.isText()) {
        throw wanted.failure();
    }
    return QString::fromStdString(value.text());
}

// The first scale of each dimension, outermost first, as the dataset's "DIMENSION_LIST" lists
// them.
std::vector<std::shared_ptr<h5::H5Dataset>> dimensionScales(const h5::H5Dataset& dataset)
{
    const Sentence owner(Quoted{dataset.name()});
    const std::string label = kDimensionList + " of ";
    const WantedAttribute wanted{dataset.attr(),
                                 kDimensionList,
                                 label,
                                 owner,
                                 "a list of references",
                                 [](const h5::AttrShape& s) { return s.referenceLists; }};
    const h5::AttrValue dims = wanted.read();
    if (!dims.isList()) {
        throw wanted.failure();
    }
    const h5::AttrList& perDimension = dims.list();
    if (static_cast<std::int64_t>(perDimension.size()) != dataset.ndim()) {
        throw h5::H5Exception(Sentence(label, owner,
                                       " has " + std::to_string(perDimension.size()) +
                                           " entries for " + std::to_string(dataset.ndim()) +
                                           " dimensions."));
    }
    std::vector<std::shared_ptr<h5::H5Dataset>> scales;
    for (std::size_t k = 0; k < perDimension.size(); ++k) {
        const h5::AttrValue& entry = perDimension[k];
        if (!entry.isList()) {
            throw wanted.failure();
        }
        if (entry.list().empty()) {
            throw h5::H5Exception(
                Sentence(label, owner, " has no scale for dimension " + std::to_string(k) + "."));
        }
        // Only the first scale of a dimension is used.
        const h5::AttrValue& first = entry.list().front();
        if (first.isGroup()) {
            throw h5::H5Exception(
                Sentence(label, owner, " refers to the group ", Quoted{first.group()->path()},
                         " for dimension " + std::to_string(k) + ", not to a dataset."));
        }
        if (!first.isDataset()) {
            throw wanted.failure();
        }
        scales.push_back(first.dataset());
    }
    return scales;
}

}  // namespace

bool isRawDatasetName(const std::string& name)
{
    return name.starts_with("RAW");
}

OrlemDataLoader::OrlemDataLoader(const std::string& path, const EntryStep& beforeEntry)
    : OrlemDataLoader(h5::H5File::open(path), beforeEntry)
{}

OrlemDataLoader::OrlemDataLoader(std::shared_ptr<h5::H5File> opened, const EntryStep& beforeEntry)
    : file(std::move(opened)), grpMain(file->openGroup("/"))
{
    std::size_t index = 0;
    for (const std::string& name : grpMain.datasets()) {
        if (beforeEntry) {
            try {
                beforeEntry(index, name);
            } catch (const StopListing&) {
                break;
            }
        }
        ++index;
        // Asked of the opened dataset where it lives, after counting a virtual one's mappings
        // (an open reads its whole layout: 100,000 mappings took 9 s and 2 GB). When that cannot
        // tell (too many mappings, a damaged attribute, a link that cannot be followed), the
        // dataset gets a tile, whose read says what it is.
        if (grpMain.memberHasAttribute(name, kDimensionList) == false) {
            continue;
        }
        (isRawDatasetName(name) ? rawDatasets : otherDatasets).push_back({name, "/" + name});
    }
    _order.reserve(otherDatasets.size() + rawDatasets.size());
    _order.insert(_order.end(), otherDatasets.begin(), otherDatasets.end());
    _order.insert(_order.end(), rawDatasets.begin(), rawDatasets.end());
}

h5::H5Dataset OrlemDataLoader::openDataset(std::size_t index) const
{
    // Through the group, which opens a dataset behind an external link in its own file.
    return grpMain.dataset(_order.at(index).name);
}

GraphData initializeGraphData(const h5::H5Dataset& dataset)
{
    const std::vector<std::shared_ptr<h5::H5Dataset>> scales = dimensionScales(dataset);
    std::vector<nd::ndarray> arrays;
    std::vector<QString> names;
    std::vector<QString> units;
    for (auto it = scales.rbegin(); it != scales.rend(); ++it) {
        const h5::H5Dataset& scale = **it;
        const Owner owner = ownerOf(scale, dataset);
        arrays.push_back(explained([&] { return scale.getData(); },
                                   [&](const Sentence& reason) {
                                       return Sentence(owner.subject,
                                                       " could not be read: ", reason);
                                   }));
        // The plots take a scale of one dimension (of any length) or of the values' shape.
        const std::vector<std::int64_t> shape = arrays.back().shape();
        if (shape.size() != 1 && shape != dataset.shape()) {
            throw h5::H5Exception(
                Sentence(owner.subject, " has the shape " + h5::extentsText(shape) +
                                            "; a scale has one dimension, or the shape of "
                                            "its dataset (" +
                                            h5::extentsText(dataset.shape()) + ")."));
        }
        names.push_back(textAttribute(scale.attr(), "long_name", owner));
        units.push_back(textAttribute(scale.attr(), "units", owner));
    }
    picturePathMark("read: scales read");
    const Owner owner = ownerOf(dataset);
    NumberRange numbers;
    arrays.push_back(explained([&] { return dataset.getData(&numbers); },
                               [&](const Sentence& reason) {
                                   // The reader's own words mostly name the dataset already.
                                   return reason.quotes(dataset.name())
                                              ? reason
                                              : Sentence("The values of ", owner.name,
                                                         " could not be read: ", reason);
                               }));
    picturePathMark("read: values read");
    names.push_back(textAttribute(dataset.attr(), "long_name", owner));
    units.push_back(textAttribute(dataset.attr(), "units", owner));
    GraphData graph(std::move(arrays), std::move(names), std::move(units));
    if (!numbers.empty()) {
        graph.valuesRange = ValueRange{numbers.highest, numbers.lowest};
    }
    return graph;
}

void readGraphLabels(const h5::H5Dataset& dataset)
{
    const std::vector<std::shared_ptr<h5::H5Dataset>> scales = dimensionScales(dataset);
    for (auto it = scales.rbegin(); it != scales.rend(); ++it) {
        const Owner owner = ownerOf(**it, dataset);
        textAttribute((*it)->attr(), "long_name", owner);
        textAttribute((*it)->attr(), "units", owner);
    }
    const Owner owner = ownerOf(dataset);
    textAttribute(dataset.attr(), "long_name", owner);
    textAttribute(dataset.attr(), "units", owner);
}

}  // namespace sorvan::plot
