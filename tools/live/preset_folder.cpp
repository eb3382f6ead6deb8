/*
 * Lists the JSON files of a folder as name and path pairs, and finds one of them by name. The
 * lookup works on the list alone, without touching the disk.
 */
#include "live/preset_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace live {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) {
        // The unsigned cast is needed because tolower is undefined for negative values, which
        // bytes above 127 can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

bool ListPresetFolder(const std::string& folder, std::vector<PresetEntry>* entries,
                      std::string* error) {
    namespace fs = std::filesystem;
    entries->clear();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        *error = "the preset folder '" + folder + "' is not a folder";
        return false;
    }
    fs::directory_iterator it(folder, ec);
    if (ec) {
        *error = "cannot read the preset folder '" + folder + "': " + ec.message();
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        const fs::path& path = entry.path();
        if (Lower(path.extension().string()) != ".json" || !entry.is_regular_file(ec)) {
            continue;
        }
        entries->push_back({path.stem().string(), path.string()});
    }
    // Directory order is unspecified. Comparing bytes puts "Zebra" before "apple".
    std::sort(entries->begin(), entries->end(),
              [](const PresetEntry& a, const PresetEntry& b) { return a.name < b.name; });
    return true;
}

const PresetEntry* FindPreset(const std::vector<PresetEntry>& entries, const std::string& name) {
    std::string key = Lower(name);
    // "Warm.JSON" becomes "warm"; a bare ".json" is left whole.
    if (key.size() > 5 && key.compare(key.size() - 5, 5, ".json") == 0) {
        key.resize(key.size() - 5);
    }
    for (const PresetEntry& e : entries) {
        if (Lower(e.name) == key) {
            // Points into the caller's vector, so it holds only until that list is changed or read
            // again.
            return &e;
        }
    }
    return nullptr;
}

}  // namespace live
