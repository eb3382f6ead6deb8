// tidewash-soak: hours of hostile host behaviour in minutes. See UsageText() and the README's
// "Soak host" section.
#include "fxhost/gl_context.h"
#include "fxhost/plugin_search.h"
#include "orv_plugin_places.h"
#include "orv_version.h"
#include "soak/soak_options.h"
#include "soak/soak_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// UsageText() lists these numbers for the people and scripts that call the tool, so the two must
// change together.
enum ExitCode : int { kExitClean = 0, kExitViolation = 1, kExitUsage = 2, kExitSetup = 3 };

}  // namespace

int main(int argc, char** argv) {
    if (orv_tools::PrintVersionIfAsked(argc, argv, "tidewash-soak")) {
        return kExitClean;
    }
    const soak::ParseResult parsed =
        soak::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) {
        std::fprintf(stderr, "tidewash-soak: error: %s\n\n%s", parsed.error.c_str(),
                     soak::UsageText().c_str());
        return kExitUsage;
    }
    const soak::SoakOptions& options = parsed.options;
    if (options.help) {
        std::printf("%s", soak::UsageText().c_str());
        return kExitClean;
    }
    std::string pluginPath, error;
    if (!fxhost::ResolvePlugin(options.pluginPath, ORV_PLUGIN_FILE_NAME, ORV_SYSTEM_PLUGIN_DIR,
                               &pluginPath, &error)) {
        std::fprintf(stderr, "tidewash-soak: error: %s\n", error.c_str());
        return kExitSetup;
    }
    // The shader clock follows the host's time, absurd values included, and a run replays
    // exactly from its seed.
#if defined(_WIN32)
    _putenv_s("FX_DEMO_CLOCK", "1");
#else
    setenv("FX_DEMO_CLOCK", "1", 1);
#endif

    const soak::SoakResult result = soak::RunSoak(options, pluginPath);
    // The run has ended its instances and contexts; GL goes before exit().
    fxhost::GlContext::Shutdown();
    if (!result.setupOk) {
        std::fprintf(stderr, "tidewash-soak: error: %s\n", result.error.c_str());
        return kExitSetup;
    }
    std::printf("%s", soak::SummaryText(options, result).c_str());
    if (!result.violation.empty()) {
        std::printf("VIOLATION at %s\nreplay: tidewash-soak --seed %llu --frames %ld --cycles %ld\n",
                    result.violation.c_str(), static_cast<unsigned long long>(options.seed),
                    options.frames, options.cycles);
        return kExitViolation;
    }
    return kExitClean;
}
