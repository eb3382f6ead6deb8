// What the diagnostics need from the operating system, behind one small interface: where the
// user's settings folders are, and file calls on the UTF-8 paths the folder list holds. Each
// platform has its own file under platform/; the diagnostics never include a system header.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace orv {
namespace diagnostics_platform {

// Where the settings folders come from on this platform: the user's documents folder followed
// by `documentsSuffix`, then each environment variable of `variables` that exists (even with an
// empty value) followed by `variableSuffix`. Both suffixes end with the path separator.
struct FolderRules {
    const char* documentsSuffix;
    const char* variableSuffix;
    const char* const* variables;  // null-terminated
};
const FolderRules& Rules();

// The user's documents folder as UTF-8, without a trailing separator; empty when unknown. May
// be slow (a shell call, a file read): the folder search asks once per process.
std::string DocumentsFolder();

// The value of an environment variable as UTF-8, or null when it is not set. Windows reads it
// wide, so a folder name outside the ANSI code page keeps every character. The text stays valid
// until the next call for the same name.
const char* EnvironmentVariable(const char* name);

// File status of a path from the folder list (UTF-8): true when something exists there.
bool FileExists(const std::string& path);

// Opens the file at `path` for appending bytes as given (mode "ab", created when missing);
// null when it cannot be opened.
std::FILE* OpenForAppend(const std::string& path);

// Appends `text` through OpenForAppend and closes the file again; false when it cannot be
// opened. The same on every platform (diagnostics_files.cpp).
bool AppendToFile(const std::string& path, const std::string& text);

// The local broken-down time of `when`; false when the system cannot convert it.
bool LocalTime(std::time_t when, std::tm* out);

}  // namespace diagnostics_platform
}  // namespace orv
