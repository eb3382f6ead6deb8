// The command line of tidewash-soak, parsed without touching GL or the plugin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

struct SoakOptions {
    std::uint64_t seed = 1;
    // Host frames; the default keeps a software renderer busy for several minutes.
    long frames = 20000;
    // Instance cycles (one instance ended and another made), spread evenly over the frames.
    long cycles = 200;
    std::string pluginPath;  // empty: the plugin search's (fxhost/plugin_search.h)
    // A progress line on standard error every this many frames; 0: about ten per run.
    long progressEvery = 0;
    bool help = false;
};

struct ParseResult {
    bool ok = false;
    SoakOptions options;
    std::string error;  // what was wrong, naming the option
};

// `args` excludes the program name. Never exits or prints.
ParseResult ParseArguments(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace soak
