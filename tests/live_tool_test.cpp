// tidewash-live's pure parts: the command line, scripts, presets, the file watch and the
// output's fit in the window. The window itself is tested end to end in live_window_test.
#include "live/file_watch.h"
#include "live/input_events.h"
#include "live/live_options.h"
#include "live/output_view.h"
#include "live/parameter_panel.h"
#include "live/preset.h"
#include "live/preset_folder.h"
#include "live/recording.h"
#include "live/script.h"
#include "support/temp_dir.h"

#include <GLFW/glfw3.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <ctime>

namespace {

using live::LiveParseResult;
using live::ParseLiveArguments;

// ---- Command line -----------------------------------------------------------------------------

TEST(LiveOptions, SharedInputOptionsGoThroughTheRenderToolsParser) {
    // A bare number after --fullscreen is read as the monitor, so this command line checks both
    // fullscreen and monitor 1. The other options take a required value.
    const LiveParseResult r = ParseLiveArguments(
        {"--input", "clip.mp4", "--set", "Amount=0.8", "--size", "320x180", "--fps", "25",
         "--frames", "9", "--screenshot", "last.png", "--record", "out.mov", "--codec",
         "hap_alpha", "--fullscreen", "1", "--preset", "p.json"});
    ASSERT_TRUE(r.ok) << r.error;
    const live::LiveOptions& o = r.options;
    // A .mp4 path still parses as kPngFiles: the parser sets the kind without telling a clip from
    // a picture.
    EXPECT_EQ(o.input.inputKind, render::InputKind::kPngFiles);  // planning tells clips apart
    EXPECT_EQ(o.input.inputPath, "clip.mp4");
    ASSERT_EQ(o.input.settings.size(), 1u);
    EXPECT_EQ(o.input.settings[0], "Amount=0.8");
    EXPECT_EQ(o.input.width, 320);
    EXPECT_EQ(o.input.height, 180);
    // fpsGiven is kept apart from fps, so a rate that was asked for can be told from a default of
    // the same value.
    EXPECT_TRUE(o.input.fpsGiven);
    EXPECT_DOUBLE_EQ(o.input.fps, 25.0);
    EXPECT_EQ(o.input.frames, 9);
    EXPECT_EQ(o.input.codec, "hap_alpha");
    EXPECT_TRUE(o.input.outputDir.empty());
    EXPECT_EQ(o.recordPath, "out.mov");
    EXPECT_EQ(o.screenshotPath, "last.png");
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.monitor, 1);
    EXPECT_EQ(o.presetPath, "p.json");
    EXPECT_FALSE(o.camera);
}

// A value after --camera or --fullscreen is optional, so the parser must look at the next argument
// before taking it. In "--camera --fullscreen" the next argument is an option, so the camera keeps
// /dev/video0 and fullscreen is still switched on.
TEST(LiveOptions, OptionalValuesOfCameraAndFullscreen) {
    struct Case {
        std::vector<std::string> args;
        bool camera;
        std::string device;
        bool fullscreen;
        int monitor;
    };
    const Case cases[] = {
        {{"--camera"}, true, "/dev/video0", false, 0},
        {{"--camera", "/dev/video2"}, true, "/dev/video2", false, 0},
        {{"--camera", "--fullscreen"}, true, "/dev/video0", true, 0},
        {{"--fullscreen", "--camera", "/dev/video1"}, true, "/dev/video1", true, 0},
        {{"--fullscreen", "2"}, false, "/dev/video0", true, 2},
        {{"--fullscreen=1"}, false, "/dev/video0", true, 1},
    };
    for (const Case& c : cases) {
        const LiveParseResult r = ParseLiveArguments(c.args);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.camera, c.camera);
        // The device is compared even in the rows without --camera: the default path is set
        // whether or not the camera is asked for, so only the camera flag says that it is in use.
        EXPECT_EQ(r.options.cameraDevice, c.device);
        EXPECT_EQ(r.options.fullscreen, c.fullscreen);
        EXPECT_EQ(r.options.monitor, c.monitor);
    }
}

