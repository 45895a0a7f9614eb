#pragma once

// Function table of the HDF5 C library, loaded with dlopen on first use. Every pointer type
// comes from the library's own headers, so a signature can never drift from the real one.

#include <hdf5.h>

#include <stdexcept>
#include <string>

namespace sorvan::h5 {

// The library (or one of its functions) could not be loaded; carries the loader's text.
class H5LoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct H5Bindings
{
    decltype(&::H5free_memory) free_memory = nullptr;
    // Called once at load, before anything else calls the library: the binding closes the
    // library at exit itself (see h5_library.h), so that a call that never returns cannot keep
    // the process from ending.
    decltype(&::H5dont_atexit) dont_atexit = nullptr;
    decltype(&::H5close) close = nullptr;
};

struct H5EBindings
{
    decltype(&::H5Eclear2) clear2 = nullptr;
    // Turns the library's printing of failures off, for the calling thread (the library keeps
    // this per thread); what it said is read with walk2 and put into the messages instead.
    decltype(&::H5Eset_auto2) set_auto2 = nullptr;
    decltype(&::H5Ewalk2) walk2 = nullptr;
};

struct H5ABindings
{
    decltype(&::H5Aopen) open = nullptr;
    decltype(&::H5Aclose) close = nullptr;
    decltype(&::H5Aget_num_attrs) get_num_attrs = nullptr;
    decltype(&::H5Aget_name_by_idx) get_name_by_idx = nullptr;
    decltype(&::H5Aget_type) get_type = nullptr;
    decltype(&::H5Aget_space) get_space = nullptr;
    decltype(&::H5Aread) read = nullptr;
    decltype(&::H5Aiterate2) iterate2 = nullptr;
    // Whether a member of a group has an attribute, without opening the member.
    decltype(&::H5Aexists_by_name) exists_by_name = nullptr;
    // The same, asked of an object that is open already.
    decltype(&::H5Aexists) exists = nullptr;
};

struct H5DBindings
{
    decltype(&::H5Dopen2) open2 = nullptr;
    decltype(&::H5Dclose) close = nullptr;
    decltype(&::H5Dget_space) get_space = nullptr;
    decltype(&::H5Dget_type) get_type = nullptr;
    decltype(&::H5Dread) read = nullptr;
    decltype(&::H5Dget_create_plist) get_create_plist = nullptr;
    decltype(&::H5Dget_access_plist) get_access_plist = nullptr;
};

struct H5FBindings
{
    decltype(&::H5Fopen) open = nullptr;
    decltype(&::H5Fclose) close = nullptr;
    decltype(&::H5Fget_obj_count) get_obj_count = nullptr;
    decltype(&::H5Fget_name) get_name = nullptr;
    // The limits of the file's cache of metadata (object headers and the like).
    decltype(&::H5Fget_mdc_config) get_mdc_config = nullptr;
    decltype(&::H5Fset_mdc_config) set_mdc_config = nullptr;
};

struct H5GBindings
{
    decltype(&::H5Gopen2) open2 = nullptr;
    decltype(&::H5Gclose) close = nullptr;
    decltype(&::H5Gget_num_objs) get_num_objs = nullptr;
};

struct H5LBindings
{
    // Resolved only so that an incomplete library is refused up front; never called, so the
    // 1.10 and 1.12 forms (which differ in their info record) can share one untyped slot.
    void* get_info_by_idx = nullptr;
    decltype(&::H5Lget_name_by_idx) get_name_by_idx = nullptr;
    // H5Literate2 where the library has it (1.12), else H5Literate. The two differ only in the
    // info record passed to the callback, which the reader does not look at.
    decltype(&::H5Literate) iterate = nullptr;
    // A soft or external link's stored value, read without following the link; an external
    // link's value unpacked into its file name and object path.
    decltype(&::H5Lget_val) get_val = nullptr;
    decltype(&::H5Lunpack_elink_val) unpack_elink_val = nullptr;
};

struct H5SBindings
{
    decltype(&::H5Sclose) close = nullptr;
    decltype(&::H5Sget_simple_extent_ndims) get_simple_extent_ndims = nullptr;
    decltype(&::H5Sget_simple_extent_dims) get_simple_extent_dims = nullptr;
    decltype(&::H5Sget_simple_extent_type) get_simple_extent_type = nullptr;
    decltype(&::H5Screate_simple) create_simple = nullptr;
    decltype(&::H5Sselect_hyperslab) select_hyperslab = nullptr;
};

struct H5TBindings
{
    decltype(&::H5Tclose) close = nullptr;
    decltype(&::H5Tget_class) get_class = nullptr;
    decltype(&::H5Tget_super) get_super = nullptr;
    decltype(&::H5Tdetect_class) detect_class = nullptr;
    decltype(&::H5Tget_size) get_size = nullptr;
    decltype(&::H5Tis_variable_str) is_variable_str = nullptr;
    decltype(&::H5Tget_native_type) get_native_type = nullptr;
    decltype(&::H5Tget_nmembers) get_nmembers = nullptr;
    decltype(&::H5Tget_member_type) get_member_type = nullptr;
    decltype(&::H5Tget_member_class) get_member_class = nullptr;
    decltype(&::H5Tget_member_offset) get_member_offset = nullptr;
    decltype(&::H5Tget_member_name) get_member_name = nullptr;
    decltype(&::H5Tget_sign) get_sign = nullptr;
    decltype(&::H5Tget_strpad) get_strpad = nullptr;
    // H5Treclaim where the library has it, H5Dvlen_reclaim (same arguments) before 1.12.
    decltype(&::H5Dvlen_reclaim) reclaim = nullptr;
};

struct H5OBindings
{
#if H5_VERSION_GE(1, 12, 0)
    decltype(&::H5Oget_info_by_idx3) get_info_by_idx3 = nullptr;  // may stay null (1.10)
#endif
    decltype(&::H5Oget_info_by_idx2) get_info_by_idx2 = nullptr;
#if H5_VERSION_GE(1, 12, 0)
    decltype(&::H5Oget_info_by_name3) get_info_by_name3 = nullptr;  // may stay null (1.10)
#endif
    decltype(&::H5Oget_info_by_name2) get_info_by_name2 = nullptr;
    decltype(&::H5Oopen) open = nullptr;
    decltype(&::H5Oclose) close = nullptr;
};

struct H5PBindings
{
    decltype(&::H5Pclose) close = nullptr;
    decltype(&::H5Pget_layout) get_layout = nullptr;
    decltype(&::H5Pget_chunk) get_chunk = nullptr;
    decltype(&::H5Pget_nfilters) get_nfilters = nullptr;
    // The mappings of a virtual dataset's creation list: where its values come from.
    decltype(&::H5Pget_virtual_count) get_virtual_count = nullptr;
    decltype(&::H5Pget_virtual_filename) get_virtual_filename = nullptr;
    decltype(&::H5Pget_virtual_dsetname) get_virtual_dsetname = nullptr;
    // The folder a virtual dataset's access list names for its source files.
    decltype(&::H5Pget_virtual_prefix) get_virtual_prefix = nullptr;
    // How many missing blocks in a row a block-numbered source name may skip.
    decltype(&::H5Pget_virtual_printf_gap) get_virtual_printf_gap = nullptr;
};

struct H5RBindings
{
    decltype(&::H5Rdereference2) dereference2 = nullptr;
    decltype(&::H5Rget_name) get_name = nullptr;
    decltype(&::H5Rget_obj_type2) get_obj_type2 = nullptr;
};

class HDF5Bindings
{
public:
    // The process-wide table; the first call loads the library and resolves every name.
    // Throws H5LoadError (the same text on every later call) when that failed. The first call
    // on each thread turns the library's printing of failures off for that thread.
    static const HDF5Bindings& instance();
    // The table when it is loaded already, else null; never loads it.
    static const HDF5Bindings* ifLoaded() noexcept;

