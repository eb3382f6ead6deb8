// Loading a shared library at run time: dlopen on POSIX systems (shared_library_posix.cpp),
// LoadLibrary on Windows (shared_library_win32.cpp). Only what PluginLibrary and the unload
// tests need.
#pragma once

#include <string>

namespace fxhost {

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
