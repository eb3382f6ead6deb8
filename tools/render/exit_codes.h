// Exit codes of tidewash-render, one per kind of failure, so a script can tell a typo in its own
// command from a broken input file or a plugin that will not load.
#pragma once

namespace render {

enum ExitCode : int {
    kExitOk = 0,
    kExitRenderFailed = 1,  // no GL context, or the plugin failed a frame
    kExitUsage = 2,         // unknown option, missing or malformed option value
    kExitParameter = 3,     // unknown parameter name, or a value the parameter cannot take
    kExitInput = 4,         // missing or unreadable input, empty sequence, mixed picture sizes
    kExitPlugin = 5,        // the plugin library does not load, initialise or instantiate
    kExitOutput = 6,        // the output folder cannot be created or written
    kExitNoVideo = 7,       // the input file holds no video stream (a sound file, say)
    kExitCodec = 8,         // unknown codec name, one the output file cannot hold, or one this
                            // FFmpeg cannot encode
    kExitInterrupted = 130,  // Ctrl-C: stopped, the unfinished clip removed (shell's 128 + 2)
};

}  // namespace render