    H5Bindings H5;
    H5EBindings H5E;
    H5ABindings H5A;
    H5DBindings H5D;
    H5FBindings H5F;
    H5GBindings H5G;
    H5LBindings H5L;
    H5SBindings H5S;
    H5TBindings H5T;
    H5OBindings H5O;
    H5RBindings H5R;
    H5PBindings H5P;

    // The file the library was loaded from (as it was named to the loader).
    const std::string& libraryName() const { return _libraryName; }
    // True when the 1.12 names (H5Oget_info_by_idx3, H5Treclaim, ...) were bound.
    bool hasApi112() const { return _api112; }

    // Object type of the object a link name leads to, through whichever info call the library
    // has. Returns a negative status on failure (a dangling link, a damaged header).
    herr_t objectTypeByName(hid_t loc, const char* name, H5O_type_t* type) const;
    // The file number and header address of the object a name leads to, which tell objects
    // apart whatever name reaches them. Returns a negative status on failure.
    herr_t objectAddressByName(hid_t loc, const char* name, unsigned long* fileNumber,
                               haddr_t* address) const;
    // What the library said of the calling thread's last failed call: its innermost entry,
    // which names the cause ("file signature not found"), on one line; "" when it said nothing.
    // Read it right after the call, as the next call clears it.
    std::string failureWords() const;

private:
    HDF5Bindings() = default;
    void load();

    void* _handle = nullptr;
    std::string _libraryName;
    bool _api112 = false;
};

// Environment variable that names another HDF5 library file to load.
inline constexpr const char* kHdf5LibraryEnv = "SORVAN_HDF5_LIBRARY";

}  // namespace sorvan::h5
