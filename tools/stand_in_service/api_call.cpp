/*
 * Implements ApiCall's readers over one httplib request. A required query value that is missing
 * raises a 422 "field required". A present value that fails its check raises a 422 with that
 * check's message and type. The JSON body is parsed only on the first body() call and kept in
 * _body afterwards.
 */
#include "tools/stand_in_service/api_call.h"

#include <httplib.h>

namespace standin {

ApiCall::ApiCall(const httplib::Request& request, Query query, const User* user)
    : _request(request), _query(std::move(query)), _user(user)
{}

std::string ApiCall::header(const std::string& name) const
{
    return _request.get_header_value(name.c_str());
}

const std::string& ApiCall::bodyText() const
{
    return _request.body;
}

std::string ApiCall::queryText(const std::string& name) const
{
    auto v = lookup(_query, name);
    if (!v)
        throw validationError({"query", name}, "field required", "value_error.missing");
    return *v;
}

std::string ApiCall::queryUuid(const std::string& name) const
{
    // Presence is checked first, so a missing uuid is reported as missing rather than as invalid.
    std::string v = queryText(name);
    if (!isUuid(v))
        throw validationError({"query", name}, "value is not a valid uuid", "type_error.uuid");
    return lower(v);
}

int64_t ApiCall::queryCount(const std::string& name, int64_t fallback) const
{
    auto v = lookup(_query, name);
    if (!v)
        return fallback;
    int64_t n = 0;
    size_t used = 0;
    try {
        n = std::stoll(*v, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // "12abc" parses 2 of 5 characters and is refused. Text that stoll cannot read, or a number
    // beyond int64, leaves used at 0.
    if (used == 0 || used != v->size())
        throw validationError({"query", name}, "value is not a valid integer",
                              "type_error.integer");
    // "-3" parses fully and is refused only here, with the not_ge error.
    if (n < 0)
        throw validationError({"query", name}, "ensure this value is greater than or equal to 0",
                              "value_error.number.not_ge");
    return n;
}

const BodyReader& ApiCall::body()
{
    // Later calls return the reader built the first time, without parsing again.
    if (!_body)
        _body.emplace(_request.body);
    return *_body;
}

}  // namespace standin
