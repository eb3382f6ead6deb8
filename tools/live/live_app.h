// The live host's session: checks everything it can before a window opens (plugin, script,
// input, preset, values, recording), opens a window with an OpenGL 4.1 core context, then runs
// the host's frame until the window closes, the script or --frames ends it.
#pragma once

#include "live/live_options.h"

#include <string>

namespace live {

// The exit code (exit_codes.h); each failure is one line on standard error.
int RunLive(const LiveOptions& options, const std::string& defaultPluginPath);

}  // namespace live
