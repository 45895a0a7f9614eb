/*
 * Walks a file from its root the way a viewer would, reading every dataset, attribute and
 * referenced object it reaches. walkFile starts visitGroup at depth 0; groups hand their datasets
 * to visitDataset and their attributes to visitAttrs, whose values visitValue follows into lists,
 * maps and references. Each exception is caught where it arises and counted in the shared
 * WalkStats, so one bad object never ends the walk.
 */
#pragma once

// Visits everything in a file the way a viewer would: every group, dataset, attribute and
// referenced object, reading data up to a size. Errors are counted, not raised.

#include <set>
#include <string>

#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"

namespace sorvan::h5::test {

struct WalkStats
{
    bool opened = false;
    int errors = 0;
    int arraysRead = 0;
    int attributesRead = 0;
};

namespace detail {

// Datasets above this are not read (a mutated extent could ask for gigabytes).
constexpr std::int64_t kWalkMaxElements = 1 << 22;

// Declared ahead because visitAttrs and visitValue call each other.
inline void visitValue(const AttrValue& v, WalkStats& stats, int depth);

inline void visitAttrs(const AttributeMgr& attr, WalkStats& stats, int depth)
{
    for (const auto& name : attr.names()) {
        try {
            const AttrValue v = attr[name];
            ++stats.attributesRead;
            visitValue(v, stats, depth);
        } catch (const std::exception&) {
            ++stats.errors;
        }
    }
}

inline void visitDataset(const H5Dataset& d, WalkStats& stats, int depth)
{
    std::int64_t n = 1;
    for (std::int64_t e : d.shape()) {
        // Capping at kWalkMaxElements + 1 keeps the product from overflowing; shape {2048, 4096}
        // gives 8,388,608, above 4,194,304, so that dataset is not read, while any zero extent
        // after the cap gives 0.
        n = (e > 0 && n <= kWalkMaxElements) ? n * e : (e == 0 ? 0 : kWalkMaxElements + 1);
    }
    if (n <= kWalkMaxElements) {
        try {
            d.getData();
            ++stats.arraysRead;
        } catch (const std::exception&) {
            ++stats.errors;
        }
    }
    if (depth < 3) {
        visitAttrs(d.attr(), stats, depth + 1);
    }
}

inline void visitGroup(const H5Group& g, WalkStats& stats, int depth)
{
    if (depth < 3) {
        visitAttrs(g.attr(), stats, depth + 1);
    }
    for (const auto& name : g.datasets()) {
        try {
            visitDataset(g.dataset(name), stats, depth);
        } catch (const std::exception&) {
            ++stats.errors;
        }
    }
    // Subgroups are entered only up to depth 9, which bounds recursion through deep or looping
    // group links.
    if (depth > 8) {
        return;
    }
    for (const auto& name : g.groups()) {
        try {
            visitGroup(g.group(name), stats, depth + 1);
        } catch (const std::exception&) {
            ++stats.errors;
        }
    }
}

inline void visitValue(const AttrValue& v, WalkStats& stats, int depth)
{
    if (v.isList()) {
        for (const auto& e : v.list()) {
            visitValue(e, stats, depth);
        }
    } else if (v.isMap()) {
        for (const auto& [k, e] : v.map()) {
            visitValue(e, stats, depth);
        }
    } else if (v.isDataset() && depth < 3) {
        visitDataset(*v.dataset(), stats, depth + 1);
    } else if (v.isGroup() && depth < 3) {
        visitAttrs(v.group()->attr(), stats, depth + 1);
    }
}

}  // namespace detail

inline WalkStats walkFile(const std::string& path)
{
    WalkStats stats;
    try {
        auto file = H5File::open(path);
        // Set before the walk, so errors inside the file still show it opened.
        stats.opened = true;
        detail::visitGroup(file->openGroup("/"), stats, 0);
    } catch (const std::exception&) {
        ++stats.errors;
    }
    return stats;
}

}  // namespace sorvan::h5::test
