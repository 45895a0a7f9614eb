/*
 * Defines the admin logging category, which shows info messages and above by default.
 */
#include "app/core/admin/admin_trace.h"

namespace sorvan::app {

Q_LOGGING_CATEGORY(adminTrace, "sorvan.admin", QtInfoMsg)

}  // namespace sorvan::app
