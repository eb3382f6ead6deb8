// tidewash-live: an FFGL 2 effect live in a window. See LiveUsageText() and the README's "Live"
// section.
#include "fxhost/plugin_search.h"
#include "live/exit_codes.h"
#include "live/live_app.h"
#include "live/live_options.h"
#include "orv_plugin_places.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#ifndef PROJECT_VERSION
#define PROJECT_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    using namespace live;
    // The plugin's shader clock follows the host time we send (the wall clock, or 1/F a frame
    // with --fps), so a stepped run gives the render tool's pictures. Set before the plugin is
    // loaded; it reads it once.
    setenv("FX_DEMO_CLOCK", "1", 1);
    const LiveParseResult parsed =
        ParseLiveArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) {
        std::fprintf(stderr, "tidewash-live: error: %s\n(tidewash-live --help shows usage)\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    if (parsed.options.help) {
        std::fputs(LiveUsageText().c_str(), stdout);
        return kExitOk;
    }
    if (parsed.options.version) {
        std::printf("tidewash-live %s\n", PROJECT_VERSION);
        return kExitOk;
    }
    // --plugin, FFGL_PLUGIN_PATH, beside this file, the system folder (fxhost/plugin_search.h).
    std::string pluginPath, error;
    if (!fxhost::ResolvePlugin(parsed.options.input.pluginPath, ORV_PLUGIN_FILE_NAME,
                               ORV_SYSTEM_PLUGIN_DIR, &pluginPath, &error)) {
        std::fprintf(stderr, "tidewash-live: error: %s\n", error.c_str());
        return kExitPlugin;
    }
    try {
        return RunLive(parsed.options, pluginPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidewash-live: error: unexpected failure: %s\n", e.what());
        return kExitFailed;
    }
}