// One option takes two forms of value. A plain number picks a monitor, while WIDTHxHEIGHT+X+Y
// gives a place and size and leaves the monitor at 0. With neither, the window is still on, on
// monitor 0 and without a geometry.
TEST(LiveOptions, OutputWindowTakesAMonitorOrAGeometry) {
    struct Case {
        std::vector<std::string> args;
        int monitor;
        bool geometry;
        int x, y, w, h;
    };
    // The columns hold x, y, w, h, but the argument gives the size first: "640x360+700+20" is x
    // 700, y 20, width 640, height 360. In the last row --record follows directly and must not be
    // taken as the value.
    const Case cases[] = {
        {{"--output-window"}, 0, false, 0, 0, 0, 0},
        {{"--output-window", "1"}, 1, false, 0, 0, 0, 0},
        {{"--output-window", "640x360+700+20"}, 0, true, 700, 20, 640, 360},
        {{"--output-window=320x180+0+0", "--record-fps", "29.97"}, 0, true, 0, 0, 320, 180},
        {{"--output-window", "--record", "t.mov"}, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const LiveParseResult r = ParseLiveArguments(c.args);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.options.outputWindow);
        EXPECT_EQ(r.options.outputMonitor, c.monitor);
        EXPECT_EQ(r.options.outputGeometry, c.geometry);
        // The four numbers mean something only when outputGeometry is set, so the rows without one
        // leave them unchecked.
        if (c.geometry) {
            EXPECT_EQ(r.options.outputX, c.x);
            EXPECT_EQ(r.options.outputY, c.y);
            EXPECT_EQ(r.options.outputWidth, c.w);
            EXPECT_EQ(r.options.outputHeight, c.h);
        }
    }
    EXPECT_DOUBLE_EQ(ParseLiveArguments({"--record-fps", "29.97"}).options.recordFps, 29.97);
    // With no arguments at all the recording rate is 30.
    EXPECT_DOUBLE_EQ(ParseLiveArguments({}).options.recordFps, 30.0);
}

// Each row pairs a command line with a fragment that its error must contain. Matching a fragment
// leaves the rest of the message free to change, while still proving that the refusal came from
// the intended rule and not from another one.
TEST(LiveOptions, RefusedCommandLinesNameTheProblem) {
    // Some rows are refused for a value that has the right form: "12x5+0+0" is a full geometry and
    // 500 is a plain number, yet both are turned down. "--fullscreen x2" fails differently: x2 is
    // no monitor number, so the option leaves it alone and it is then reported as a stray
    // argument.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--out", "x"}, "belongs to tidewash-render"},
        {{"--every", "2"}, "belongs to tidewash-render"},
        {{"--colour", "red"}, "unknown option '--colour'"},
        {{"--camera", "--input", "a.png"}, "--camera and --input"},
        {{"--window-shot", "a.png"}, "give --frames N"},
        {{"--output-window", "--frames", "2", "--output-shot", "o.png", "--fullscreen"},
         "give one"},
        {{"--frames", "2", "--output-shot", "o.png"}, "--output-shot goes with --output-window"},
        {{"--output-window", "640x360+10"}, "--output-window takes"},
        {{"--output-window=12x5+0+0"}, "--output-window takes"},
        {{"--record-fps", "0"}, "--record-fps takes"},
        {{"--record-fps", "30x"}, "--record-fps takes"},
        {{"--record-fps", "500"}, "--record-fps takes"},
        {{"--overwrite"}, "--overwrite goes with --record"},
        {{"--codec", "hap"}, "--codec goes with --record"},
        {{"--record"}, "--record needs a value"},
        {{"--window", "10x10"}, "--window takes"},
        {{"--fullscreen", "x2"}, "unexpected argument 'x2'"},
        {{"--size", "0x5"}, "--size takes"},
        {{"--preset", "a", "--preset", "b"}, "given twice"},
    };
    for (const auto& c : cases) {
        const LiveParseResult r = ParseLiveArguments(c.first);
        EXPECT_FALSE(r.ok) << c.second;
        EXPECT_NE(r.error.find(c.second), std::string::npos) << r.error;
    }
}

// ---- Scripts ----------------------------------------------------------------------------------

