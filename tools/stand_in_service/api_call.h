#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/stand_in_service/http_forward.h"
#include "tools/stand_in_service/query_text.h"
#include "tools/stand_in_service/service_state.h"
#include "tools/stand_in_service/wire_json.h"

namespace standin {

// One call to an endpoint as its handler reads it: the caller, the query
// decoded once, the JSON body parsed once on first use. Each handler asks for
// its parameters in the order it checks them; every complaint is a 422 naming
// the parameter, as the service's validation does.
class ApiCall
{
public:
    ApiCall(const httplib::Request& request, Query query, const User* user);

    // The signed-in caller; only routes open to anyone have none.
    const User& user() const { return *_user; }

    std::string header(const std::string& name) const;
    const std::string& bodyText() const;

    std::string queryText(const std::string& name) const;  // required
    std::string queryUuid(const std::string& name) const;  // required, in lower case
    // Optional, at least 0.
    int64_t queryCount(const std::string& name, int64_t fallback) const;

    // 422 when the body is not a JSON object.
    const BodyReader& body();

    // One page of a list, as "offset" and "limit" select it.
    template <typename T, typename ToJson>
    Json page(const std::vector<T>& items, ToJson toJson) const
    {
        int64_t offset = queryCount("offset", 0);
        int64_t limit = queryCount("limit", kDefaultLimit);
        Json out = Json::array();
        for (int64_t i = offset; i < static_cast<int64_t>(items.size()) && i < offset + limit; ++i)
            out.push_back(toJson(items[static_cast<size_t>(i)]));
        return out;
    }

private:
    static constexpr int64_t kDefaultLimit = 100;

    const httplib::Request& _request;
    Query _query;
    const User* _user;
    std::optional<BodyReader> _body;
};

}  // namespace standin
