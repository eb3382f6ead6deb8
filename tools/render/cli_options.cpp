/*
 * Turns the argument list into RenderOptions in two steps: a loop checks each option and its value
 * alone, then the options are checked against each other once all are known. The set of names seen
 * serves both, to refuse repeats and to find combinations that clash. The first error ends the
 * parsing and comes back as a message in the result. The number parsers write their output only
 * when the text passes, so an option that is not given leaves its default in place.
 */
#include "render/cli_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace render {
namespace {

// Whole decimal number, nothing else on the string (no sign games, no trailing text).
bool ParseInt(const std::string& text, long minimum, long maximum, int* out) {
    // Digits only, because strtol by itself would accept leading blanks, a sign and trailing text.
    // At most nine digits fit a 32-bit long and int, so neither the conversion nor the cast below
    // can overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9) {
        return false;
    }
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < minimum || value > maximum) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

bool ParseDouble(const std::string& text, double minimum, double maximum, double* out) {
    if (text.empty()) {
        return false;
    }
    // strtod reports overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // "30fps" stops at the 'f', short of the end, and is refused. The isfinite test is needed for
    // "nan", which strtod accepts and which would slip through both range comparisons, as they are
    // false for it.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) ||
        value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

// "480x270" (an 'X' works too). Sides up to 16384, the largest texture GL 4.1 promises.
bool ParseSize(const std::string& text, int* width, int* height) {
    // Splits at the first x only: "480x270x2" leaves "270x2" for the height, which ParseInt
    // refuses.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        return false;
    }
    return ParseInt(text.substr(0, x), 1, 16384, width) &&
           ParseInt(text.substr(x + 1), 1, 16384, height);
}

// A new option with a value needs its name here as well as a branch in ParseArguments; without it,
// the loop refuses "--name=value" and leaves the value of "--name value" to be read as the next
// argument.
bool TakesValue(const std::string& option) {
    static const std::set<std::string> withValue = {
        "--plugin", "--input", "--demo", "--out", "--set",  "--size",
        "--frames", "--fps",   "--bpm",  "--every", "--demo-set", "--codec",
    };
    return withValue.count(option) != 0;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
    ParseResult result;
    RenderOptions& o = result.options;
    // Returns a copy of the result that still holds the options parsed so far, so read them only
    // when ok is true.
    auto fail = [&result](const std::string& message) {
        result.ok = false;
        result.error = message;
        return result;
    };

    std::set<std::string> seen;
    bool list = false;
    bool help = false;
    bool demoSet = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool hasValue = false;
        if (option == "-h") {
            option = "--help";
        } else if (option == "-o") {
            option = "--out";
        }
        // True unless the text begins with "--". The two short forms are already spelled out, but
        // only as whole arguments: "-o=dir" is refused here.
        if (option.rfind("--", 0) != 0) {
            return fail("unexpected argument '" + args[i] +
                        "' (options start with --; the input is given with --input)");
        }
        // Splits at the first '=', so "--set=Amount=0.5" gives "--set" and "Amount=0.5".
        const std::size_t equals = option.find('=');
        if (equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        if (TakesValue(option)) {
            // hasValue tells "--out=", with an empty value, from a bare "--out", which takes the
            // next argument.
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    return fail(option + " needs a value");
                }
                // Moves i on as well, so the loop does not read the value as an option. The value
                // is taken as it stands, even when it starts with a dash.
                value = args[++i];
            }
        } else if (hasValue) {
            return fail(option + " takes no value");
        }
        // The long name is stored, so "-o a --out b" counts as a repeat. --set may be repeated and
        // never enters `seen`, which is why it has its own check further down.
        if (option != "--set" && !seen.insert(option).second) {
            return fail(option + " is given twice");
        }

        if (option == "--help") {
            // Only noted here: the loop goes on, so a bad option after --help is still an error.
            help = true;
        } else if (option == "--list") {
            list = true;
        } else if (option == "--plugin") {
            if (value.empty()) {
                return fail("--plugin needs a path");
            }
            o.pluginPath = value;
        } else if (option == "--input") {
            if (value.empty()) {
                return fail("--input needs a path");
            }
            o.inputKind = InputKind::kPngFiles;
            o.inputPath = value;
        } else if (option == "--demo") {
            // inputKind needs no change, as its default is already the demo clip.
            if (!ParseDemoClipKind(value, &o.demoClip)) {
                return fail("--demo takes 'figure' or 'backdrop', not '" + value + "'");
            }
        } else if (option == "--out") {
            if (value.empty()) {
                return fail("--out needs a folder");
            }
            o.outputDir = value;
        } else if (option == "--demo-set") {
            if (value.empty()) {
                return fail("--demo-set needs a folder");
            }
            // Shares outputDir with --out; the mode check after the loop refuses the two together,
            // so neither can silently replace the other.
            demoSet = true;
            o.outputDir = value;
        } else if (option == "--set") {
            const std::size_t eq = value.find('=');
            // Checks the shape only: a name must stand before the '=', and the value may be empty.
            if (eq == std::string::npos || eq == 0) {
                return fail("--set takes NAME=VALUE, not '" + value + "'");
            }
            o.settings.push_back(value);
        } else if (option == "--size") {
            if (!ParseSize(value, &o.width, &o.height)) {
                return fail("--size takes WIDTHxHEIGHT with sides 1 to 16384, not '" + value +
                            "'");
            }
        } else if (option == "--frames") {
            if (!ParseInt(value, 1, 1000000, &o.frames)) {
                return fail("--frames takes a whole number from 1 to 1000000, not '" + value +
                            "'");
            }
        } else if (option == "--fps") {
            if (!ParseDouble(value, 0.001, 1000.0, &o.fps)) {
                return fail("--fps takes a number above 0 and up to 1000, not '" + value + "'");
            }
            // The value alone cannot tell: "--fps 30" and no --fps both leave 30.0.
            o.fpsGiven = true;
        } else if (option == "--bpm") {
            // 0 is a host without a tempo: the bar phase then stays at 0.
            if (!ParseDouble(value, 0.0, 1000.0, &o.bpm)) {
                return fail("--bpm takes a number from 0 to 1000, not '" + value + "'");
            }
        } else if (option == "--codec") {
            // Checked against the output's file name once both are known.
            if (value.empty()) {
                return fail("--codec needs a name");
            }
            o.codec = value;
        } else if (option == "--every") {
            if (!ParseInt(value, 1, 1000000, &o.every)) {
                return fail("--every takes a whole number from 1 up, not '" + value + "'");
            }
        } else {
            return fail("unknown option '" + option + "'");
        }
    }

    // Comes before the checks of combinations, so --help wins over options that would clash.
    if (help) {
        o.mode = Mode::kHelp;
        result.ok = true;
        return result;
    }
    if (list && demoSet) {
        return fail("--list and --demo-set cannot be combined");
    }
    if (seen.count("--input") && seen.count("--demo")) {
        return fail("--input and --demo both name the input; give one");
    }
    // The modes that render no frames of the user's choosing accept only --plugin.
    if (list || demoSet) {
        const std::string mode = list ? "--list" : "--demo-set";
        // A std::set runs in sorted order, so the message names the first clash by spelling:
        // "--list --size 8x8 --fps 5" names --fps.
        for (const std::string& option : seen) {
            if (option != "--plugin" && option != mode) {
                return fail(mode + " cannot be combined with " + option);
            }
        }
        if (!o.settings.empty()) {
            return fail(mode + " cannot be combined with --set");
        }
        o.mode = list ? Mode::kList : Mode::kDemoSet;
        result.ok = true;
        return result;
    }
    // The loop has refused an empty --out, so an empty folder here means that none was given.
    if (o.outputDir.empty()) {
        return fail("no output folder: give --out DIR (or --list, or --demo-set DIR)");
    }
    o.mode = Mode::kRender;
    result.ok = true;
    return result;
}

