#pragma once

#include <string>

namespace sorvan::app {

// Folders under the local application-data folder, each created when missing, ending in "/".
std::string logFolder();
std::string dataFolder();

}  // namespace sorvan::app
