/*
 * Turns the command line into a SoakOptions or an error text, and holds the usage text.
 * ParseArguments walks the arguments in option and value pairs, passes numbers through ParseCount
 * with a range per option, and stops at the first mistake. The rule that ties two options together
 * is checked after the walk, so their order on the command line does not matter.
 */
#include "soak/soak_options.h"

#include <cerrno>
#include <cstdlib>

namespace soak {
namespace {

// A whole decimal number in [minimum, maximum]; nothing else on the string.
bool ParseCount(const std::string& text, unsigned long long minimum, unsigned long long maximum,
                unsigned long long* out) {
    // strtoull alone would accept leading blanks and a sign. Twenty digits are enough for the
    // largest 64-bit value, 18446744073709551615.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it. Twenty nines pass the length check
    // and are caught this way.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
    ParseResult result;
    SoakOptions& o = result.options;
    // Returns a copy of the result, so a caller can leave with `return fail(...)`. Options read
    // before the mistake stay in it.
    auto fail = [&result](const std::string& message) {
        result.ok = false;
        result.error = message;
        return result;
    };
    // Fits a 32-bit long, so the casts below lose nothing on Windows either.
    constexpr unsigned long long kMaxFrames = 1000000000ull;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            // Parsing goes on after the help option, so a later mistake still makes the result
            // fail.
            o.help = true;
            continue;
        }
        const bool known = option == "--seed" || option == "--frames" || option == "--cycles" ||
                           option == "--plugin" || option == "--progress";
        if (!known) {
            return fail("unknown option '" + option + "'");
        }
        if (i + 1 >= args.size()) {
            return fail(option + " needs a value");
        }
        // Moves past the value, whatever it looks like: in "--plugin --seed" the path is "--seed".
        // An option given twice keeps its last value.
        const std::string& value = args[++i];
        unsigned long long number = 0;
        if (option == "--plugin") {
            if (value.empty()) {
                return fail("--plugin needs a path");
            }
            o.pluginPath = value;
        } else if (option == "--seed") {
            // The full 64-bit range is allowed, 0 included.
            if (!ParseCount(value, 0, ~0ull, &number)) {
                return fail("--seed takes a whole number, not '" + value + "'");
            }
            o.seed = number;
        } else if (option == "--frames") {
            if (!ParseCount(value, 1, kMaxFrames, &number)) {
                return fail("--frames takes a whole number from 1, not '" + value + "'");
            }
            o.frames = static_cast<long>(number);
        } else if (option == "--cycles") {
            if (!ParseCount(value, 0, kMaxFrames, &number)) {
                return fail("--cycles takes a whole number, not '" + value + "'");
            }
            o.cycles = static_cast<long>(number);
        } else {
            if (!ParseCount(value, 0, kMaxFrames, &number)) {
                return fail("--progress takes a whole number, not '" + value + "'");
            }
            o.progressEvery = static_cast<long>(number);
        }
    }
    // The defaults take part too: "--frames 100" alone is refused, because the default of 200
    // cycles exceeds it.
    if (o.cycles > o.frames) {
        return fail("--cycles cannot exceed --frames: a cycle happens between two frames");
    }
    result.ok = true;
    return result;
}

std::string UsageText() {
    return "usage: tidewash-soak [--seed N] [--frames N] [--cycles N] [--plugin PATH] "
           "[--progress N]\n"
           "\n"
           "Drives an FFGL 2 effect plugin like a hostile host for a long time: random and\n"
           "invalid parameter values, resizes, time jumps, beat information, instances made and\n"
           "ended in two GL contexts. After every call it checks the GL state the host handed\n"
           "over, glGetError, and across instance cycles the plugin's live GL objects and the\n"
           "process memory. Exit 0: no violation; 1: a violation (the seed, frame and call are\n"
           "printed to replay it); 2: bad command line; 3: no GL context or the plugin does not\n"
           "load.\n"
           "\n"
           "  --seed N      seed of the random schedule (1)\n"
           "  --frames N    host frames to run (20000)\n"
           "  --cycles N    instance cycles, spread evenly over the frames (200)\n"
           "  --plugin PATH the effect library (default: OrviTidewash.so from the folders of\n"
           "                FFGL_PLUGIN_PATH, this tool's folder, /usr/lib/ffgl)\n"
           "  --progress N  a progress line every N frames (about ten per run)\n";
}

}  // namespace soak
