#include "array/bindings/tavrix_dynamic_lib.h"

#include "common/trace.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sorvan::nd {

namespace {

// The folder of the running executable, so that the library beside it is found
// whatever LD_LIBRARY_PATH or the calling object's RUNPATH say.
std::filesystem::path executableFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return exe.parent_path();
}

std::string loaderError(const std::string& fallback)
{
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

}  // namespace

TavrixDynamicLib& TavrixDynamicLib::instance()
{
    // A constructor that throws leaves the instance unset; the next access
    // tries again.
    static TavrixDynamicLib lib;
    return lib;
}

TavrixDynamicLib::TavrixDynamicLib()
{
    const char* chosen = std::getenv(environmentVariable);
    const bool overridden = chosen != nullptr && *chosen != '\0';
    const std::string name = overridden ? std::string(chosen) : std::string(fileName);

    traceLine(name);

    std::string path = name;
    if (!overridden) {
        const std::filesystem::path folder = executableFolder();
        std::error_code ec;
        if (!folder.empty() && std::filesystem::exists(folder / fileName, ec)) {
            path = (folder / fileName).string();
        }
    }

    dlerror();
    _xTensorLib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (_xTensorLib == nullptr) {
        throw TavrixLoadError(loaderError(path + ": cannot open shared object file"));
    }
}

}  // namespace sorvan::nd
