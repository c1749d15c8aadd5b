/*
 * Loads libsane with dlopen at first use and binds each sane_* entry to a function pointer in one
 * static table. SaneLibrary hands out that table, or null when the file or any entry is missing,
 * and the lookup runs once per process. KeepSaneBackendsLoaded finds the backend modules already
 * loaded and reopens each with RTLD_NODELETE, so they stay mapped after sane_exit.
 */
#include "platform/twain/SaneLibrary.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace twain {

namespace {

template <class F>
bool Bind(void* lib, const char* name, F& f) {
    // dlsym returns void*; the cast gives the exact pointer type of the table field, so a missing
    // symbol leaves the field null and Bind reports false.
    f = reinterpret_cast<F>(::dlsym(lib, name));
    return f != nullptr;
}

const TSaneLibrary* Load() {
    const char* name = std::getenv("QV_SANE_LIBRARY");
    // An empty $QV_SANE_LIBRARY counts as unset. RTLD_LOCAL keeps libsane's symbols out of the
    // global namespace.
    void* lib = ::dlopen(name && *name ? name : "libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static TSaneLibrary s;
    // The && chain stops at the first missing entry and leaves later fields unbound; in that case
    // the table is never returned.
    const bool all = Bind(lib, "sane_init", s.init) && Bind(lib, "sane_exit", s.exit) &&
                     Bind(lib, "sane_get_devices", s.get_devices) && Bind(lib, "sane_open", s.open) &&
                     Bind(lib, "sane_close", s.close) &&
                     Bind(lib, "sane_get_option_descriptor", s.get_option_descriptor) &&
                     Bind(lib, "sane_control_option", s.control_option) &&
                     Bind(lib, "sane_get_parameters", s.get_parameters) && Bind(lib, "sane_start", s.start) &&
                     Bind(lib, "sane_read", s.read) && Bind(lib, "sane_cancel", s.cancel) &&
                     Bind(lib, "sane_set_io_mode", s.set_io_mode) &&
                     Bind(lib, "sane_get_select_fd", s.get_select_fd) && Bind(lib, "sane_strstatus", s.strstatus);
    if (!all) {
        ::dlclose(lib);
        return nullptr;
    }
    // The library stays loaded for the process: its backends keep threads and handlers.
    return &s;
}

} // namespace

const TSaneLibrary* SaneLibrary() {
    // A function-local static, so Load runs at most once and a null result is kept too: a missing
    // library is not looked for again.
    static const TSaneLibrary* lib = Load();
    return lib;
}

void KeepSaneBackendsLoaded() {
    std::vector<std::string> backends;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            // Only paths containing "/libsane-" match, which are the backend modules and not
            // libsane itself.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/libsane-"))
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            // Returning zero continues the walk over every loaded object.
            return 0;
        },
        &backends);
    // Outside the walk, which holds the loader's lock. The handles are never closed.
    for (const std::string& name : backends) ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace twain
