/*
 * Defines the list's logging category; QtInfoMsg leaves its debug lines off by default.
 */
#include "app/core/browser_combo/list_log.h"

namespace sorvan::app {

Q_LOGGING_CATEGORY(lcDatasetList, "sorvan.browser.list", QtInfoMsg)

}  // namespace sorvan::app
