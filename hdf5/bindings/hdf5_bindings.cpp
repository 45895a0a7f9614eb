#include "hdf5/bindings/hdf5_bindings.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "hdf5/h5_library.h"

namespace sorvan::h5 {

namespace {

// Debian ships only the versioned file at run time; the unversioned names come with -dev.
const char* const kDefaultNames[] = {"libhdf5_serial.so.103", "libhdf5_serial.so", "libhdf5.so"};

class Resolver
{
public:
    explicit Resolver(void* handle) : _handle(handle) {}

    template <typename Fn>
    void bind(Fn& slot, const char* name)
    {
        slot = reinterpret_cast<Fn>(required(name));
    }

    void* required(const char* name)
    {
        dlerror();
        void* sym = dlsym(_handle, name);
        if (sym == nullptr) {
            const char* err = dlerror();
            throw H5LoadError(err != nullptr ? err : std::string("undefined symbol: ") + name);
        }
        return sym;
    }

    void* optional(const char* name) { return dlsym(_handle, name); }

private:
    void* _handle;
};

std::atomic<const HDF5Bindings*> g_loaded{nullptr};

// What closing the library at exit waits for. Never destroyed: the exit handler may run after
// the statics of this file are gone.
struct ExitState
{
    std::mutex mutex;
    std::vector<void (*)()> hooks;
    int stuckCalls = 0;
    bool fileKeptOpen = false;
    int closesAwaitingCheck = 0;
};

ExitState& exitState()
{
    static ExitState* state = new ExitState;
    return *state;
}

void closeLibraryAtExit()
{
    ExitState& state = exitState();
    std::vector<void (*)()> hooks;
    {
        std::lock_guard lock(state.mutex);
        hooks.swap(state.hooks);
    }
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        (*it)();
    }
    std::lock_guard lock(state.mutex);
    // A stuck call holds the library's lock: H5close would wait for it for ever. A file kept
    // open for good would be closed by it, into the crash it was kept open to avoid, and so
    // would one whose check has not yet told whether its close is safe.
    if (state.stuckCalls == 0 && !state.fileKeptOpen && state.closesAwaitingCheck == 0) {
        if (const HDF5Bindings* b = g_loaded.load()) {
            // The closing thread may never have called the library, so its printing is still
            // on, and the library prints there, as it closes, of the records of failures that
            // the other threads still hold ("infinite loop closing library").
            b->H5E.set_auto2(H5E_DEFAULT, nullptr, nullptr);
            b->H5.close();
        }
    }
}

}  // namespace

void clearThreadErrors() noexcept
{
    if (const HDF5Bindings* b = HDF5Bindings::ifLoaded()) {
        b->H5E.clear2(H5E_DEFAULT);
    }
}

void markCallStuck() noexcept
{
    std::lock_guard lock(exitState().mutex);
    ++exitState().stuckCalls;
}

void markStuckCallEnded() noexcept
{
    std::lock_guard lock(exitState().mutex);
    --exitState().stuckCalls;
}

void markFileKeptOpen() noexcept
{
    std::lock_guard lock(exitState().mutex);
    exitState().fileKeptOpen = true;
}

void markFileCloseAwaitingCheck() noexcept
{
    std::lock_guard lock(exitState().mutex);
    ++exitState().closesAwaitingCheck;
}

void markFileCloseNoLongerAwaitingCheck() noexcept
{
    std::lock_guard lock(exitState().mutex);
    --exitState().closesAwaitingCheck;
}

void beforeLibraryCloses(void (*hook)())
{
    std::lock_guard lock(exitState().mutex);
    exitState().hooks.push_back(hook);
}

const HDF5Bindings* HDF5Bindings::ifLoaded() noexcept
{
    return g_loaded.load();
}

const HDF5Bindings& HDF5Bindings::instance()
{
    static HDF5Bindings bindings;
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        try {
            bindings.load();
        } catch (const std::exception& e) {
            failure = e.what();
            return;
        }
        g_loaded.store(&bindings);
        // Before the first call initialises the library, which would otherwise close itself at
        // exit, waiting for the lock of any call that never returned. The handler runs after the
        // statics made from here on are gone, as the library's own would.
        bindings.H5.dont_atexit();
        std::atexit(closeLibraryAtExit);
    });
    if (!failure.empty()) {
        throw H5LoadError(failure);
    }
    // Each thread has its own error stack in the thread-safe library, printed to stderr by
    // default: thousands of stacks for one file whose sources do not open.
    thread_local bool quiet = false;
    if (!quiet) {
        quiet = true;
        bindings.H5E.set_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    return bindings;
}

