/*
 * Builds the candidate folder list from the documents folder first and the environment variables
 * after it, in the order the platform's rules name them. That order is the priority for consumers
 * that stop at the first match.
 */
#include "framework/diagnostics/settings_folders.h"

namespace orv {

SettingsSources SystemSettingsSources() {
    return {&diagnostics_platform::DocumentsFolder, &diagnostics_platform::EnvironmentVariable};
}

SettingsFolders::SettingsFolders(SettingsSources sources,
                                 const diagnostics_platform::FolderRules& rules)
    : sources_(sources), rules_(rules) {}

const std::vector<std::string>& SettingsFolders::List() {
    if (!list_.empty()) {
        return list_;
    }
    if (!documentsLooked_) {
        // Set before the lookup, so an empty answer also counts and is not asked for again.
        documentsLooked_ = true;
        documents_ = sources_.documentsFolder();
    }
    if (!documents_.empty()) {
        list_.push_back(documents_ + rules_.documentsSuffix);
    }
    // The table ends with a null entry; a variable that does not exist adds no folder.
    for (const char* const* name = rules_.variables; *name; ++name) {
        if (const char* value = sources_.environment(*name)) {
            list_.push_back(value + std::string(rules_.variableSuffix));
        }
    }
    return list_;
}

const std::vector<std::string>& SettingsFolderList() {
    // Created under the language's thread-safe one-time initialisation, destroyed when the
    // library unloads.
    static SettingsFolders folders(SystemSettingsSources(), diagnostics_platform::Rules());
    return folders.List();
}

}  // namespace orv
