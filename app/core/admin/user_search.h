#pragma once

#include "service_client/model/models.h"

#include <QString>

#include <vector>

namespace sorvan::app {

// The member picker's matching rule: the users whose user name, first name or last name contains
// the text (plain substring, case-sensitive; an empty text matches everyone), in the order given.
std::vector<brannoc::UserRead> getSearchResults(const std::vector<brannoc::UserRead>& users,
                                                const QString& text);

}  // namespace sorvan::app
