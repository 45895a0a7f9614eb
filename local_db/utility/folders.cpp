#include "local_db/utility/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace sorvan::db {

namespace {

std::string nonEmptyEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeFolder()
{
    std::string home = nonEmptyEnv("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return ".";
}

std::string ensureFolder(const std::string& path)
{
    // create_directories is fine with a folder that appeared meanwhile.
    std::filesystem::create_directories(std::filesystem::path(path));
    return path;
}

}  // namespace

std::string getLocalAppData()
{
    std::string root = nonEmptyEnv("LOCALAPPDATA");
    if (!root.empty())
        return root;
    // A relative XDG_DATA_HOME is invalid and is ignored, as the XDG rules say.
    root = nonEmptyEnv("XDG_DATA_HOME");
    if (!root.empty() && root.front() == '/')
        return root;
    return homeFolder() + "/.local/share";
}

std::string getSqlDir()
{
    return ensureFolder(getLocalAppData() + "/sorvan/sql-app/");
}
std::string getDataDir()
{
    return ensureFolder(getLocalAppData() + "/sorvan/data-app/");
}
std::string getLogDir()
{
    return ensureFolder(getLocalAppData() + "/sorvan/logs/");
}

}  // namespace sorvan::db
