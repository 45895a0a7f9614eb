#pragma once

#include <QLoggingCategory>

namespace sorvan::app {

// Trace lines of the dataset list, its tiles and the copy menu: off unless enabled, e.g.
// QT_LOGGING_RULES="sorvan.browser.list.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcDatasetList)

}  // namespace sorvan::app
