// The settings folders: an ordered list of candidate folders named "OrvFX" in the user's
// documents, each ending with the path separator so a file name can be appended directly.
// Consumers walk the list looking for the file they need. Candidates are neither tested for
// existence nor created, and duplicates stay: a folder reached two ways is listed twice.
#pragma once

#include <string>
#include <vector>

#include "framework/diagnostics/diagnostics_platform.h"

namespace orv {

// What the search reads from the system; the platform's by default, a test's stand-ins otherwise.
struct SettingsSources {
    std::string (*documentsFolder)();
    const char* (*environment)(const char* name);  // null when the variable does not exist
};
SettingsSources SystemSettingsSources();

class SettingsFolders {
public:
    SettingsFolders(SettingsSources sources, const diagnostics_platform::FolderRules& rules);

    // The list, built first when it is empty. A list that came out empty is built again on the
    // next request (the environment is read again; the documents folder is looked up only
    // once); a list that holds a folder never changes again.
    const std::vector<std::string>& List();

private:
    SettingsSources sources_;
    const diagnostics_platform::FolderRules& rules_;
    bool documentsLooked_ = false;
    std::string documents_;
    std::vector<std::string> list_;
};

// The process-wide list, created on first use.
const std::vector<std::string>& SettingsFolderList();

}  // namespace orv
