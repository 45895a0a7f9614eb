#pragma once

namespace sorvan::app {

// The whole start-up of the desktop program, then its event loop. Options:
// --service-url URL (the service's root address for this run; also SORVAN_SERVICE_URL).
int runProgram(int argc, char** argv);

}  // namespace sorvan::app
