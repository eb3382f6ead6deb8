/*
 * Turns one OSC message into at most one ControlEvent, and later an event's name and value into a
 * parameter setting. ParseOscRequest sees only the address and arguments, so it checks their form
 * and never whether a parameter exists. ResolveOscValue does the rest with the table: it looks the
 * name up through FindParameter and applies the range rules of the parameter's type. Neither keeps
 * state between calls, and both report a refusal as text in the result's error field.
 */
#include "live/osc_requests.h"

#include "live/param_names.h"

#include <algorithm>
#include <cmath>

namespace live {
namespace {

const std::string kParam = "/tidewash/param/";

bool IsNumber(const OscArg& a) { return a.type == 'f' || a.type == 'd' || a.type == 'i'; }

OscRequest Refuse(const std::string& why) {
    OscRequest r;
    r.error = why;
    return r;
}

OscRequest Queue(ControlEvent e) {
    OscRequest r;
    r.event = std::move(e);
    return r;
}

// The strict size test means something must stand before the tail: "/get" alone is no match, so an
// empty parameter name is not taken for a query.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Sizes are checked before any text is copied into an answer. The result holds an event, an error,
// or neither; with neither, the server queues nothing and answers nothing.
OscRequest ParseOscRequest(const std::string& address, const std::vector<OscArg>& args) {
    if (address.size() > kMaxOscText) {
        return Refuse("address longer than " + std::to_string(kMaxOscText) + " characters");
    }
    for (const OscArg& a : args) {
        if (a.text.size() > kMaxOscText) {
            return Refuse(address + ": a string longer than " + std::to_string(kMaxOscText) +
                          " characters");
        }
    }
    // Returns the refusal, or nullopt when there is exactly one finite number, so args[0] may be
    // read only after it has passed. Its text arguments only complete the error message.
    auto oneNumber = [&](const char* what) -> std::optional<OscRequest> {
        if (args.size() != 1 || !IsNumber(args[0])) {
            return Refuse(address + " takes " + what);
        }
        if (!std::isfinite(args[0].number)) {
            return Refuse(address + ": the value is not a finite number");
        }
        return std::nullopt;
    };
    ControlEvent e;
    if (address.rfind(kParam, 0) == 0) {
        std::string name = address.substr(kParam.size());
        // The suffix is cut off to leave the name: "mix/get" becomes a query for "mix", and
        // "mix/normalized" sets "mix" with the normalized flag.
        if (EndsWith(name, "/get")) {
            if (!args.empty()) {
                return Refuse(address + " takes no argument");
            }
            e.kind = ControlKind::kGetParam;
            e.name = name.substr(0, name.size() - 4);
        } else {
            e.kind = ControlKind::kSetParam;
            if (EndsWith(name, "/normalized")) {
                e.normalized = true;
                name = name.substr(0, name.size() - 11);
            }
            if (auto refused = oneNumber(e.normalized ? "one number, 0 to 1"
                                                      : "one number in the parameter's range")) {
                return *refused;
            }
            e.value = args[0].number;
            e.name = name;
        }
        // Runs after the suffixes are gone, so a slash still left means an address form that is
        // not known: "mix/normalized/get" leaves "mix/normalized" and is refused.
        if (e.name.empty() || e.name.find('/') != std::string::npos) {
            return Refuse("unknown address " + address);
        }
        return Queue(e);
    }
    if (address == "/tidewash/preset/load") {
        if (args.size() != 1 || args[0].type != 's' || args[0].text.empty()) {
            return Refuse(address + " takes one string, the preset's file");
        }
        e.kind = ControlKind::kPresetLoad;
        e.text = args[0].text;
        return Queue(e);
    }
    if (address == "/tidewash/record") {
        if (auto refused = oneNumber("1 (start) or 0 (stop)")) {
            return *refused;
        }
        // Exact comparison, so 0.5 is refused rather than rounded to a start or a stop.
        if (args[0].number != 0.0 && args[0].number != 1.0) {
            return Refuse(address + " takes 1 (start) or 0 (stop)");
        }
        e.kind = ControlKind::kRecord;
        e.integer = args[0].number != 0.0 ? 1 : 0;
        return Queue(e);
    }
    if (address == "/tidewash/tempo/bpm") {
        if (auto refused = oneNumber("one number, the tempo")) {
            return *refused;
        }
        e.kind = ControlKind::kBpm;
        e.value = args[0].number;
        return Queue(e);
    }
    if (address == "/tidewash/tempo/tap") {
        if (args.size() > 1 || (args.size() == 1 && !IsNumber(args[0]))) {
            return Refuse(address + " takes nothing or one number");
        }
        // A button that sends 1 on press and 0 on release would otherwise count as two taps.
        if (args.size() == 1 && args[0].number == 0.0) {
            return OscRequest();  // a button let go
        }
        e.kind = ControlKind::kTap;
        return Queue(e);
    }
    if (address == "/tidewash/tempo/get") {
        if (!args.empty()) {
            return Refuse(address + " takes no argument");
        }
        e.kind = ControlKind::kTempoGet;
        return Queue(e);
    }
    return Refuse("unknown address " + address);
}

// On success the setting is filled and the error stays empty; on each refusal it is the reverse.
// Errors after the lookup quote the table's own name, not the spelling that was sent.
OscSetting ResolveOscValue(const std::vector<render::ParamDescriptor>& table,
                           const std::string& name, double value, bool normalized) {
    OscSetting out;
    const int found = FindParameter(table, name);
    if (found < 0) {
        out.error = "no parameter '" + name + "'";
        return out;
    }
    const render::ParamDescriptor& p = table[static_cast<std::size_t>(found)];
    if (p.type == ffgl::kParamText || p.type == ffgl::kParamFile) {
        out.error = "'" + p.name + "' takes text, which OSC cannot set here";
        return out;
    }
    if (!std::isfinite(value)) {
        out.error = "'" + p.name + "': the value is not a finite number";
        return out;
    }
    // An option without labels has nothing to match against, so it falls through to the plain
    // cases below.
    const bool option = p.type == ffgl::kParamOption && !p.labels.empty();
    float v = 0.0f;
    if (normalized) {
        if (value < 0.0 || value > 1.0) {
            out.error = "'" + p.name + "': a normalized value is 0 to 1, not " +
                        std::to_string(value);
            return out;
        }
        if (option) {
            // Spreads 0 to 1 over the label positions and takes the nearest: with 5 labels, 0.3
            // gives 0.3 x 4 = 1.2, so position 1, the second label. The result is that label's
            // value, not its position.
            const auto i = static_cast<std::size_t>(std::lround(value * (p.labels.size() - 1)));
            v = p.labels[std::min(i, p.labels.size() - 1)].value;
        } else if (p.type == ffgl::kParamStandard && p.minimum < p.maximum) {
            // Linear over the parameter's range: for -1 to 3, a value of 0.25 gives -1 + 0.25 x 4
            // = 0. Without a proper range (minimum below maximum) the number is passed on as it
            // came.
            v = static_cast<float>(p.minimum + value * (p.maximum - p.minimum));
        } else {
            v = static_cast<float>(value);
        }
    } else if (option) {
        // The value must equal a label's value once narrowed to float; no nearest option is picked
        // here, unlike in the normalized case.
        const auto match = std::find_if(p.labels.begin(), p.labels.end(), [&](const auto& l) {
            return l.value == static_cast<float>(value);
        });
        if (match == p.labels.end()) {
            out.error = "'" + p.name + "' has no option of value " + std::to_string(value);
            return out;
        }
        v = match->value;
    } else if (p.type == ffgl::kParamStandard && p.minimum < p.maximum) {
        if (value < p.minimum || value > p.maximum) {
            out.error = "'" + p.name + "' takes " + std::to_string(p.minimum) + " to " +
                        std::to_string(p.maximum) + ", not " + std::to_string(value);
            return out;
        }
        v = static_cast<float>(value);
    } else if (p.type == ffgl::kParamBoolean || p.type == ffgl::kParamEvent) {
        if (value != 0.0 && value != 1.0) {
            out.error = "'" + p.name + "' takes 0 or 1";
            return out;
        }
        v = static_cast<float>(value);
    } else {
        v = static_cast<float>(value);
    }
    render::ResolvedSetting s;
    // The descriptor's own index goes out, not the position found in the table.
    s.index = p.index;
    s.value = v;
    s.description = p.name;
    out.setting = s;
    return out;
}

// Keeps the letters' case and replaces blanks only. FindParameter compares names with blanks and
// case folded, so "Wave Depth" goes out as /tidewash/param/Wave_Depth and the same address can be
// used to set it.
std::string ParamAddress(const render::ParamDescriptor& p) {
    std::string name = p.displayName.empty() ? p.name : p.displayName;
    std::replace(name.begin(), name.end(), ' ', '_');
    return kParam + name;
}

}  // namespace live
