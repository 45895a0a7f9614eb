#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/stand_in_service/api_call.h"
#include "tools/stand_in_service/service_state.h"
#include "tools/stand_in_service/wire_json.h"

namespace standin {

class ObjectStore;
class TokenStore;

// What the handlers work on. The service holds the lock of `state` while one
// runs. Who may call a handler at all is the route table's business
// (api_router.cpp); the handlers check only rights that depend on the
// records (own account, scope membership).
struct ServiceContext
{
    ServiceState& state;
    TokenStore& tokens;
    const ObjectStore& store;

    // The read form of a dataset, with a fresh link per secured version.
    Json datasetJson(const Dataset& d) const;
};

using Handler = Json (*)(ServiceContext& ctx, ApiCall& c);

// token_endpoint.cpp
Json grantToken(ServiceContext& ctx, ApiCall& c);

// user_endpoints.cpp
Json readUserMe(ServiceContext& ctx, ApiCall& c);
Json updateUserMe(ServiceContext& ctx, ApiCall& c);
Json listUsers(ServiceContext& ctx, ApiCall& c);
Json readUser(ServiceContext& ctx, ApiCall& c);
Json createUser(ServiceContext& ctx, ApiCall& c);
Json updateUser(ServiceContext& ctx, ApiCall& c);

// scope_endpoints.cpp
Json listScopes(ServiceContext& ctx, ApiCall& c);
Json readScope(ServiceContext& ctx, ApiCall& c);
Json createScope(ServiceContext& ctx, ApiCall& c);
Json updateScope(ServiceContext& ctx, ApiCall& c);
Json assignSchema(ServiceContext& ctx, ApiCall& c);
Json removeSchema(ServiceContext& ctx, ApiCall& c);
Json assignMember(ServiceContext& ctx, ApiCall& c);
Json removeMember(ServiceContext& ctx, ApiCall& c);

// schema_endpoints.cpp
Json listSchemas(ServiceContext& ctx, ApiCall& c);
Json createSchema(ServiceContext& ctx, ApiCall& c);
Json updateSchema(ServiceContext& ctx, ApiCall& c);

// dataset_endpoints.cpp
Json readDataset(ServiceContext& ctx, ApiCall& c);
Json updateDataset(ServiceContext& ctx, ApiCall& c);
Json searchDatasets(ServiceContext& ctx, ApiCall& c);
Json distinctDates(ServiceContext& ctx, ApiCall& c);
Json distinctAttributes(ServiceContext& ctx, ApiCall& c);

// file_endpoints.cpp
Json readFile(ServiceContext& ctx, ApiCall& c);

// Shared by the handlers (endpoints.cpp).
ApiError forbidden();
bool canSee(const ServiceState& state, const User& u, const Dataset& d);
User& userOr404(ServiceState& state, const std::string& username);
Scope& scopeOr404(ServiceState& state, const std::string& uuid);
Schema& schemaOr404(ServiceState& state, const std::string& uuid);
// Body checks, each a 422 naming the member.
void checkNotEmpty(const std::optional<std::string>& value, const char* key);
void checkEmail(const std::optional<std::string>& email);
std::string checkedUuid(const BodyReader& b, const char* key);  // required, in lower case

// Stores a new record under its key, created and modified now.
template <typename Record>
Record& addRecord(std::map<std::string, Record>& records, const std::string& key, Record record)
{
    record.created = record.modified = DateTime::nowUtc();
    return records[key] = std::move(record);
}

// A member left out of a change leaves its field as it is.
template <typename Field, typename Value>
void setIfGiven(Field& field, const std::optional<Value>& value)
{
    if (value)
        field = *value;
}

}  // namespace standin
