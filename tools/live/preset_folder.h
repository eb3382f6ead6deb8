// A folder of presets for a show: its *.json files in name order, the first nine on the keys
// 1-9, each shown by its name without the extension. Read again when asked (a file saved into
// the folder during the show joins the list).
#pragma once

#include <string>
#include <vector>

namespace live {

struct PresetEntry {
    std::string name;  // the file name without ".json"
    std::string path;
};

// The folder's presets in name order. False with a message when it is not a readable folder.
bool ListPresetFolder(const std::string& folder, std::vector<PresetEntry>* entries,
                      std::string* error);

// The entry called `name` (the file name, with or without ".json", any case), or null.
const PresetEntry* FindPreset(const std::vector<PresetEntry>& entries, const std::string& name);

}  // namespace live
