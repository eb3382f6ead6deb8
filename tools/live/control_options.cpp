/*
 * Recognises the control-input options and stores their values. IsControlOption tells whether an
 * option belongs here and takes a value; ApplyControlOption then checks the value and writes it to
 * ControlOptions. Both port-taking options share Port, whose conversion relies on Digits.
 */
#include "live/control_options.h"

#include <algorithm>
#include <cctype>

namespace live {
namespace {

bool Digits(const std::string& s) {
    // Five characters at most keep std::stoi within int (99999 is the largest); signs, spaces and
    // an empty string fail here, so it cannot throw.
    return !s.empty() && s.size() <= 5 &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool Port(const std::string& s, int* port) {
    if (!Digits(s)) {
        return false;
    }
    *port = std::stoi(s);
    return *port >= 1 && *port <= 65535;
}

}  // namespace

bool IsControlOption(const std::string& option, bool* takesValue) {
    *takesValue = option != "--link";
    return option == "--midi" || option == "--midi-map" || option == "--osc" ||
           option == "--osc-feedback" || option == "--link";
}

bool ApplyControlOption(const std::string& option, const std::string& value,
                        ControlOptions* o, std::string* error) {
    if (option == "--midi") {
        o->midi = value;
    } else if (option == "--midi-map") {
        o->midiMap = value;
    } else if (option == "--osc") {
        if (!Port(value, &o->oscPort)) {
            *error = "--osc takes a UDP port, 1 to 65535, not '" + value + "'";
            return false;
        }
    } else if (option == "--osc-feedback") {
        // The last colon splits, so a host may contain colons: "::1:9000" gives port 9000. ":9000"
        // and "host:" both fail. The port is parsed only as a check; the whole text is stored.
        const std::size_t colon = value.rfind(':');
        int port = 0;
        if (colon == std::string::npos || colon == 0 || !Port(value.substr(colon + 1), &port)) {
            *error = "--osc-feedback takes HOST:PORT, not '" + value + "'";
            return false;
        }
        o->oscFeedback = value;
    } else if (option == "--link") {
        o->link = true;
    }
    // An option not handled above also ends here, with nothing changed.
    return true;
}

const char* ControlUsageText() {
    return "Control:\n"
           "  --midi PORT       MIDI input ports: all (the default), none, a number or a\n"
           "                    name (the ports whose names contain it)\n"
           "  --midi-map FILE   MIDI bindings (JSON), loaded at start, saved on each learn\n"
           "  --osc PORT        an OSC server on this UDP port (/tidewash/...)\n"
           "  --osc-feedback HOST:PORT  every value change sent there as OSC\n"
           "  --link            join an Ableton Link session: its tempo and bar phase\n";
}

}  // namespace live
