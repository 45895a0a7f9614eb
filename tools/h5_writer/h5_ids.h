#pragma once

// Identifiers and status checks shared by the writer's sources.

#include <hdf5.h>

#include <concepts>
#include <stdexcept>
#include <string>
#include <utility>

namespace sorvan::h5w {

// The library closes itself at exit by a handler it registers on its first call, unless told
// not to before. In the tests, which link this writer beside the reader's binding of the
// library, that handler would close at exit a file the reader keeps open for good (a damaged
// file whose close crashes the library), which the binding's own handler leaves open, as in the
// program, which does not link the library.
inline const bool kExitLeftToTheReader = (H5dont_atexit(), true);

// A negative status (or identifier) is a failed library call.
inline void check(long long status, const std::string& what)
{
    if (status < 0) {
        throw std::runtime_error("h5_writer: " + what + " failed");
    }
}

// A bool would convert to 0 or 1 and never fail: pass the status, or `ok ? 0 : -1`.
template <typename T>
requires std::same_as<T, bool>
void check(T, const std::string&) = delete;

// An identifier closed with the function that matches it when it goes.
class Id
{
public:
    Id(hid_t id, herr_t (*close)(hid_t), const std::string& what) : _id(id), _close(close)
    {
        check(_id, what);
    }
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    Id(Id&& o) noexcept : _id(std::exchange(o._id, -1)), _close(o._close) {}
    Id& operator=(Id&&) = delete;
    ~Id()
    {
        if (_id >= 0) {
            _close(_id);
        }
    }
    operator hid_t() const { return _id; }

private:
    hid_t _id;
    herr_t (*_close)(hid_t);
};

// A scalar variable-length text attribute in `cset`; the charset is set only when it is not the
// type's own ASCII, so each caller's calls and bytes stay as they were.
inline void textAttr(hid_t obj, const std::string& name, const std::string& value,
                     H5T_cset_t cset = H5T_CSET_UTF8)
{
    Id type(H5Tcopy(H5T_C_S1), H5Tclose, "string type");
    check(H5Tset_size(type, H5T_VARIABLE), "string size");
    if (cset != H5T_CSET_ASCII) {
        check(H5Tset_cset(type, cset), "string charset");
    }
    Id scalar(H5Screate(H5S_SCALAR), H5Sclose, "scalar dataspace");
    Id a(H5Acreate2(obj, name.c_str(), type, scalar, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
         "creating attribute " + name);
    const char* p = value.c_str();
    check(H5Awrite(a, type, &p), "writing attribute " + name);
}

}  // namespace sorvan::h5w
