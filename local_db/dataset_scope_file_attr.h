#pragma once

#include <vector>

#include "local_db/rows.h"

namespace sorvan::db {

// One dataset of a joined read with its scope, file versions and attributes.
// A dataset with F versions and L attribute links came from max(F,1)*max(L,1)
// joined rows, so `files` repeats each version max(L,1) times and `attrs`
// each attribute max(F,1) times, in SQLite's row order.
struct DatasetScopeFileAttr
{
    Dataset dataset;
    Scope scope;
    std::vector<File> files;
    std::vector<DatasetAttr> attrs;
    bool operator==(const DatasetScopeFileAttr&) const = default;
};

}  // namespace sorvan::db
