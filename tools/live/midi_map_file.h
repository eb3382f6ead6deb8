// The MIDI mapping file (--midi-map): the bindings by parameter name, loaded at start and
// written again after each learn or clear. Presets do not carry it: a mapping belongs to a
// controller, a preset to a look.
//
//   {"midi": [
//     {"parameter": "Amount", "cc": 7, "channel": 1, "min": 0.2, "max": 0.9, "invert": false},
//     {"parameter": "Center X", "cc14": 1},
//     {"parameter": "Studio 3D", "note": 36, "action": "momentary"},
//     {"parameter": "Material", "note": 37, "soft": false}]}
//
// "cc" (0..127) or "cc14" (the MSB's number, 0..31) or "note" (0..127); "channel" 1..16, any
// when left out; "min" and "max" in the parameter's own values; "action" one of "event",
// "toggle", "momentary", "next"; "soft" (soft takeover, on unless false). Pure apart from the
// file wrappers.
#pragma once

#include "live/midi_mapping.h"

#include <string>
#include <vector>

namespace live {

struct MappingLoad {
    std::vector<MidiBinding> bindings;
    std::vector<std::string> rejected;  // "entry N: why", skipped
};

std::string MappingText(const std::vector<MidiBinding>& bindings);
// False with a message when the text is not a mapping at all; bad entries go to `rejected`.
bool ParseMapping(const std::string& text, MappingLoad* load, std::string* error);

// A missing file is an empty mapping (the first learn creates it).
bool LoadMappingFile(const std::string& path, MappingLoad* load, std::string* error);
// Through a temporary file renamed into place: a crash mid-write keeps the old mapping.
bool SaveMappingFile(const std::string& path, const std::vector<MidiBinding>& bindings,
                     std::string* error);

}  // namespace live
