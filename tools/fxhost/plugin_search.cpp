/*
 * Tries the folders a plugin file may be in, one after another, and returns the first match or a
 * text that explains the miss. ResolvePlugin ties the steps together: an explicit path ends the
 * work at once, otherwise ProcessPluginPlaces gathers the folders and FindPlugin walks them.
 * FindPlugin takes its places as an argument and reads no environment itself. The list of places
 * it tried is what PluginNotFoundMessage prints.
 */
#include "fxhost/plugin_search.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fxhost {
namespace {

// Writes to found only on success, so a miss leaves the caller's path empty.
bool IsFileIn(const std::filesystem::path& folder, const std::string& fileName,
              std::string* found) {
    // With an error code the check does not throw on file system errors; a missing or unreadable
    // folder simply counts as a miss.
    std::error_code error;
    const std::filesystem::path candidate = folder / fileName;
    if (std::filesystem::is_regular_file(candidate, error)) {
        *found = candidate.string();
        return true;
    }
    return false;
}

// The folders of a ':'-separated list, empty entries left out.
std::vector<std::string> SplitFolders(const std::string& list) {
    std::vector<std::string> folders;
    std::string::size_type start = 0;
    // A missing ':' is clamped to the list's size, which ends the loop after the last entry.
    // "a::b" gives "a" for 0 to 1, nothing at 2, then "b" for 3 to 4.
    while (start <= list.size()) {
        const std::string::size_type end = std::min(list.find(':', start), list.size());
        if (end > start) {
            folders.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return folders;
}

}  // namespace

PluginSearch FindPlugin(const std::string& fileName, const PluginPlaces& places) {
    PluginSearch search;
    if (!places.pathVariable) {
        search.looked.push_back("FFGL_PLUGIN_PATH (not set)");
    } else {
        const std::vector<std::string> folders = SplitFolders(*places.pathVariable);
        // Reached when the variable is set but holds no folder, such as "" or "::", and reported
        // differently from an unset one.
        if (folders.empty()) {
            search.looked.push_back("FFGL_PLUGIN_PATH (empty)");
        }
        for (const std::string& folder : folders) {
            // Recorded before the check, so folders that miss are listed too.
            search.looked.push_back(folder + " (FFGL_PLUGIN_PATH)");
            if (IsFileIn(folder, fileName, &search.path)) {
                return search;
            }
        }
    }
    // An empty folder joined with the name would be a relative path and search the current
    // directory, so it is skipped.
    if (!places.toolFolder.empty()) {
        search.looked.push_back(places.toolFolder.string() + " (beside the tool)");
        if (IsFileIn(places.toolFolder, fileName, &search.path)) {
            return search;
        }
    }
    if (!places.systemFolder.empty()) {
        search.looked.push_back(places.systemFolder.string() + " (the system folder)");
        if (IsFileIn(places.systemFolder, fileName, &search.path)) {
            return search;
        }
    }
    return search;
}

PluginPlaces ProcessPluginPlaces(const std::filesystem::path& systemFolder) {
    PluginPlaces places;
    // getenv gives null for an unset variable, which leaves the optional empty; a variable set to
    // "" still fills it.
    if (const char* value = std::getenv("FFGL_PLUGIN_PATH")) {
        places.pathVariable = value;
    }
#if defined(__linux__)
    std::error_code error;
    // This link names the running executable. If it can't be read, toolFolder stays empty and
    // FindPlugin skips that step.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        places.toolFolder = self.parent_path();
    }
#endif
    places.systemFolder = systemFolder;
    return places;
}

std::string PluginNotFoundMessage(const std::string& fileName, const PluginSearch& search) {
    std::string message = "no plugin " + fileName + " found; looked in:";
    for (const std::string& place : search.looked) {
        message += "\n  " + place;
    }
    message += "\ngive --plugin PATH, or set FFGL_PLUGIN_PATH to the plugin's folder";
    return message;
}

bool ResolvePlugin(const std::string& explicitPath, const std::string& fileName,
                   const std::filesystem::path& systemFolder, std::string* path,
                   std::string* error) {
    // The explicit path is not checked for existence here, so a wrong one surfaces when the caller
    // uses it.
    if (!explicitPath.empty()) {
        *path = explicitPath;
        return true;
    }
    const PluginSearch search = FindPlugin(fileName, ProcessPluginPlaces(systemFolder));
    if (search.path.empty()) {
        *error = PluginNotFoundMessage(fileName, search);
        return false;
    }
    *path = search.path;
    return true;
}

}  // namespace fxhost
