/*
 * Cancels once, keeping the first reason; later calls change nothing and emit nothing.
 */
#include "service_client/http/cancel_token.h"

namespace brannoc {

void CancelToken::cancel(const QString& reason)
{
    if (_cancelled) {
        return;
    }
    _cancelled = true;
    _reason = reason;
    emit cancelled();
}

}  // namespace brannoc
