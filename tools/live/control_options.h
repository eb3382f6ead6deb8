// The command line of the live host's control inputs: MIDI, OSC, tempo sources. Pure.
#pragma once

#include <string>

namespace live {

struct ControlOptions {
    std::string midi = "all";  // --midi NAME|N|all|none: the input ports taken
    std::string midiMap;       // --midi-map FILE: the bindings, loaded and saved
    int oscPort = 0;           // --osc PORT: 0 none
    std::string oscFeedback;   // --osc-feedback HOST:PORT
    bool link = false;         // --link
};

// Whether `option` is one of these; `takesValue` tells whether it needs one.
bool IsControlOption(const std::string& option, bool* takesValue);
// Applies one; false with a message for a bad value.
bool ApplyControlOption(const std::string& option, const std::string& value,
                        ControlOptions* options, std::string* error);

// The lines of the usage text for these options.
const char* ControlUsageText();

}  // namespace live