TEST(LiveScript, EventsInFrameOrderWithSameFrameOrderKept) {
    // ParseScript returns the events sorted by frame, not in the order written, and the sort must
    // be stable. Both frame 2 events keep their written order, set before preset, so a script can
    // rely on the order of its steps within one frame.
    std::vector<live::ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(live::ParseScript("# a comment\n"
                                  "5 key r\n"
                                  "  2 set Amount = 0.9 \n"
                                  "\n"
                                  "2 preset looks/a.json\n"
                                  "7 save out.json\n"
                                  "3 reload\n"
                                  "9 close\r\n"
                                  "4 key Space\n",
                                  &events, &error))
        << error;
    // Nine lines give seven events: the comment and the empty line add none.
    ASSERT_EQ(events.size(), 7u);
    const std::vector<int> frames = {2, 2, 3, 4, 5, 7, 9};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, frames[i]);
    }
    EXPECT_EQ(events[0].action, live::ScriptAction::kSet);
    // Blanks around the argument are trimmed but those inside it stay, so the text after the
    // action arrives as "Amount = 0.9" with its inner spacing.
    EXPECT_EQ(events[0].argument, "Amount = 0.9");
    EXPECT_EQ(events[1].action, live::ScriptAction::kPreset);
    EXPECT_EQ(events[1].argument, "looks/a.json");
    EXPECT_EQ(events[2].action, live::ScriptAction::kReload);
    EXPECT_EQ(events[3].action, live::ScriptAction::kKey);
    EXPECT_EQ(events[4].argument, "r");
    EXPECT_EQ(events[5].action, live::ScriptAction::kSave);
    // The close line ends in \r\n. The carriage return has to be dropped, or it would count as an
    // argument or as part of the action's name.
    EXPECT_EQ(events[6].action, live::ScriptAction::kClose);
    // The event remembers where it stood in the script, counted from 1 with comments included. "5
    // key r" is the second line, though sorting moved it to the fifth place.
    EXPECT_EQ(events[4].line, 2);
}

TEST(LiveScript, CommentsEndALineAfterABlank) {
    std::vector<live::ScriptEvent> events;
    std::string error;
    // A '#' starts a comment only at the start of a line or after a blank, and a tab counts as a
    // blank. In "looks/#2.json" the sign follows a slash and so belongs to the name. The blanks
    // before a comment are cut with it, which leaves exactly "Amount=0.9".
    ASSERT_TRUE(live::ParseScript("3 set Amount=0.9   # as the panel\n"
                                  "4 key C\t# start a take\n"
                                  "5 preset looks/#2.json # a '#' inside a name stays\n"
                                  "6 input clip.mp4\n"
                                  "   # indented comment\n",
                                  &events, &error))
        << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].argument, "Amount=0.9");
    EXPECT_EQ(events[1].argument, "C");
    EXPECT_EQ(events[2].argument, "looks/#2.json");
    EXPECT_EQ(events[3].action, live::ScriptAction::kInput);
    EXPECT_EQ(events[3].argument, "clip.mp4");
}

TEST(LiveScript, TheReadmesScriptExampleParses) {
    // Every fenced block of the README that reads as a script (a line starting with a frame
    // number) must parse as printed.
    std::ifstream in(ORV_README_PATH);
    // Without this stop, an unreadable README would give no lines and the test would fail later
    // with a less useful message.
    ASSERT_TRUE(in) << ORV_README_PATH;
    std::string line, block;
    bool inBlock = false;
    int scripts = 0;
    while (std::getline(in, line)) {
        // This tests the start of the line only, so an opening fence that also names a language
        // counts as a fence. Fences that are indented do not.
        if (line.rfind("```", 0) == 0) {
            if (inBlock) {
                std::istringstream lines(block);
                std::string first;
                // Skips empty and comment lines to reach the first line with content. If the block
                // has none, the last failed read leaves the string empty, which the test below
                // needs in order to pass over the block.
                while (std::getline(lines, first) && (first.empty() || first[0] == '#')) {
                }
                // A digit first and a blank somewhere after it marks the block as a script. The
                // cast is needed because std::isdigit is undefined for a negative char, which a
                // UTF-8 byte can be.
                if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0])) &&
                    first.find(' ') != std::string::npos) {
                    ++scripts;
                    std::vector<live::ScriptEvent> events;
                    std::string error;
                    EXPECT_TRUE(live::ParseScript(block, &events, &error)) << error << "\n"
                                                                           << block;
                }
                // Emptied for the next block; otherwise the following script would be parsed
                // together with this one.
                block.clear();
            }
            // A fence both opens and closes, so the state flips here whatever the block held.
            inBlock = !inBlock;
        } else if (inBlock) {
            block += line + "\n";
        }
    }
    // Guards against an empty success: if no block were recognised as a script, the loop would
    // check nothing and still pass.
    EXPECT_GE(scripts, 1) << "the README shows a script";
}

