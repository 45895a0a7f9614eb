/*
 * Keeps the users whose user name, first name or last name contains the given text, in the order
 * of the input list.
 */
#include "app/core/admin/user_search.h"

namespace sorvan::app {

std::vector<brannoc::UserRead> getSearchResults(const std::vector<brannoc::UserRead>& users,
                                                const QString& text)
{
    // The text becomes UTF-8 bytes, so matching is a byte-wise, case-sensitive find; an empty
    // needle is found at position 0 of every string, so everyone matches.
    const std::string needle = text.toStdString();
    std::vector<brannoc::UserRead> out;
    for (const auto& user : users) {
        if (user.username().find(needle) != std::string::npos ||
            user.firstname().find(needle) != std::string::npos ||
            user.lastname().find(needle) != std::string::npos) {
            out.push_back(user);
        }
    }
    return out;
}

}  // namespace sorvan::app
