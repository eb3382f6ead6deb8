// tidewash-live's pure parts: the command line, scripts, presets, the file watch and the
// output's fit in the window. The window itself is tested end to end in live_window_test.
#include "live/file_watch.h"
#include "live/live_options.h"
#include "live/output_view.h"
#include "live/preset.h"
#include "live/script.h"
#include "support/temp_dir.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <filesystem>
#include <fstream>

namespace {

using live::LiveParseResult;
using live::ParseLiveArguments;

// ---- Command line -----------------------------------------------------------------------------

TEST(LiveOptions, SharedInputOptionsGoThroughTheRenderToolsParser) {
    const LiveParseResult r = ParseLiveArguments(
        {"--input", "clip.mp4", "--set", "Amount=0.8", "--size", "320x180", "--fps", "25",
         "--frames", "9", "--screenshot", "last.png", "--record", "out.mov", "--codec",
         "hap_alpha", "--fullscreen", "1", "--preset", "p.json"});
    ASSERT_TRUE(r.ok) << r.error;
    const live::LiveOptions& o = r.options;
    EXPECT_EQ(o.input.inputKind, render::InputKind::kPngFiles);  // planning tells clips apart
    EXPECT_EQ(o.input.inputPath, "clip.mp4");
    ASSERT_EQ(o.input.settings.size(), 1u);
    EXPECT_EQ(o.input.settings[0], "Amount=0.8");
    EXPECT_EQ(o.input.width, 320);
    EXPECT_EQ(o.input.height, 180);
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
        EXPECT_EQ(r.options.cameraDevice, c.device);
        EXPECT_EQ(r.options.fullscreen, c.fullscreen);
        EXPECT_EQ(r.options.monitor, c.monitor);
    }
}

TEST(LiveOptions, RefusedCommandLinesNameTheProblem) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--out", "x"}, "belongs to tidewash-render"},
        {{"--every", "2"}, "belongs to tidewash-render"},
        {{"--colour", "red"}, "unknown option '--colour'"},
        {{"--camera", "--input", "a.png"}, "--camera and --input"},
        {{"--screenshot", "a.png"}, "give --frames N"},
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
    ASSERT_EQ(events.size(), 7u);
    const std::vector<int> frames = {2, 2, 3, 4, 5, 7, 9};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, frames[i]);
    }
    EXPECT_EQ(events[0].action, live::ScriptAction::kSet);
    EXPECT_EQ(events[0].argument, "Amount = 0.9");
    EXPECT_EQ(events[1].action, live::ScriptAction::kPreset);
    EXPECT_EQ(events[1].argument, "looks/a.json");
    EXPECT_EQ(events[2].action, live::ScriptAction::kReload);
    EXPECT_EQ(events[3].action, live::ScriptAction::kKey);
    EXPECT_EQ(events[4].argument, "r");
    EXPECT_EQ(events[5].action, live::ScriptAction::kSave);
    EXPECT_EQ(events[6].action, live::ScriptAction::kClose);
    EXPECT_EQ(events[4].line, 2);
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
    };
    for (const auto& c : cases) {
        std::vector<live::ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(live::ParseScript(c.first, &events, &error)) << c.first;
        EXPECT_NE(error.find(c.second), std::string::npos) << error;
    }
}

TEST(LiveScript, KeyNamesMapToTheWindowsKeys) {
    const std::pair<std::string, int> keys[] = {
        {"space", GLFW_KEY_SPACE}, {"R", GLFW_KEY_R},     {"s", GLFW_KEY_S},
        {"F", GLFW_KEY_F},         {"tab", GLFW_KEY_TAB}, {"Esc", GLFW_KEY_ESCAPE},
    };
    for (const auto& k : keys) {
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
    for (const render::ResolvedSetting& s : load.settings) {
        if (s.index == 3) {
            EXPECT_EQ(s.text, values[3].text);
        } else if (s.index == 0) {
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
    ASSERT_EQ(load.settings.size(), 4u);
    ASSERT_EQ(load.unknown.size(), 1u);
    EXPECT_EQ(load.unknown[0], "Sparkle");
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

TEST(LivePreset, ThingsThatAreNotThisPluginsPresetAreRefused) {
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
    std::ofstream(path) << "first";
    live::FileWatch watch(path);
    EXPECT_FALSE(watch.Changed());

    std::ofstream(path) << "second, longer";
    const auto stamp = std::filesystem::last_write_time(path);
    EXPECT_FALSE(watch.Changed()) << "seen once: it may still be being written";
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed()) << "reported once";

    // Gone (a build replacing it) and back with a new time: reported when it has settled.
    std::filesystem::remove(path);
    EXPECT_FALSE(watch.Changed());
    std::ofstream(path) << "second, longer";
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(5));
    EXPECT_FALSE(watch.Changed());
    EXPECT_TRUE(watch.Changed());

    // Still changing between looks: not yet.
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(6));
    EXPECT_FALSE(watch.Changed());
    std::filesystem::last_write_time(path, stamp + std::chrono::seconds(7));
    EXPECT_FALSE(watch.Changed());
    EXPECT_TRUE(watch.Changed());
}

// ---- Fit --------------------------------------------------------------------------------------

TEST(LiveOutputView, TheOutputIsFittedWholeAndCentred) {
    struct Case {
        int ow, oh, ax, ay, aw, ah;
        live::ViewRect expected;
    };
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

}  // namespace
