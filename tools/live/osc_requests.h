// The OSC address space of the live host, read from a message's address and arguments. Pure:
// the server hands each message here on its own thread, and what a parameter name means is
// decided against the host's table on the render thread (ResolveOscValue).
//
//   /tidewash/param/<name> f             a parameter's value in its own range
//   /tidewash/param/<name>/normalized f  the same in 0..1
//   /tidewash/param/<name>/get           answers /tidewash/param/<name> f to the sender
//   /tidewash/preset/load s              a preset by name, or a preset file
//   /tidewash/record i                   1 starts the recording, 0 stops it
//   /tidewash/tempo/bpm f                the tempo
//   /tidewash/tempo/tap                  a tap (an argument of 0, a button let go, is none)
//   /tidewash/tempo/get                  answers /tidewash/tempo/bpm f and /tidewash/link/peers i
//
// Numbers may come as f, d or i. Anything else answers /tidewash/error s to the sender.
#pragma once

#include "live/control_queue.h"
#include "render/parameter_table.h"

#include <optional>
#include <string>
#include <vector>

namespace live {

struct OscArg {
    char type = 0;  // the OSC type tag
    double number = 0.0;
    std::string text;
};

// The longest address and string taken; longer ones are refused, not cut.
constexpr std::size_t kMaxOscText = 1024;

struct OscRequest {
    std::optional<ControlEvent> event;  // what to queue; empty: nothing
    std::string error;                  // when refused: the answer to the sender
};

OscRequest ParseOscRequest(const std::string& address, const std::vector<OscArg>& args);

// A set-parameter event resolved against the table: the setting, or why it is refused (an
// unknown name, a value out of range or not finite, text for a number).
struct OscSetting {
    std::optional<render::ResolvedSetting> setting;
    std::string error;
};
OscSetting ResolveOscValue(const std::vector<render::ParamDescriptor>& table,
                           const std::string& name, double value, bool normalized);

// The address a parameter's value goes out on: /tidewash/param/<name> with '_' for blanks.
std::string ParamAddress(const render::ParamDescriptor& p);

}  // namespace live