// The defaults and limits are typed into the text, not built from RenderOptions or the kDemo
// constants, so a change to one of those must be repeated here.
std::string UsageText() {
    return "usage: tidewash-render [options] --out DIR\n"
           "       tidewash-render --list [--plugin PATH]\n"
           "       tidewash-render --demo-set DIR [--plugin PATH]\n"
           "\n"
           "Renders frames through an FFGL 2 effect plugin offline (no GPU needed) and writes\n"
           "a numbered PNG sequence plus a contact sheet (input beside output), or a clip.\n"
           "\n"
           "  --plugin PATH     the effect library (default: OrviTidewash.so from the folders\n"
           "                    of FFGL_PLUGIN_PATH, this tool's folder, /usr/lib/ffgl)\n"
           "  --list            print the plugin's parameters and exit\n"
           "  --input PATH      a PNG file, a folder of PNGs, a pattern such as\n"
           "                    'shots/f%04d.png' or 'shots/*.png' (quote it), or a clip\n"
           "                    (.mp4, .mov, an animated .png, anything FFmpeg reads)\n"
           "  --demo NAME       the built-in clip: 'figure' (keyed figure, transparent) or\n"
           "                    'backdrop' (the figure over a dark textured wall); the default\n"
           "  --out DIR, -o     output folder: frame_00000.png ... and sheet.png; or a clip:\n"
           "                    NAME.mp4 (H.264), NAME.mov (see --codec), NAME.png (animated)\n"
           "  --codec NAME      for a .mov: prores4444 (default, alpha kept), hap,\n"
           "                    hap_alpha (alpha kept) or h264\n"
           "  --set NAME=VALUE  a parameter by name or display name; options by label or index\n"
           "                    (--set Material=Sparks, --set \"Motion Mode=1\"); repeatable\n"
           "  --size WxH        output size (default: the input's; demo clip 480x270)\n"
           "  --frames N        frames to render (default: the sequence; demo clip 60);\n"
           "                    a shorter sequence repeats from its start\n"
           "  --fps F           host frames per second: time advances 1/F per frame\n"
           "                    (default: a clip's own timing, else 30)\n"
           "  --bpm B           tempo for the bar phase, 4 beats a bar (120)\n"
           "  --every K         keep every K-th frame (K-1, 2K-1, ... counted from 0) in the\n"
           "                    output and the sheet (1: all)\n"
           "  --demo-set DIR    render the built-in demo set into DIR\n"
           "  --help, -h        this text\n"
           "\n"
           "Exit codes: 0 done, 1 render failed, 2 bad command line, 3 unknown parameter or bad\n"
           "value, 4 bad input, 5 plugin failed to load or instantiate, 6 output not writable,\n"
           "7 input has no video stream, 8 unknown or unavailable codec, 130 interrupted.\n";
}

}  // namespace render
