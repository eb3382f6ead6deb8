/*
 * Turns the live host's command line into LiveOptions or into one error message. A single pass
 * over the words sorts them three ways: control options go to their own parser, the window's
 * options are handled here, and the rest is collected as written. After the pass, the collected
 * words go to the render tool's parser, so both tools read shared options alike. Checks that need
 * both results, such as --codec with --record, come last. The small parsers at the top bound the
 * length of a number before converting it, and the usage text at the end is kept by hand.
 */
#include "live/live_options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace live {
namespace {

bool IsWholeNumber(const std::string& text) {
    // Three digits at most, so "999" passes and "1000" does not. The callers hand the text
    // straight to std::stoi, which throws on empty text and on numbers too large for an int;
    // neither gets past here.
    if (text.empty() || text.size() > 3) {
        return false;
    }
    for (char c : text) {
        // The cast matters: std::isdigit is undefined for a negative char, which a byte of a UTF-8
        // file name can be.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// "1280x720": sides from 64 to 16384.
bool ParseWindowSize(const std::string& text, int* width, int* height) {
    const std::size_t x = text.find_first_of("xX");
    // Each side needs one to five digits, which keeps std::stoi below in range. For "1280x720" x
    // is 4 and the text 8 long, leaving 8 - 4 - 1 = 3 characters for the height.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || x > 5 ||
        text.size() - x - 1 > 5) {
        return false;
    }
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    // Checking both sides as one string also refuses signs, spaces and a second 'x', which would
    // have landed in h.
    for (char c : w + h) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    *width = std::stoi(w);
    *height = std::stoi(h);
    // The range is checked after both outputs are written, so on false they may already hold the
    // refused size and must not be used.
    return *width >= 64 && *height >= 64 && *width <= 16384 && *height <= 16384;
}

// "1920x1080+1280+0": a window's size and position on the screen.
bool ParseGeometry(const std::string& text, int* width, int* height, int* x, int* y) {
    const std::size_t plus = text.find('+');
    // The part before the first '+' is a plain window size, so the same limits of 64 to 16384
    // hold. In "1920x1080+1280+0" that '+' is at 9 and the next at 14, which gives "1280" and "0"
    // as the position.
    if (plus == std::string::npos || !ParseWindowSize(text.substr(0, plus), width, height)) {
        return false;
    }
    const std::size_t second = text.find('+', plus + 1);
    if (second == std::string::npos) {
        return false;
    }
    const std::string xs = text.substr(plus + 1, second - plus - 1);
    const std::string ys = text.substr(second + 1);
    for (const std::string& part : {xs, ys}) {
        // Digits only, so a negative position is refused, as is a third '+', which would end up in
        // ys. Five digits at most keep std::stoi in range.
        if (part.empty() || part.size() > 5 ||
            !std::all_of(part.begin(), part.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            return false;
        }
    }
    *x = std::stoi(xs);
    *y = std::stoi(ys);
    return true;
}

// "30", "29.97": a frame rate from 1 to 240.
bool ParseRate(const std::string& text, double* rate) {
    if (text.empty() || text.size() > 12) {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "30fps" leaves end short of the text's
    // end and is refused. The range test is negated because NaN fails every comparison: written as
    // value < 1.0 || value > 240.0 it would let "nan" through.
    if (end != text.c_str() + text.size() || !(value >= 1.0 && value <= 240.0)) {
        return false;
    }
    *rate = value;
    return true;
}

}  // namespace

// Words are read left to right, and the first problem ends the parse with its message. ok becomes
// true in just two places, after --help or --version and at the very end, once every check has
// passed.
LiveParseResult ParseLiveArguments(const std::vector<std::string>& args) {
    LiveParseResult result;
    LiveOptions& o = result.options;
    // Sets the shared result and returns a copy of it, so callers can write "return fail(...)".
    // Options read before the error stay filled in; ok tells whether they count.
    auto fail = [&result](const std::string& message) {
        result.ok = false;
        result.error = message;
        return result;
    };
    // The window's own options taking a value; the shared ones go to the render tool's parser.
    static const std::set<std::string> ownWithValue = {
        "--record", "--preset", "--script", "--screenshot", "--window", "--shots",
        "--window-shot", "--record-fps", "--presets", "--output-shot"};
    // These are stopped here instead of reaching the shared parser. --out above all: the code
    // after the loop adds one of its own.
    static const std::set<std::string> refused = {"--out", "-o", "--every", "--demo-set",
                                                  "--list"};
    std::vector<std::string> shared;
    // Holds the control and window options met so far, without their "=value", so "--record a.mov
    // --record=b.mov" is caught. Shared options are not entered here.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool hasValue = false;
        const std::size_t equals = option.find('=');
        // Only words starting with "--" are split, and at the first '=': "--record=a=b.mov" gives
        // the value "a=b.mov", while a separate "gain=0.5" after --set stays whole.
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        if (refused.count(option)) {
            return fail(option + " belongs to tidewash-render; the live host shows its output "
                                 "(--record FILE writes a clip)");
        }
        // ---- The control inputs' options (control_options.h).
        bool controlValue = false;
        if (IsControlOption(option, &controlValue)) {
            if (!seen.insert(option).second) {
                return fail(option + " is given twice");
            }
            // The next word is taken as the value whatever it looks like, and ++i keeps the loop
            // from reading it again as an option.
            if (controlValue && !hasValue) {
                if (i + 1 >= args.size()) {
                    return fail(option + " needs a value");
                }
                value = args[++i];
            }
            // Two faults in one test: a value that is needed but empty, as in "--name=", and a
            // value given to a switch that takes none.
            if ((controlValue && value.empty()) || (!controlValue && hasValue)) {
                return fail(controlValue ? option + " needs a value" : option + " takes no value");
            }
            std::string why;
            if (!ApplyControlOption(option, value, &o.control, &why)) {
                return fail(why);
            }
            continue;
        }
        // ----
        const bool own = ownWithValue.count(option) || option == "--camera" ||
                         option == "--fullscreen" || option == "--version" ||
                         option == "--output-window" || option == "--overwrite" ||
                         option == "--help" || option == "-h";
        // The word goes on as it was typed, not in its split form. A shared option's value is a
        // word of its own and comes through here on the next round, so the order is kept.
        if (!own) {
            shared.push_back(args[i]);
            continue;
        }
        if (!seen.insert(option).second) {
            return fail(option + " is given twice");
        }
        if (ownWithValue.count(option)) {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    return fail(option + " needs a value");
                }
                value = args[++i];
            }
            // Catches both "--record=" and an empty word after --record. The empty string means
            // "not given" in the checks after the loop, so it must not get in as a value.
            if (value.empty()) {
                return fail(option + " needs a value");
            }
        }
        if (option == "--help" || option == "-h") {
            o.help = true;
        } else if (option == "--version") {
            o.version = true;
        } else if (option == "--camera") {
            o.camera = true;
            // The device is optional: taken when the next word is not an option.
            if (hasValue) {
                o.cameraDevice = value;
            } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                o.cameraDevice = args[++i];
            }
            // Empty after "--camera=", for example. With no device given at all, the one already
            // in the options stays.
            if (o.cameraDevice.empty()) {
                return fail("--camera needs a device path, e.g. /dev/video0");
            }
        } else if (option == "--fullscreen") {
            o.fullscreen = true;
            // A following word is taken only when it looks like a monitor number, so in
            // "--fullscreen --record a.mov" the --record is left for the next round. The "=" form
            // takes any text, which the check inside then judges.
            if (hasValue || (i + 1 < args.size() && IsWholeNumber(args[i + 1]))) {
                const std::string n = hasValue ? value : args[++i];
                if (!IsWholeNumber(n)) {
                    return fail("--fullscreen takes a monitor number (0 the primary), not '" +
                                n + "'");
                }
                o.monitor = std::stoi(n);
            }
        } else if (option == "--output-window") {
            o.outputWindow = true;
            // A monitor number or a geometry, optional like --fullscreen's.
            const bool next = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0 &&
                              (IsWholeNumber(args[i + 1]) ||
                               args[i + 1].find('+') != std::string::npos);
            // A following word such as "1920x1080+1280+0" is recognised by its '+', and a
            // malformed one gets this option's own message. With neither form given, monitor and
            // geometry keep their earlier values.
            if (hasValue || next) {
                const std::string n = hasValue ? value : args[++i];
                if (IsWholeNumber(n)) {
                    o.outputMonitor = std::stoi(n);
                } else if (ParseGeometry(n, &o.outputWidth, &o.outputHeight, &o.outputX,
                                         &o.outputY)) {
                    // Set only when a geometry was read, which tells it apart from a monitor
                    // number.
                    o.outputGeometry = true;
                } else {
                    return fail("--output-window takes a monitor number (0 the primary) or "
                                "WIDTHxHEIGHT+X+Y, not '" + n + "'");
                }
            }
        } else if (option == "--overwrite") {
            o.overwrite = true;
        } else if (option == "--record-fps") {
            if (!ParseRate(value, &o.recordFps)) {
                return fail("--record-fps takes frames a second from 1 to 240, not '" + value +
                            "'");
            }
        } else if (option == "--presets") {
            o.presetsDir = value;
        } else if (option == "--window") {
            if (!ParseWindowSize(value, &o.windowWidth, &o.windowHeight)) {
                return fail("--window takes WIDTHxHEIGHT with sides 64 to 16384, not '" +
                            value + "'");
            }
        } else if (option == "--record") {
            o.recordPath = value;
        } else if (option == "--preset") {
            o.presetPath = value;
        } else if (option == "--script") {
            o.scriptPath = value;
        } else if (option == "--screenshot") {
            o.screenshotPath = value;
        } else if (option == "--window-shot") {
            o.windowShotPath = value;
        } else if (option == "--output-shot") {
            o.outputShotPath = value;
        } else if (option == "--shots") {
            o.shotsDir = value;
        }
    }
    // Help and version come before the shared parser and the checks on combinations, so a mistake
    // in a shared option does not hide them. A mistake found inside the loop still does.
    if (o.help || o.version) {
        result.ok = true;
        return result;
    }
    // The render tool's parser checks the shared options; it wants an output, which for the
    // live host is the recording (so it checks --codec against it too) or a stand-in.
    shared.push_back("--out");
    shared.push_back(o.recordPath.empty() ? "live-output" : o.recordPath);
    const render::ParseResult parsed = render::ParseArguments(shared);
    if (!parsed.ok) {
        return fail(parsed.error);
    }
    o.input = parsed.options;
    // The output given to the parser was there for its checks alone; recordPath is what names the
    // recording here.
    o.input.outputDir.clear();
    // The test goes by the kind of input the parser settled on, so --camera together with a demo
    // clip is let through and the camera is used.
    if (o.camera && o.input.inputKind != render::InputKind::kDemoClip) {
        return fail("--camera and --input both name the input; give one");
    }
    // A frame count of 0 stands for a run without a set end, which has no last frame to write the
    // windows after.
    if ((!o.windowShotPath.empty() || !o.outputShotPath.empty()) && o.input.frames == 0) {
        return fail("--window-shot and --output-shot write the windows after the last frame "
                    "of a run: give --frames N with them");
    }
    if (!o.outputShotPath.empty() && !o.outputWindow) {
        return fail("--output-shot goes with --output-window");
    }
    // The codec is read by the shared parser, so this can be tested only now that its options are
    // copied.
    if (!o.input.codec.empty() && o.recordPath.empty()) {
        return fail("--codec goes with --record");
    }
    if (o.overwrite && o.recordPath.empty()) {
        return fail("--overwrite goes with --record");
    }
    if (o.outputWindow && o.fullscreen) {
        return fail("--output-window and --fullscreen both place the output; give one");
    }
    result.ok = true;
    return result;
}

