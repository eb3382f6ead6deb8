// Exit codes of tidewash-live. The codes it shares with tidewash-render mean the same there
// (render/exit_codes.h); the rest are the live host's own: a camera, a display, a preset.
#pragma once

#include "render/exit_codes.h"

namespace live {

enum ExitCode : int {
    kExitOk = render::kExitOk,
    kExitFailed = render::kExitRenderFailed,  // the plugin failed a frame, a GL failure
    kExitUsage = render::kExitUsage,          // bad command line
    kExitParameter = render::kExitParameter,  // unknown parameter or bad value (--set)
    kExitInput = render::kExitInput,          // missing or unreadable input picture or clip
    kExitPlugin = render::kExitPlugin,        // the plugin does not load, initialise, instantiate
    kExitOutput = render::kExitOutput,        // the recording or screenshot cannot be written
    kExitNoVideo = render::kExitNoVideo,      // the input file holds no video stream
    kExitCodec = render::kExitCodec,          // --record names a codec this FFmpeg lacks
    kExitCamera = 9,    // no camera at that path, a busy one, or one that gives no pictures
    kExitDisplay = 10,  // no display, or none that gives an OpenGL 4.1 core context
    kExitPreset = 11,   // --preset unreadable, not a preset, or made for another plugin
    kExitScript = 12,   // --script unreadable or with a line it does not understand
    kExitControl = 13,  // --midi-map unreadable or not a mapping, --osc port not to be had
};

}  // namespace live
