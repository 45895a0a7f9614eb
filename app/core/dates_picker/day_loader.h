#pragma once

#include "common/date_time.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace sorvan::app {

class QuerySelectionNotifier;

// The days with datasets for the selection's scope and attributes: the service's and the local
// database's, as local days, oldest first, each calendar date once. None without a selected
// scope; then nothing is asked. Both requests are sent before either is awaited, so both see
// the selection of the moment of the call.
QCoro::Task<std::optional<std::vector<DateTime>>> loadDays(const QuerySelectionNotifier& selection);

// When a load failed because another program held the local database, calls `reload` once the
// database answers again, whatever the service does meanwhile; for any other failure nothing.
// Nothing is called once `context` is gone.
void reloadWhenDatabaseAnswers(QObject* context, const std::exception_ptr& failure,
                               std::function<void()> reload);

}  // namespace sorvan::app