// The defaults, limits and exit codes in this text are typed in, not taken from the code, so a
// change to an option has to be made here too.
std::string LiveUsageText() {
    // The compiler joins neighbouring literals before any + applies, so this is one long literal,
    // the control options' text and a second literal. Making the middle part a std::string is what
    // lets + join them.
    return "usage: tidewash-live [options]\n"
           "\n"
           "Runs an FFGL 2 effect plugin live in a window: its output over a checkerboard, a\n"
           "parameter panel, a status line.\n"
           "\n"
           "Input (the render tool's options):\n"
           "  --plugin PATH     the effect library (default: OrviTidewash.so from the folders\n"
           "                    of FFGL_PLUGIN_PATH, this tool's folder, /usr/lib/ffgl)\n"
           "  --input PATH      a PNG, a folder or pattern of PNGs, or a clip (decoded on its\n"
           "                    own thread, looped, played at its own rate)\n"
           "  --demo NAME       the built-in clip, 'figure' (the default) or 'backdrop'\n"
           "  --camera [DEV]    a V4L2 camera (default /dev/video0)\n"
           "  --set NAME=VALUE  a parameter by name or display name; repeatable\n"
           "  --size WxH        output size (default: the input's; demo clip 480x270)\n"
           "  --fps F           host time steps 1/F per frame (default: the wall clock)\n"
           "  --bpm B           tempo for the bar phase (120)\n"
           "  --frames N        stop after N frames\n"
           "Window:\n"
           "  --window WxH      window size (1280x720)\n"
           "  --fullscreen [N]  the output alone, full screen on monitor N (0 the primary)\n"
           "  --output-window [N | WxH+X+Y]\n"
           "                    the output alone in a borderless window filling monitor N\n"
           "                    (0 the primary) or at that geometry, for a projector; this\n"
           "                    window keeps the panel and a preview\n"
           "  --record FILE     record the output from the start: NAME.mov (HAP unless\n"
           "                    --codec says), NAME.mp4, NAME.png; never the input's file, never\n"
           "                    an existing file unless --overwrite; closing the window or C\n"
           "                    finishes the clip\n"
           "  --codec NAME      with --record: hap, hap_alpha, prores4444, h264, apng\n"
           "  --record-fps F    the recordings' frame rate (30): pictures are repeated or left\n"
           "                    out so that a take lasts as long as the time it covers\n"
           "  --overwrite       --record may replace an existing file\n"
           "  --preset FILE     load a preset (JSON) before the first frame\n"
           "  --presets DIR     the keys 1-9 load the presets (*.json) of DIR in name order\n"
           "  --script FILE     timed events, one a line: FRAME set NAME=VALUE | key K |\n"
           "                    preset FILE | save FILE | input FILE | reload | close;\n"
           "                    # starts a comment\n"
           "  --screenshot FILE the output of the run's last frame as a PNG\n"
           "  --window-shot FILE with --frames: the whole window after the last frame\n"
           "  --output-shot FILE with --frames and --output-window: the output window after\n"
           "                    the last frame\n"
           "  --shots DIR       where the S key writes its PNG files and the C key its takes\n"
           "                    without --record (.)\n"
           + std::string(ControlUsageText()) +
           "Other:\n"
           "  --version         the version\n"
           "  --help, -h        this text\n"
           "\n"
           "Keys: space pause, R new instance, S screenshot, C start or stop a recording,\n"
           "1-9 the presets of --presets, F full screen, Tab panel, T tap tempo, L MIDI learn\n"
           "(the control touched last), Esc quit. A file dropped on the window becomes the input.\n"
           "\n"
           "Exit codes: 0 done, 1 a frame failed, 2 bad command line, 3 unknown parameter or\n"
           "bad value, 4 bad input, 5 plugin failed to load or instantiate, 6 recording or\n"
           "screenshot not writable, 7 input has no video stream, 8 codec unavailable,\n"
           "9 no camera or a busy one, 10 no display with an OpenGL 4.1 core context,\n"
           "11 bad preset or one for another plugin, 12 bad script, 13 bad MIDI mapping or\n"
           "an OSC port that cannot be opened.\n";
}

}  // namespace live
