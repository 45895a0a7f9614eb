#pragma once

#include <QString>

#include "common/cut_text.h"

#include <exception>

namespace sorvan::app {

// A short one-line text of a failure for a screen. For a service answer: its status and the
// service's "detail" text; for a request that got no answer: the kind of failure. Never the
// address, query, headers or body of the request, so no token or password can show.
// Names and paths that the failure quotes (SentenceError) are cut in the middle to fit, so the
// reason stays.
QString shortErrorText(std::exception_ptr error);
// The same words as a Sentence whose names are still whole, for a message that quotes the
// failure as its reason (and is cut where it is shown).
Sentence errorSentence(std::exception_ptr error);

}  // namespace sorvan::app