TEST(LiveScript, BadLinesAreRefusedWithTheirNumber) {
    const std::pair<std::string, std::string> cases[] = {
        {"set Amount=1\n", "line 1"},
        {"1 set Amount\n", "NAME=VALUE"},
        {"1 key Q\n", "unknown key 'Q'"},
        {"1\n", "no action"},
        {"1 jump\n", "unknown action 'jump'"},
        {"1 reload now\n", "takes no argument"},
        {"# ok\n-1 close\n", "line 2"},
        {"1 preset\n", "needs an argument"},
        {"1 key 9#no blank before it, so no comment\n", "unknown key '9#no"},
        {"1 input   # a comment is no file\n", "needs an argument"},
    };
    for (const auto& c : cases) {
        std::vector<live::ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(live::ParseScript(c.first, &events, &error)) << c.first;
        EXPECT_NE(error.find(c.second), std::string::npos) << error;
    }
}

// Names are matched without regard to case, so "R" and "s" both find their letter key and "Esc"
// stands for GLFW_KEY_ESCAPE.
TEST(LiveScript, KeyNamesMapToTheWindowsKeys) {
    const std::pair<std::string, int> keys[] = {
        {"space", GLFW_KEY_SPACE}, {"R", GLFW_KEY_R},     {"s", GLFW_KEY_S},
        {"F", GLFW_KEY_F},         {"tab", GLFW_KEY_TAB}, {"Esc", GLFW_KEY_ESCAPE},
        {"t", GLFW_KEY_T},         {"L", GLFW_KEY_L},
    };
    for (const auto& k : keys) {
        // Reset for each name, so a call that wrote nothing could not pass on the key found before
        // it.
        int key = 0;
        EXPECT_TRUE(live::KeyFromName(k.first, &key)) << k.first;
        EXPECT_EQ(key, k.second) << k.first;
    }
}

// ---- Presets ----------------------------------------------------------------------------------

std::vector<render::ParamDescriptor> Table() {
    std::vector<render::ParamDescriptor> table(4);
    table[0].index = 0;
    table[0].name = "Amount";
    table[0].type = ffgl::kParamStandard;
    table[0].defaultValue = 0.5f;
    table[1].index = 1;
    table[1].name = "Material";
    table[1].type = ffgl::kParamOption;
    table[1].maximum = 2.0f;
    table[1].labels = {{"None", 0.0f}, {"Sparks", 1.0f}, {"Water", 2.0f}};
    table[2].index = 2;
    table[2].name = "Studio_3D";
    table[2].displayName = "Studio 3D";
    table[2].type = ffgl::kParamBoolean;
    table[3].index = 3;
    table[3].name = "Title";
    table[3].type = ffgl::kParamText;
    return table;
}

TEST(LivePreset, SavedValuesLoadBackByNameLabelAndKind) {
    // The values run parallel to Table(). Numbers, options and booleans use the number field and
    // the text parameter uses text, so 1.0 means "Sparks" at index 1 and true at index 2.
    std::vector<live::ParamValue> values(4);
    values[0].number = 0.8125f;
    values[1].number = 1.0f;
    values[2].number = 1.0f;
    values[3].text = "hello \"world\"";
    const std::string text = live::PresetText("Orvi Tidewash", Table(), values);
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["plugin"], "Orvi Tidewash");
    EXPECT_EQ(json["values"]["Material"], "Sparks");  // by label, not by number
    EXPECT_EQ(json["values"]["Studio_3D"], true);
    // As the panel shows it (three decimals), not to the last bit of the float.
    EXPECT_DOUBLE_EQ(json["values"]["Amount"].get<double>(), 0.812);

    live::PresetLoad load;
    std::string error;
    ASSERT_TRUE(live::ParsePreset(text, "Orvi Tidewash", Table(), &load, &error)) << error;
    ASSERT_EQ(load.settings.size(), 4u);
    EXPECT_TRUE(load.unknown.empty());
    EXPECT_TRUE(load.rejected.empty());
    // Settings are matched by index, so this check does not depend on the order in which they were
    // loaded.
    for (const render::ResolvedSetting& s : load.settings) {
        if (s.index == 3) {
            EXPECT_EQ(s.text, values[3].text);
        } else if (s.index == 0) {
            // The loaded number is the rounded one, not the 0.8125 that was saved: a save and a
            // load can change a value slightly. The option and the boolean come back exactly.
            EXPECT_FLOAT_EQ(s.value, 0.812f) << s.description;
        } else {
            EXPECT_FLOAT_EQ(s.value, values[s.index].number) << s.description;
        }
    }
}

