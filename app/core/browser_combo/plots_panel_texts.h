#pragma once

#include "common/date_time.h"

#include <QString>

namespace sorvan::app {

// The collection time in a plots panel's header, in local time as the list shows it:
// "Tue, 05-03-24 - 11:00:00".
QString collectedHeaderText(const DateTime& collected);

}  // namespace sorvan::app
