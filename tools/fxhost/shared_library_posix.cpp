#include "fxhost/shared_library.h"

#include <dlfcn.h>

namespace fxhost {
namespace {

// A bare file name would make dlopen search the system library path instead of opening the
// file next to us.
std::string OpenPath(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

constexpr int kKeepMappedFlag = kClosedLibrariesStayMapped ? RTLD_NODELETE : 0;

}  // namespace

void* OpenSharedLibrary(const std::string& path, std::string* error) {
    dlerror();
    void* library = dlopen(OpenPath(path).c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMappedFlag);
    if (!library && error) {
        const char* reason = dlerror();
        *error = "cannot load plugin '" + path + "': " + (reason ? reason : "unknown error");
    }
    return library;
}

void* FindSharedLibrarySymbol(void* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void CloseSharedLibrary(void* library) {
    if (library) {
        dlclose(library);
    }
}

bool IsSharedLibraryLoaded(const std::string& path) {
    void* library = dlopen(OpenPath(path).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!library) {
        return false;
    }
    dlclose(library);  // RTLD_NOLOAD still took a reference
    return true;
}

}  // namespace fxhost