TEST(LivePreset, NumbersAreKeptAsTheControlShowsThemWithinTheRange) {
    render::ParamDescriptor p;
    p.minimum = 0.0f;
    p.maximum = 0.9996f;
    p.defaultValue = 0.25f;
    const std::pair<float, double> cases[] = {
        {0.123456f, 0.123},
        {0.5f, 0.5},
        {0.8125f, 0.812},            // a tie: as the slider's text shows it
        {0.9996f, 0.9996f},          // shown as 1.000, kept at the range's end
        {std::nanf(""), 0.25},       // no number: the default
    };
    for (const auto& c : cases) {
        // The comparison is in double precision, so 0.123 must come back as the double nearest to
        // 0.123; a float widened to double would miss it. The range's end is the exception: its
        // expected value is written as a float because the limit is one.
        EXPECT_DOUBLE_EQ(live::ShownNumber(p, c.first), c.second) << c.first;
    }
}

TEST(LivePreset, NamesAreReadAsTheCommandLineReadsThem) {
    // The display name, any case, blanks for underscores: what --set takes.
    live::PresetLoad load;
    std::string error;
    ASSERT_TRUE(live::ParsePreset(
        R"({"plugin": "Orvi Tidewash", "values": {"AMOUNT": 0.25, "Studio 3D": true,
            "studio 3d": false, "material": "water", "Sparkle": 1}})",
        "Orvi Tidewash", Table(), &load, &error))
        << error;
    // Five entries give four settings and one unknown name. The two spellings of Studio_3D count
    // as two settings, not one, because they are different keys in the JSON.
    ASSERT_EQ(load.settings.size(), 4u);
    ASSERT_EQ(load.unknown.size(), 1u);
    EXPECT_EQ(load.unknown[0], "Sparkle");
    // Collects the values per parameter in the order of load.settings, so that a parameter set
    // twice shows both values.
    std::map<unsigned, std::vector<float>> byIndex;
    for (const render::ResolvedSetting& s : load.settings) {
        byIndex[s.index].push_back(s.value);
    }
    EXPECT_EQ(byIndex[0], std::vector<float>{0.25f});
    EXPECT_EQ(byIndex[1], std::vector<float>{2.0f});
    EXPECT_EQ(byIndex[2], (std::vector<float>{1.0f, 0.0f})) << "both spellings, in file order";
}

TEST(LivePreset, UnknownNamesAndBadValuesAreReportedWhileTheRestLoads) {
    live::PresetLoad load;
    std::string error;
    // ParsePreset returns true although three of the four entries cannot be used: one bad entry
    // does not cost the user the rest of the preset. Sparkle goes to unknown because no parameter
    // has that name. "Glitter" is no label of Material and a list is no boolean, so those two go
    // to rejected.
    ASSERT_TRUE(live::ParsePreset(
        R"({"plugin": "Orvi Tidewash", "values": {"Amount": 0.25, "Sparkle": 1,
            "Material": "Glitter", "Studio_3D": [1]}})",
        "Orvi Tidewash", Table(), &load, &error))
        << error;
    ASSERT_EQ(load.settings.size(), 1u);
    EXPECT_EQ(load.settings[0].index, 0u);
    EXPECT_FLOAT_EQ(load.settings[0].value, 0.25f);
    ASSERT_EQ(load.unknown.size(), 1u);
    EXPECT_EQ(load.unknown[0], "Sparkle");
    ASSERT_EQ(load.rejected.size(), 2u);
}

// The count is the sum of unknown and rejected: first 1 + 0, worded as "entry", then 1 + 2 = 3,
// worded as "entries". With none skipped, the hint about the log is left out.
TEST(LivePreset, TheStatusSaysHowManyEntriesWereSkipped) {
    live::PresetLoad load;
    EXPECT_EQ(live::PresetLoadedText("a.json", load), "preset 'a.json' loaded");
    load.unknown = {"Sparkle"};
    EXPECT_EQ(live::PresetLoadedText("a.json", load),
              "preset 'a.json' loaded, 1 entry skipped (see the log)");
    load.rejected = {"Amount: out of range", "Scope: bad label"};
    EXPECT_EQ(live::PresetLoadedText("a.json", load),
              "preset 'a.json' loaded, 3 entries skipped (see the log)");
}

TEST(LivePreset, ThingsThatAreNotThisPluginsPresetAreRefused) {
    // These faults concern the preset as a whole, so ParsePreset returns false instead of listing
    // entries. "[1, 2]" is valid JSON but no object, and the last row is well formed but names
    // another plugin.
    const std::pair<std::string, std::string> cases[] = {
        {"{", "not JSON"},
        {"[1, 2]", "not a preset"},
        {R"({"values": {}})", "no \"plugin\""},
        {R"({"plugin": "Orvi Tidewash"})", "no \"values\""},
        {R"({"plugin": "Other FX", "values": {"Amount": 1}})", "made for the plugin 'Other FX'"},
    };
    for (const auto& c : cases) {
        live::PresetLoad load;
        std::string error;
        EXPECT_FALSE(live::ParsePreset(c.first, "Orvi Tidewash", Table(), &load, &error));
        EXPECT_NE(error.find(c.second), std::string::npos) << error;
    }
}

