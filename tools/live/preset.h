// Presets: the values of a plugin's parameters as a small JSON file, keyed by parameter name,
// with the plugin's name so that a preset is not poured into another effect:
//
//   {"plugin": "Orvi Tidewash", "values": {"Amount": 0.8, "Material": "Sparks",
//                                          "Scope": "Person", "Studio 3D": true}}
//
// Options are stored by label, booleans as true/false, text as a string, the rest as numbers
// rounded as the panel shows them. Names are read as --set reads them (display names, any case).
// Pure: the table and the values come from the host elsewhere.
#pragma once

#include "render/parameter_table.h"

#include <string>
#include <vector>

namespace live {

// One value as the host keeps it: the float the set-parameter call sends, or the text of a text
// or file parameter.
struct ParamValue {
    float number = 0.0f;
    std::string text;
};

struct PresetLoad {
    std::vector<render::ResolvedSetting> settings;  // the known names, resolved, in file order
    std::vector<std::string> unknown;   // names the plugin does not have
    std::vector<std::string> rejected;  // "Name: why" for values a known name cannot take
};

// The panel shows a number with three decimals; a preset keeps it as shown (within the range).
double ShownNumber(const render::ParamDescriptor& p, float value);

// The JSON text of a preset for `pluginName` with `values` (one per table entry).
std::string PresetText(const std::string& pluginName,
                       const std::vector<render::ParamDescriptor>& table,
                       const std::vector<ParamValue>& values);

// Parses a preset's text. False with a message when it is not JSON, not a preset or made for
// another plugin; unknown names and bad values are reported in `load`, the rest still load.
bool ParsePreset(const std::string& text, const std::string& pluginName,
                 const std::vector<render::ParamDescriptor>& table, PresetLoad* load,
                 std::string* error);

// The status line's words for a preset loaded from `path`: how many entries were skipped, if any.
std::string PresetLoadedText(const std::string& path, const PresetLoad& load);

// File wrappers: reading names the file in the message; writing goes through a temporary file
// renamed into place.
bool LoadPresetFile(const std::string& path, const std::string& pluginName,
                    const std::vector<render::ParamDescriptor>& table, PresetLoad* load,
                    std::string* error);
bool SavePresetFile(const std::string& path, const std::string& pluginName,
                    const std::vector<render::ParamDescriptor>& table,
                    const std::vector<ParamValue>& values, std::string* error);

}  // namespace live