void HDF5Bindings::load()
{
    std::vector<std::string> names;
    if (const char* env = std::getenv(kHdf5LibraryEnv); env != nullptr && *env != '\0') {
        names.emplace_back(env);
    } else {
        names.assign(std::begin(kDefaultNames), std::end(kDefaultNames));
    }
    std::string firstError;
    for (const auto& name : names) {
        _handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (_handle != nullptr) {
            _libraryName = name;
            break;
        }
        if (firstError.empty()) {
            const char* err = dlerror();
            firstError = err != nullptr ? err : name + ": cannot open shared object file";
        }
    }
    if (_handle == nullptr) {
        throw H5LoadError(firstError);
    }

    Resolver r(_handle);
    r.bind(H5.free_memory, "H5free_memory");
    r.bind(H5.dont_atexit, "H5dont_atexit");
    r.bind(H5.close, "H5close");

    r.bind(H5E.clear2, "H5Eclear2");
    r.bind(H5E.set_auto2, "H5Eset_auto2");
    r.bind(H5E.walk2, "H5Ewalk2");

    r.bind(H5A.open, "H5Aopen");
    r.bind(H5A.close, "H5Aclose");
    r.bind(H5A.get_num_attrs, "H5Aget_num_attrs");
    r.bind(H5A.get_name_by_idx, "H5Aget_name_by_idx");
    r.bind(H5A.get_type, "H5Aget_type");
    r.bind(H5A.get_space, "H5Aget_space");
    r.bind(H5A.read, "H5Aread");
    r.bind(H5A.iterate2, "H5Aiterate2");
    r.bind(H5A.exists_by_name, "H5Aexists_by_name");
    r.bind(H5A.exists, "H5Aexists");

    r.bind(H5D.open2, "H5Dopen2");
    r.bind(H5D.close, "H5Dclose");
    r.bind(H5D.get_space, "H5Dget_space");
    r.bind(H5D.get_type, "H5Dget_type");
    r.bind(H5D.read, "H5Dread");
    r.bind(H5D.get_create_plist, "H5Dget_create_plist");
    r.bind(H5D.get_access_plist, "H5Dget_access_plist");

    r.bind(H5F.open, "H5Fopen");
    r.bind(H5F.close, "H5Fclose");
    r.bind(H5F.get_obj_count, "H5Fget_obj_count");
    r.bind(H5F.get_name, "H5Fget_name");
    r.bind(H5F.get_mdc_config, "H5Fget_mdc_config");
    r.bind(H5F.set_mdc_config, "H5Fset_mdc_config");

    r.bind(H5G.open2, "H5Gopen2");
    r.bind(H5G.close, "H5Gclose");
    r.bind(H5G.get_num_objs, "H5Gget_num_objs");

    // 1.12 renamed the link info call; 1.10 only has the unnumbered one.
    H5L.get_info_by_idx = r.optional("H5Lget_info_by_idx2");
    if (H5L.get_info_by_idx == nullptr) {
        H5L.get_info_by_idx = r.required("H5Lget_info_by_idx");
    }
    r.bind(H5L.get_name_by_idx, "H5Lget_name_by_idx");
    if (void* sym = r.optional("H5Literate2"); sym != nullptr) {
        H5L.iterate = reinterpret_cast<decltype(H5L.iterate)>(sym);
    } else {
        r.bind(H5L.iterate, "H5Literate");
    }
    r.bind(H5L.get_val, "H5Lget_val");
    r.bind(H5L.unpack_elink_val, "H5Lunpack_elink_val");

    r.bind(H5S.close, "H5Sclose");
    r.bind(H5S.get_simple_extent_ndims, "H5Sget_simple_extent_ndims");
    r.bind(H5S.get_simple_extent_dims, "H5Sget_simple_extent_dims");
    r.bind(H5S.get_simple_extent_type, "H5Sget_simple_extent_type");
    r.bind(H5S.create_simple, "H5Screate_simple");
    r.bind(H5S.select_hyperslab, "H5Sselect_hyperslab");

    r.bind(H5T.close, "H5Tclose");
    r.bind(H5T.get_class, "H5Tget_class");
    r.bind(H5T.get_super, "H5Tget_super");
    r.bind(H5T.detect_class, "H5Tdetect_class");
    r.bind(H5T.get_size, "H5Tget_size");
    r.bind(H5T.is_variable_str, "H5Tis_variable_str");
    r.bind(H5T.get_native_type, "H5Tget_native_type");
    r.bind(H5T.get_nmembers, "H5Tget_nmembers");
    r.bind(H5T.get_member_type, "H5Tget_member_type");
    r.bind(H5T.get_member_class, "H5Tget_member_class");
    r.bind(H5T.get_member_offset, "H5Tget_member_offset");
    r.bind(H5T.get_member_name, "H5Tget_member_name");
    r.bind(H5T.get_sign, "H5Tget_sign");
    r.bind(H5T.get_strpad, "H5Tget_strpad");
    if (void* sym = r.optional("H5Treclaim"); sym != nullptr) {
        H5T.reclaim = reinterpret_cast<decltype(H5T.reclaim)>(sym);
        _api112 = true;
    } else {
        r.bind(H5T.reclaim, "H5Dvlen_reclaim");
    }

#if H5_VERSION_GE(1, 12, 0)
    if (void* sym = r.optional("H5Oget_info_by_idx3"); sym != nullptr) {
        H5O.get_info_by_idx3 = reinterpret_cast<decltype(H5O.get_info_by_idx3)>(sym);
    }
#endif
    // Still exported by 1.12 and later (deprecated, same 1.10 record), so always required.
    r.bind(H5O.get_info_by_idx2, "H5Oget_info_by_idx2");
#if H5_VERSION_GE(1, 12, 0)
    if (void* sym = r.optional("H5Oget_info_by_name3"); sym != nullptr) {
        H5O.get_info_by_name3 = reinterpret_cast<decltype(H5O.get_info_by_name3)>(sym);
    }
#endif
    r.bind(H5O.get_info_by_name2, "H5Oget_info_by_name2");
    r.bind(H5O.open, "H5Oopen");
    r.bind(H5O.close, "H5Oclose");

    r.bind(H5R.dereference2, "H5Rdereference2");
    r.bind(H5R.get_name, "H5Rget_name");
    r.bind(H5R.get_obj_type2, "H5Rget_obj_type2");

    r.bind(H5P.close, "H5Pclose");
    r.bind(H5P.get_layout, "H5Pget_layout");
    r.bind(H5P.get_chunk, "H5Pget_chunk");
    r.bind(H5P.get_nfilters, "H5Pget_nfilters");
    r.bind(H5P.get_virtual_count, "H5Pget_virtual_count");
    r.bind(H5P.get_virtual_filename, "H5Pget_virtual_filename");
    r.bind(H5P.get_virtual_dsetname, "H5Pget_virtual_dsetname");
    r.bind(H5P.get_virtual_prefix, "H5Pget_virtual_prefix");
    r.bind(H5P.get_virtual_printf_gap, "H5Pget_virtual_printf_gap");
}

