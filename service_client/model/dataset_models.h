#pragma once

#include "service_client/model/file_models.h"
#include "service_client/model/model.h"
#include "service_client/model/scope_models.h"

namespace brannoc {

// A stored dataset has one value per attribute (StringMap); a filter accepts
// several values per attribute (StringListMap).

#define BRANNOC_DATASET_CREATE_FIELDS(F)                                \
    F(uuid, "uuid", std::string, Required, std::nullopt)                \
    F(altUid, "alt_uid", std::string, Optional, std::nullopt)           \
    F(collected, "collected", sorvan::DateTime, Required, std::nullopt) \
    F(name, "name", std::string, Required, std::nullopt)                \
    F(creator, "creator", std::string, Required, std::nullopt)          \
    F(description, "description", std::string, Optional, std::nullopt)  \
    F(keywords, "keywords", StringList, Required, std::nullopt)         \
    F(ranking, "ranking", int64_t, Required, std::nullopt)              \
    F(scopeUuid, "scope_uuid", std::string, Required, std::nullopt)     \
    F(attributes, "attributes", StringMap, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(DatasetCreate, BRANNOC_DATASET_CREATE_FIELDS)

#define BRANNOC_DATASET_READ_FIELDS(F)                                  \
    F(uuid, "uuid", std::string, Required, std::nullopt)                \
    F(altUid, "alt_uid", std::string, Optional, std::nullopt)           \
    F(collected, "collected", sorvan::DateTime, Required, std::nullopt) \
    F(name, "name", std::string, Required, std::nullopt)                \
    F(creator, "creator", std::string, Required, std::nullopt)          \
    F(description, "description", std::string, Optional, std::nullopt)  \
    F(keywords, "keywords", StringList, Required, std::nullopt)         \
    F(ranking, "ranking", int64_t, Required, std::nullopt)              \
    F(created, "created", sorvan::DateTime, Required, std::nullopt)     \
    F(modified, "modified", sorvan::DateTime, Required, std::nullopt)   \
    F(scope, "scope", ScopeRead, Required, std::nullopt)                \
    F(attributes, "attributes", StringMap, Optional, std::nullopt)      \
    F(files, "files", List<FileRead>, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(DatasetRead, BRANNOC_DATASET_READ_FIELDS)

// Filter body of the dataset search; date-times must be UTC to be written.
#define BRANNOC_DATASET_SEARCH_FIELDS(F)                                 \
    F(scopeUuids, "scope_uuids", StringList, Optional, std::nullopt)     \
    F(attributes, "attributes", StringListMap, Optional, std::nullopt)   \
    F(searchQuery, "search_query", std::string, Optional, std::nullopt)  \
    F(ranking, "ranking", int64_t, Optional, std::nullopt)               \
    F(startDate, "start_date", sorvan::DateTime, Optional, std::nullopt) \
    F(endDate, "end_date", sorvan::DateTime, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(DatasetSearch, BRANNOC_DATASET_SEARCH_FIELDS)

#define BRANNOC_DATASET_SELECTION_FIELDS(F)                          \
    F(scopeUuids, "scope_uuids", StringList, Optional, std::nullopt) \
    F(attributes, "attributes", StringListMap, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(DatasetSelection, BRANNOC_DATASET_SELECTION_FIELDS)

#define BRANNOC_DATASET_UPDATE_FIELDS(F)                               \
    F(altUid, "alt_uid", std::string, Optional, std::nullopt)          \
    F(name, "name", std::string, Optional, std::nullopt)               \
    F(description, "description", std::string, Optional, std::nullopt) \
    F(keywords, "keywords", StringList, Optional, std::nullopt)        \
    F(ranking, "ranking", int64_t, Optional, std::nullopt)             \
    F(attributes, "attributes", StringMap, Optional, std::nullopt)
BRANNOC_DECLARE_MODEL(DatasetUpdate, BRANNOC_DATASET_UPDATE_FIELDS)

// The dataset uuid as a query value, written as the bare uuid text. Read from
// JSON a text lands under both alternatives, so it differs from one built
// with a single alternative.
using UuidAnyOf = AnyOf<std::string, std::string>;
#define BRANNOC_DATASET_UUID_FIELDS(F) F(anyOf, nullptr, UuidAnyOf, Required, std::nullopt)
BRANNOC_DECLARE_MODEL(DatasetUuid, BRANNOC_DATASET_UUID_FIELDS)

// The wrapper the program builds: the uuid as its single text alternative.
DatasetUuid makeDatasetUuid(std::string uuid);

}  // namespace brannoc