// ---- File watch -------------------------------------------------------------------------------

TEST(LiveFileWatch, AChangeIsReportedOnceAfterItSettled) {
    orv::test::TempDir dir("live_tool_test");
    const std::string path = dir.Path("plugin.so");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the watch takes its first look.
    std::ofstream(path) << "first";
    live::FileWatch watch(path);
    // What the watch finds when it is made is its starting point, not a change.
    EXPECT_FALSE(watch.Changed());

    // The new text also differs in length, because two writes this close together may carry the
    // same file time.
    std::ofstream(path) << "second, longer";
    const auto stamp = std::filesystem::last_write_time(path);
    // Each call to Changed() is one look and moves the watch's state on, so the order and number
    // of calls matter here. A change is reported on the second look in a row that finds the same
    // new state.
    EXPECT_FALSE(watch.Changed()) << "seen once: it may still be being written";
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed()) << "reported once";

    // Gone (a build replacing it) and back with a new time: reported when it has settled.
    std::filesystem::remove(path);
    // A missing file is not reported as a change, so a caller does not try to load a file that is
    // not there.
    EXPECT_FALSE(watch.Changed());
    std::ofstream(path) << "second, longer";
    // The text is the same as before the removal, so only the time differs. Setting it by hand
    // puts it clearly apart from the old stamp without making the test sleep.
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(5));
    EXPECT_FALSE(watch.Changed());
    EXPECT_TRUE(watch.Changed());

    // Still changing between looks: not yet.
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(6));
    EXPECT_FALSE(watch.Changed());
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(7));
    // The time moved from +6 to +7 seconds since the last look, so the wait starts over. The next
    // look finds +7 again, and only then is the change reported.
    EXPECT_FALSE(watch.Changed());
    EXPECT_TRUE(watch.Changed());
}

// ---- Fit --------------------------------------------------------------------------------------

