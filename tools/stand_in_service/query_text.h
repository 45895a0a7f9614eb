#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

// Name-value pairs of a query string or a form body, decoded, in the order sent.
using Query = std::vector<std::pair<std::string, std::string>>;

Query parsePairs(std::string_view text);
// The query of a request target such as "/api/v2/user?username=ann".
Query queryOf(std::string_view target);
// The same query as sent ("username=ann"), or "".
std::string_view rawQueryOf(std::string_view target);
// The first value of a name.
std::optional<std::string> lookup(const Query& query, const std::string& name);

// Percent-encodes everything but the unreserved characters (for a path segment).
std::string percentEncode(std::string_view text);

}  // namespace standin
