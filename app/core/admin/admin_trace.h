#pragma once

#include <QLoggingCategory>

namespace sorvan::app {

// Diagnostic lines of the administration screens beyond their console traces; off unless
// QT_LOGGING_RULES="sorvan.admin.debug=true".
Q_DECLARE_LOGGING_CATEGORY(adminTrace)

}  // namespace sorvan::app