TEST(LiveOutputView, TheOutputIsFittedWholeAndCentred) {
    struct Case {
        int ow, oh, ax, ay, aw, ah;
        live::ViewRect expected;
    };
    // The scale is the smaller of the two ratios. In the second row 900/480 = 1.875 is below
    // 694/270 = 2.57, so the height is 270 * 1.875 = 506.25, cut to 506. The spare 188 rows are
    // halved and added to the area's own offset: 26 + 94 = 120.
    const Case cases[] = {
        {480, 270, 0, 0, 960, 540, {0, 0, 960, 540}},
        {480, 270, 380, 26, 900, 694, {380, 120, 900, 506}},  // wider area: bars above, below
        {100, 400, 0, 0, 400, 400, {150, 0, 100, 400}},       // tall output: bars left, right
        {1, 1, 0, 0, 0, 10, {0, 0, 0, 0}},                    // no area: nothing drawn
    };
    for (const Case& c : cases) {
        const live::ViewRect r = live::FitRect(c.ow, c.oh, c.ax, c.ay, c.aw, c.ah);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

// ---- Recording's clock and names ---------------------------------------------------------------

TEST(LiveRecording, FramesFollowTheClockNotTheRenders) {
    struct Case {
        double elapsed, fps;
        int due, atStop;
    };
    // The due count includes the slot that has just begun: 0.0499 s at 30 fps is 1.497 slots, so
    // two frames are due. At the stop the length is rounded instead, with at least one frame:
    // 1.497 gives 1, while 0.0501 s, or 1.503 slots, gives 2. An hour at 29.97 is 107892 slots,
    // with one more due.
    const Case cases[] = {
        {0.0, 30.0, 1, 1},          // the first picture fills the first slot
        {1.0 / 30.0, 30.0, 2, 1},   // exactly on a slot's start: that slot too
        {0.0499, 30.0, 2, 1},
        {0.0501, 30.0, 2, 2},       // stopped past half a frame: rounded up
        {10.0, 30.0, 301, 300},     // ten seconds: 300 frames, whatever the renders
        {10.0, 4.0, 41, 40},
        {3600.0, 29.97, 107893, 107892},  // an hour on: no drift from summing steps
        {-1.0, 30.0, 0, 1},         // a clock running backwards writes nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(live::FramesDue(c.elapsed, c.fps), c.due) << c.elapsed << " at " << c.fps;
        EXPECT_EQ(live::FramesAtStop(c.elapsed, c.fps), c.atStop) << c.elapsed << " at " << c.fps;
    }
}

TEST(LiveRecording, EachTakeGetsAFileOfItsOwn) {
    orv::test::TempDir dir("live_tool_test");
    std::tm when{};
    // Months count from 0, so 2 is March. The date is given as local time and isdst is -1, so
    // mktime works out daylight saving itself. The stamp in the names then reads 20260307-210509
    // in whatever time zone the test runs.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 21;
    when.tm_min = 5;
    when.tm_sec = 9;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    const std::string asked = dir.Path("show.mov");
    // Free: the first take takes the asked name; later ones are stamped.
    EXPECT_EQ(live::TakePath(asked, true, false, ".", t), asked);
    EXPECT_EQ(live::TakePath(asked, false, false, ".", t), dir.Path("show-20260307-210509.mov"));
    // Takes the asked name, the stamped name and the one numbered 2, so the next free name is the
    // one numbered 3.
    std::ofstream(asked) << "x";
    std::ofstream(dir.Path("show-20260307-210509.mov")) << "x";
    std::ofstream(dir.Path("show-20260307-210509-2.mov")) << "x";
    EXPECT_EQ(live::TakePath(asked, true, false, ".", t), dir.Path("show-20260307-210509-3.mov"))
        << "an existing file is never the take's";
    EXPECT_EQ(live::TakePath(asked, true, true, ".", t), asked) << "unless asked to";
    EXPECT_EQ(live::TakePath(asked, false, true, ".", t), dir.Path("show-20260307-210509-3.mov"))
        << "--overwrite is for the asked name only";
    // With no asked name, even the first take is stamped and goes into the given folder. That
    // folder is not created here; only the path is compared.
    EXPECT_EQ(live::TakePath("", true, false, dir.Path("shots"), t),
              dir.Path("shots/tidewash-live-20260307-210509.mov"));
}

TEST(LiveRecording, RoomCountsTheFolderAndTheFileSizeLimit) {
    orv::test::TempDir dir("live_tool_test");
    EXPECT_TRUE(live::RoomFor(dir.Root().string(), 0, 1024));
    // Half of the largest 64-bit number, about 9.2 million terabytes.
    EXPECT_FALSE(live::RoomFor(dir.Root().string(), 0, ~0ull / 2)) << "more than any disk";
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered, to 1 MiB. The hard limit stays, which is what lets the
    // process raise the soft one again below.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The second argument is what the file already holds and the third is what is still to come.
    // 512 + 256 = 768 KiB fits under 1024, while 900 + 256 = 1156 does not. In the last call the
    // file is already past the limit, so not even one byte has room.
    const bool under = live::RoomFor(dir.Root().string(), 512 * 1024, 256 * 1024);
    const bool over = live::RoomFor(dir.Root().string(), 900 * 1024, 256 * 1024);
    const bool past = live::RoomFor(dir.Root().string(), 2 << 20, 1);
    // The limit holds for the whole process, so the results are kept in variables and it is put
    // back before they are checked. A failed check could otherwise leave the limit in force for
    // later tests and for the test's own output.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_TRUE(under);
    EXPECT_FALSE(over);
    EXPECT_FALSE(past);
}

// ---- Input between frames -------------------------------------------------------------------------

TEST(LiveInputEvents, ATapIsNeverLostInOneFrame) {
    using Kind = live::InputEvent::Kind;
    // The helpers fill only the fields of their kind; the rest keep their defaults, which the
    // comparison at the end relies on.
    auto key = [](int k, int action) {
        live::InputEvent e;
        e.kind = Kind::kKey;
        e.key = k;
        e.action = action;
        return e;
    };
    auto character = [](unsigned c) {
        live::InputEvent e;
        e.kind = Kind::kChar;
        e.codepoint = c;
        return e;
    };
    // Typing "ab", two Backspace taps and a held Shift, all between two frames.
    const std::vector<live::InputEvent> typed = {
        key(GLFW_KEY_LEFT_SHIFT, GLFW_PRESS), key(GLFW_KEY_A, GLFW_PRESS), character('A'),
        key(GLFW_KEY_A, GLFW_RELEASE),        key(GLFW_KEY_B, GLFW_PRESS), character('B'),
        key(GLFW_KEY_B, GLFW_RELEASE),        key(GLFW_KEY_BACKSPACE, GLFW_PRESS),
        key(GLFW_KEY_BACKSPACE, GLFW_RELEASE), key(GLFW_KEY_BACKSPACE, GLFW_PRESS),
        key(GLFW_KEY_BACKSPACE, GLFW_REPEAT), key(GLFW_KEY_BACKSPACE, GLFW_RELEASE),
        key(GLFW_KEY_LEFT_SHIFT, GLFW_RELEASE)};
    live::InputEventQueue queue;
    for (const auto& e : typed) {
        queue.Push(e);
    }
    std::vector<std::vector<live::InputEvent>> frames;
    // The bound ends the loop if NextFrame ever stopped making progress. Thirteen events can fill
    // at most thirteen frames that are not empty.
    while (!queue.Empty() && frames.size() < 20) {
        frames.push_back(queue.NextFrame());
    }
    // Per frame, a key goes down or up, never both: each tap spans two frames.
    std::size_t handed = 0;
    for (const auto& frame : frames) {
        std::set<int> changed;
        for (const auto& e : frame) {
            // A repeat is not a change of state, so it may share a frame with the press it
            // follows. A second press or release of the same key may not.
            if (e.kind == Kind::kKey && e.action != GLFW_REPEAT) {
                EXPECT_TRUE(changed.insert(e.key).second) << "key " << e.key << " changed twice";
            }
        }
        handed += frame.size();
    }
    EXPECT_EQ(handed, typed.size()) << "every event, in order";
    // A frame ends just before a key would change a second time. The sizes are 3, 3, 2, 1, 2 and
    // 2: Shift, A and its character; A up, B and its character; B up with Backspace down;
    // Backspace up; Backspace down with its repeat; Backspace up with Shift up.
    EXPECT_EQ(frames.size(), 6u) << "a frame per change, no more";
    // The order holds across frames.
    std::vector<live::InputEvent> flat;
    for (const auto& frame : frames) {
        flat.insert(flat.end(), frame.begin(), frame.end());
    }
    for (std::size_t i = 0; i < flat.size(); ++i) {
        EXPECT_EQ(flat[i].key, typed[i].key);
        EXPECT_EQ(flat[i].action, typed[i].action);
        EXPECT_EQ(flat[i].codepoint, typed[i].codepoint);
    }
}

// ---- Preset folder, status line ----------------------------------------------------------------

TEST(LivePresetFolder, PresetsInNameOrderFoundByNameAnyCase) {
    orv::test::TempDir dir("live_tool_test");
    for (const char* name : {"b-wash.json", "a-calm.JSON", "c-storm.json", "notes.txt"}) {
        std::ofstream(dir.Path(name)) << "{}";
    }
    // A folder whose name ends in .json must not be listed as a preset.
    std::filesystem::create_directories(dir.Root() / "d-folder.json");
    std::vector<live::PresetEntry> entries;
    std::string error;
    ASSERT_TRUE(live::ListPresetFolder(dir.Root().string(), &entries, &error)) << error;
    // Three of the five names remain. The extension is matched in any case, so a-calm.JSON counts,
    // and it is dropped from the name that is shown.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a-calm");
    EXPECT_EQ(entries[1].name, "b-wash");
    EXPECT_EQ(entries[2].name, "c-storm");
    ASSERT_NE(live::FindPreset(entries, "B-Wash"), nullptr);
    // The name is found with its extension as well as without it.
    EXPECT_EQ(live::FindPreset(entries, "b-wash.json")->path, dir.Path("b-wash.json"));
    // Only a whole name matches; "storm" is just a part of "c-storm".
    EXPECT_EQ(live::FindPreset(entries, "storm"), nullptr);
    EXPECT_FALSE(live::ListPresetFolder(dir.Path("notes.txt"), &entries, &error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
}

TEST(LiveStatus, TheLineNamesThePresetAndTheTrouble) {
    // Every part is filled in at once to check that none pushes another out of the line. The
    // message writes the name in quotes, so "preset b-wash" can only come from the preset field.
    live::StatusLine status;
    status.fps = 59.94;
    status.preset = "b-wash";
    status.trouble = "the clip is damaged after 59 frames; looping those";
    status.message = "preset 'b-wash.json' loaded, 2 entries skipped (see the log)";
    status.recording = true;
    const std::string text = live::StatusText(status);
    // 59.94 is shown with one decimal. The parts are searched for separately, so their order and
    // the text between them are left open.
    for (const char* part : {"59.9 fps", "REC", "preset b-wash", "damaged after 59 frames",
                             "2 entries skipped"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    }
}

}  // namespace
