// Loading a shared library at run time: dlopen on POSIX systems (shared_library_posix.cpp),
// LoadLibrary on Windows (shared_library_win32.cpp). Only what PluginLibrary and the unload
// tests need.
#pragma once

#include <string>

namespace fxhost {

#if defined(__SANITIZE_ADDRESS__)
#define FXHOST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FXHOST_ADDRESS_SANITIZER 1
#endif
#endif

// Leaks are reported when the process ends, long after a plugin was unloaded; the report can
// only name the plugin's functions if the library is still mapped then. Under the address
// sanitizer a closed library therefore stays mapped (its handle is closed all the same).
#if defined(FXHOST_ADDRESS_SANITIZER) && !defined(_WIN32)
constexpr bool kClosedLibrariesStayMapped = true;
#else
constexpr bool kClosedLibrariesStayMapped = false;
#endif

// Opens the library at `path` with every symbol resolved now and none made visible to later
// loads. A bare file name means the file next to the running program, never a library found on
// the system's search path. Null with the file and the reason in `error` on failure.
void* OpenSharedLibrary(const std::string& path, std::string* error);

// An exported symbol of an open library, or null.
void* FindSharedLibrarySymbol(void* library, const char* name);

// Drops this process's reference to an open library.
void CloseSharedLibrary(void* library);

// Whether the library at `path` (named as for OpenSharedLibrary) is mapped in this process now,
// without loading it: after its last close it must not be, or a host could never replace it.
bool IsSharedLibraryLoaded(const std::string& path);

}  // namespace fxhost
