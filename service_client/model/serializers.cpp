/*
 * Instantiates the Serializers templates for each non-model type the registry supports, and lists
 * the wire names of the registered models and enumerations.
 */
#include "service_client/model/serializers.h"

#include "service_client/model/model_codec.h"
#include "service_client/model/models.h"

namespace brannoc {

// Explicitly instantiates serialize and deserialize for T here, so other files can call them for
// T; a type instantiated nowhere fails at link time.
#define BRANNOC_DETAIL_REGISTER(T)                                \
    template JsonValue Serializers::serialize<T>(const T&) const; \
    template T Serializers::deserialize<T>(const JsonValue&) const;

// Scalars, enumerations and the collections that are not lists of models
// (those come with each model).
BRANNOC_DETAIL_REGISTER(std::string)
BRANNOC_DETAIL_REGISTER(int64_t)
BRANNOC_DETAIL_REGISTER(bool)
BRANNOC_DETAIL_REGISTER(double)
BRANNOC_DETAIL_REGISTER(Number)
BRANNOC_DETAIL_REGISTER(sorvan::DateTime)
BRANNOC_DETAIL_REGISTER(Date)
BRANNOC_DETAIL_REGISTER(JsonValue)
BRANNOC_DETAIL_REGISTER(FileStatus)
BRANNOC_DETAIL_REGISTER(FileType)
BRANNOC_DETAIL_REGISTER(UserType)
BRANNOC_DETAIL_REGISTER(StringList)
BRANNOC_DETAIL_REGISTER(List<Date>)
BRANNOC_DETAIL_REGISTER(StringMap)
BRANNOC_DETAIL_REGISTER(StringListMap)
BRANNOC_DETAIL_REGISTER(Map<List<JsonValue>>)

namespace {

template <class... T>
std::vector<std::string> namesOf()
{
    // Yields one detail::typeName<T>() per type, in pack order.
    return {detail::typeName<T>()...};
}

}  // namespace

const std::vector<std::string>& Serializers::wireNames() const
{
    // Built once, on first call. The 32 names are in alphabetical order and tests check fixed
    // positions, so inserting a type shifts every later index.
    static const std::vector<std::string> names =
        namesOf<DatasetCreate, DatasetRead, DatasetSearch, DatasetSelection, DatasetUpdate,
                DatasetUuid, FileCreate, FileRead, FileSelect, FileSignedUploadLinks, FileStatus,
                FileType, FileValidate, HTTPValidationError, LocationInner, SchemaCreate,
                SchemaRead, SchemaReadWithScopes, SchemaUpdate, ScopeCreate, ScopeRead,
                ScopeReadNoSchema, ScopeReadWithUsers, ScopeUpdate, Token, UserCreate, UserRead,
                UserReadWithScopes, UserType, UserUpdate, UserUpdateMe, ValidationError>();
    return names;
}

const Serializers& standardSerializers()
{
    // Serializers holds no state, so one shared const instance serves every caller.
    static const Serializers registry;
    return registry;
}

}  // namespace brannoc
