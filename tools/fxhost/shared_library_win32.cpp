/*
 * Turns a UTF-8 path into the wide-character form Windows takes, then loads, looks up, closes or
 * probes a library with it. Opening and probing resolve the path through the same helper, so both
 * mean the same file. The opaque pointer handed to callers is the HMODULE itself and no state is
 * kept here, so every successful open needs its own close.
 */
#include "fxhost/shared_library.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace fxhost {
namespace {

std::wstring Widen(const std::string& text) {
    // The length -1 makes the count include the terminating null: "ab" gives 3, three characters
    // are written and the string is then cut back to 2.
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (count <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], count);
    wide.resize(static_cast<std::size_t>(count) - 1);
    return wide;
}

// A bare file name is taken from the program's own folder: LoadLibrary would otherwise search
// the system folders and PATH as well.
std::wstring OpenPath(const std::string& path) {
    std::wstring wide = Widen(path);
    if (wide.find_first_of(L"/\\:") != std::wstring::npos) {
        return wide;
    }
    wchar_t program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A result equal to the buffer size means the program's path was truncated, so no folder can
    // be taken from it.
    if (length == 0 || length >= MAX_PATH) {
        return wide;
    }
    std::wstring folder(program, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder + wide;
}

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    // The system allocates the text itself, hence the cast of a pointer to the pointer and the
    // LocalFree below. The line break ending such messages is trimmed to keep the error on one
    // line.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = "Windows error " + std::to_string(code);
    if (length > 0 && text) {
        std::string reason(text, length);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
            reason.pop_back();
        }
        message += " (" + reason + ")";
    }
    LocalFree(text);
    return message;
}

}  // namespace

void* OpenSharedLibrary(const std::string& path, std::string* error) {
    const std::wstring openPath = OpenPath(path);
    // Dependencies of a plugin are looked up beside it, as a host loading it by full path does.
    HMODULE library = LoadLibraryExW(openPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library && error) {
        *error = "cannot load plugin '" + path + "': " + SystemMessage(GetLastError());
    }
    return reinterpret_cast<void*>(library);
}

void* FindSharedLibrarySymbol(void* library, const char* name) {
    if (!library) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseSharedLibrary(void* library) {
    if (library) {
        FreeLibrary(static_cast<HMODULE>(library));
    }
}

bool IsSharedLibraryLoaded(const std::string& path) {
    // Takes no reference.
    return GetModuleHandleW(OpenPath(path).c_str()) != nullptr;
}

}  // namespace fxhost
