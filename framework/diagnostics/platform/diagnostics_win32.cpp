// Windows: the shell's Documents folder (looked up at run time, so the plugin does not link
// shell32), the OneDrive, USERPROFILE and PUBLIC folders from the environment, and file calls
// through wide paths, because the narrow ones take the ANSI code page and lose every character
// outside it.
#include "framework/diagnostics/diagnostics_platform.h"
#include "framework/diagnostics/platform/wide_path_win32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstdio>
#include <map>
#include <mutex>

namespace orv {
namespace diagnostics_platform {
namespace {

const int kPersonalFolder = 5;  // CSIDL_PERSONAL: the user's Documents
const char* const kVariables[] = {"OneDrive", "USERPROFILE", "PUBLIC", nullptr};
const FolderRules kRules = {"\\OrvFX\\", "\\Documents\\OrvFX\\", kVariables};

std::wstring Convert(UINT codePage, DWORD flags, const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), size, &wide[0], length) != length) {
        return {};
    }
    return wide;
}

}  // namespace

const FolderRules& Rules() {
    return kRules;
}

std::wstring PathToWide(const std::string& path) {
    if (path.empty() || path.size() > static_cast<size_t>(INT_MAX)) {
        return {};
    }
    std::wstring wide = Convert(CP_UTF8, MB_ERR_INVALID_CHARS, path);
    if (!wide.empty()) {
        return wide;
    }
    return Convert(CP_ACP, 0, path);
}

std::string WideToUtf8(const wchar_t* path) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, &utf8[0], length, nullptr, nullptr) != length) {
        return {};
    }
    utf8.pop_back();  // the terminator
    return utf8;
}

std::string DocumentsFolderFrom(ShellFolderFunction getFolder) {
    if (!getFolder) {
        return {};
    }
    wchar_t path[MAX_PATH] = {};
    if (getFolder(nullptr, kPersonalFolder, nullptr, 0, path) != 0) {
        return {};
    }
    path[MAX_PATH - 1] = L'\0';
    return WideToUtf8(path);
}

std::string DocumentsFolder() {
    // Loaded by name and never unloaded: shell32 stays out of the plugin's import table.
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (!shell) {
        return {};
    }
    auto getFolder = reinterpret_cast<ShellFolderFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    return DocumentsFolderFrom(getFolder);
}

const char* EnvironmentVariable(const char* name) {
    const std::wstring wideName = Convert(CP_UTF8, 0, name ? name : "");
    if (wideName.empty()) {
        return nullptr;
    }
    // The length with the terminator; 0 when the variable is not set (an empty value gives 1).
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        return nullptr;
    }
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), &value[0], size);
    if (written >= size) {
        return nullptr;  // changed in between: grew
    }
    value.resize(written);
    static std::mutex mutex;
    static std::map<std::string, std::string> values;
    std::lock_guard<std::mutex> lock(mutex);
    std::string& stored = values[name];
    stored = WideToUtf8(value.c_str());
    return stored.c_str();
}

bool FileExists(const std::string& path) {
    struct _stat64 status;
    return _wstat64(PathToWide(path).c_str(), &status) == 0;
}

std::FILE* OpenForAppend(const std::string& path) {
    return _wfopen(PathToWide(path).c_str(), L"ab");
}

bool LocalTime(std::time_t when, std::tm* out) {
    return localtime_s(out, &when) == 0;
}

}  // namespace diagnostics_platform
}  // namespace orv
