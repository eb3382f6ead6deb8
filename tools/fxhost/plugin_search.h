// Where a tool finds the plugin it drives when the command line names none. In order:
//   1. --plugin PATH (the caller's explicit path, used as given);
//   2. each folder of FFGL_PLUGIN_PATH (separated by ':'; empty entries skipped);
//   3. the folder of the tool's own file (an unpacked release keeps both in one folder);
//   4. the system folder the Debian package installs the plugin into.
// Never the folder the tool was built in: a tool copied elsewhere must not find, or name, a
// build machine's file. Pure apart from ProcessPluginPlaces().
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fxhost {

// The places of steps 2 to 4.
struct PluginPlaces {
    std::optional<std::string> pathVariable;  // FFGL_PLUGIN_PATH's value; nullopt when unset
    std::filesystem::path toolFolder;         // empty when the tool's own file is unknown
    std::filesystem::path systemFolder;
};

struct PluginSearch {
    std::string path;                  // the plugin found; empty when none
    std::vector<std::string> looked;   // every place looked, in order, described for a user
};

// Looks for a regular file `fileName` in the places, in order.
PluginSearch FindPlugin(const std::string& fileName, const PluginPlaces& places);

// The places of this process: FFGL_PLUGIN_PATH from the environment, the folder of the running
// executable, `systemFolder`.
PluginPlaces ProcessPluginPlaces(const std::filesystem::path& systemFolder);

// The message for a search that found nothing: the file's name and every place looked.
std::string PluginNotFoundMessage(const std::string& fileName, const PluginSearch& search);

// Step 1, then FindPlugin over this process's places. True with `path` set, or false with
// `error` naming every place looked.
bool ResolvePlugin(const std::string& explicitPath, const std::string& fileName,
                   const std::filesystem::path& systemFolder, std::string* path,
                   std::string* error);

}  // namespace fxhost
