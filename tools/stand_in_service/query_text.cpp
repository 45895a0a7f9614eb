/*
 * Parses and builds URL query text. A query or form body is split on '&' into pairs. Each name and
 * value is percent-decoded with '+' read as a space, and pairs are kept in the order sent,
 * duplicates included. lookup returns the first match, and percentEncode goes the other way for a
 * single path segment.
 */
#include "tools/stand_in_service/query_text.h"

#include <cctype>

namespace standin {

namespace {

std::string percentDecode(std::string_view s, bool plusIsSpace)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A '%' not followed by two hex digits is kept literally, so "50%" and "%zz" pass through
        // unchanged.
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Query parsePairs(std::string_view text)
{
    Query out;
    size_t start = 0;
    // The test uses <= so the text after the last '&' is still read; empty pairs, as in "a=1&&b=2"
    // or after a trailing '&', are skipped.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name = percentDecode(pair.substr(0, eq), true);
            // A pair without '=' gets an empty value, so "flag" becomes ("flag", "").
            std::string value =
                eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1), true);
            out.emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return out;
}

Query queryOf(std::string_view target)
{
    return parsePairs(rawQueryOf(target));
}

std::string_view rawQueryOf(std::string_view target)
{
    size_t q = target.find('?');
    return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

std::optional<std::string> lookup(const Query& query, const std::string& name)
{
    for (const auto& [k, v] : query)
        if (k == name)
            return v;
    return std::nullopt;
}

std::string percentEncode(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Only letters, digits and '-', '_', '.', '~' pass; every other byte, '/' and space
        // included, becomes %XX in upper-case hex, so "a b/c" gives "a%20b%2Fc".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace standin
