#pragma once

#include <stdexcept>
#include <string>

namespace sorvan::nd {

// A library or export that could not be loaded; the text is the loader's.
class TavrixLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The process-wide owner of the opened libtavrix. It is opened on first
// access and never closed. The file is taken from SORVAN_TAVRIX_LIBRARY when
// set, else from the executable's folder, else from the loader's own search.
// The file name is printed to standard output just before the library is
// opened. A failed open raises TavrixLoadError; nothing is kept, so a later
// access tries again.
class TavrixDynamicLib
{
public:
    static constexpr const char* fileName = "libtavrix.so";
    static constexpr const char* environmentVariable = "SORVAN_TAVRIX_LIBRARY";

    static TavrixDynamicLib& instance();

    // The dlopen handle.
    void* xTensorLib() const noexcept { return _xTensorLib; }

    TavrixDynamicLib(const TavrixDynamicLib&) = delete;
    TavrixDynamicLib& operator=(const TavrixDynamicLib&) = delete;

private:
    TavrixDynamicLib();
    void* _xTensorLib = nullptr;
};

}  // namespace sorvan::nd
