#pragma once

#include <string>

namespace sorvan::db {

// Root of this program's per-user folders: LOCALAPPDATA when set and not
// empty, otherwise the XDG data home ($XDG_DATA_HOME when absolute, else
// ~/.local/share). Creates nothing.
std::string getLocalAppData();

// Each returns its folder, ending in "/", after creating it (with its
// parents) when missing. Throws std::filesystem::filesystem_error.
std::string getSqlDir();   // .../sorvan/sql-app/
std::string getDataDir();  // .../sorvan/data-app/
std::string getLogDir();   // .../sorvan/logs/

}  // namespace sorvan::db
