// Windows: the conversions between the folder list's narrow paths and the wide paths that the
// file calls take. Visible beside the Windows file so its test can reach them.
#pragma once

#include <string>

namespace orv {
namespace diagnostics_platform {

// A UTF-8 path, or ANSI text from the environment, as UTF-16: strict UTF-8 first, the ANSI code
// page when that fails; empty for an empty input or when neither converts.
std::wstring PathToWide(const std::string& path);

// A NUL-terminated UTF-16 path as UTF-8; empty when it is empty or does not convert.
std::string WideToUtf8(const wchar_t* path);

// The documents folder as the shell reports it through `getFolder` (the signature of
// SHGetFolderPathW), UTF-8; empty on any failure. DocumentsFolder() hands in the shell's.
using ShellFolderFunction = long(__stdcall*)(void* owner, int folder, void* token,
                                             unsigned long flags, wchar_t* path);
std::string DocumentsFolderFrom(ShellFolderFunction getFolder);

}  // namespace diagnostics_platform
}  // namespace orv
