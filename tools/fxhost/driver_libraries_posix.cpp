#include "fxhost/driver_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstring>

namespace fxhost {
namespace {

bool IsDriverLibrary(const char* path) {
    // libvulkan: zink's Vulkan loader and the lavapipe driver it loads.
    static const char* const kNames[] = {"_dri.so", "libgallium", "libLLVM", "libEGL_mesa",
                                         "libGLX_mesa", "libGLX.so", "libGL.so", "libglapi",
                                         "libGLdispatch", "libvulkan"};
    for (const char* name : kNames) {
        if (std::strstr(path, name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void PinGlDriverLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name && IsDriverLibrary(info->dlpi_name)) {
                // NOLOAD: only marks what is loaded already; the handle is never closed.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero continues the walk; any other value would end it.
            return 0;
        },
        nullptr);
}

}  // namespace fxhost
