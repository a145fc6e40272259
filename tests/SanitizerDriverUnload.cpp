// Linked with the leak checker's defaults into every program of a sanitizer build.
//
// Mesa's GLX unloads its DRI driver (swrast_dri.so under Xvfb) when the display closes, before
// the leak check runs at exit: the allocations the driver keeps until then are reported from
// "<unknown module>", where no suppression can tell them from ours. In a sanitizer build the
// driver stays loaded until the program ends, so that its leaks carry its name; every other
// library unloads as usual. The program exports this definition (see tarn_sanitizer_defaults),
// so it stands in for the C library's for the GL libraries too.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" int dlclose(void* handle) noexcept {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        std::strstr(map->l_name, "_dri.so") != nullptr) {
        return 0;
    }
    static const auto next = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    return next(handle);
}
