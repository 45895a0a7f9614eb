// Linked into every test program: tests see the locale the program shows, whatever the machine's.
#include "common/program_locale.h"

#include <QCoreApplication>

namespace {

void takeTheProgramLocale()
{
    sorvan::applyProgramLocale();
}

// Before main, for test programs that make no application object; again when one is made,
// since that takes the C library's locale from the environment.
const bool kTakenBeforeMain = (takeTheProgramLocale(), true);
Q_COREAPP_STARTUP_FUNCTION(takeTheProgramLocale)

}  // namespace