namespace {

// The record of the numbered 1.10 info call, which later versions still export; its basic
// fields hold the object's address (later records give a token instead).
#if H5_VERSION_GE(1, 12, 0)
using BasicInfo = H5O_info1_t;
#else
using BasicInfo = H5O_info_t;
#endif

}  // namespace

herr_t HDF5Bindings::objectTypeByName(hid_t loc, const char* name, H5O_type_t* type) const
{
#if H5_VERSION_GE(1, 12, 0)
    if (H5O.get_info_by_name3 != nullptr) {
        H5O_info2_t info{};
        herr_t status = H5O.get_info_by_name3(loc, name, &info, H5O_INFO_BASIC, H5P_DEFAULT);
        *type = info.type;
        return status;
    }
#endif
    BasicInfo info{};
    herr_t status = H5O.get_info_by_name2(loc, name, &info, H5O_INFO_BASIC, H5P_DEFAULT);
    *type = info.type;
    return status;
}

std::string HDF5Bindings::failureWords() const
{
    std::string words;
    // Upward, the innermost entry comes first.
    const auto innermost = [](unsigned n, const H5E_error2_t* entry, void* out) -> herr_t {
        if (n == 0 && entry != nullptr && entry->desc != nullptr) {
            *static_cast<std::string*>(out) = entry->desc;
        }
        return 0;
    };
    if (H5E.walk2(H5E_DEFAULT, H5E_WALK_UPWARD, innermost, &words) < 0) {
        return {};
    }
    // A system call's failure lists every argument ("unable to open file: name = '...', errno =
    // 2, error message = 'No such file or directory', flags = 0"): its text says it all.
    const std::string_view marker = "error message = '";
    if (const std::size_t at = words.find(marker); at != std::string::npos) {
        const std::size_t from = at + marker.size();
        const std::size_t to = words.find('\'', from);
        const std::size_t colon = words.find(':');
        words = words.substr(0, colon) + ": " +
                words.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    std::replace(words.begin(), words.end(), '\n', ' ');
    return words;
}

herr_t HDF5Bindings::objectAddressByName(hid_t loc, const char* name, unsigned long* fileNumber,
                                         haddr_t* address) const
{
    BasicInfo info{};
    herr_t status = H5O.get_info_by_name2(loc, name, &info, H5O_INFO_BASIC, H5P_DEFAULT);
    *fileNumber = info.fileno;
    *address = info.addr;
    return status;
}

}  // namespace sorvan::h5
