// tidewash-live end to end: the built executable is run in a real window on an X server of its
// own (tests/live_xvfb.sh starts Xvfb; Mesa's software renderer draws) against the built plugin,
// and judged by its exit code, its messages and the files it writes. Its stepped frames are
// compared with the render tool's, which drives the same plugin headless. Each run compiles
// the plugin's shaders once, so runs are few and frames small.
//
// Sections: stepped frames equal the render tool's; scripted panel and
// keys; recording; the plugin's file changing, Ctrl-C; errors.
#include "fxhost/png_io.h"
#include "support/clip_files.h"
#include "support/live_runs.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fxhost::ImageRGBA8;
using namespace orv::test::live_runs;

// The walking figure, person scope and a strong inertia: the output depends on every earlier
// frame, so a fresh instance shows.
const std::vector<std::string> kLook = {"--size", "128x72",       "--set", "Amount=0.9",
                                        "--set",  "Scope=Person", "--set", "Inertia=2",
                                        "--set",  "Glow=0.8"};


// ---- Stepped frames equal the render tool's ---------------------------------------------------

TEST(LiveWindow, SteppedFrameEqualsTheRenderToolsFrame) {
    TempDir dir;
    // Five frames are numbered 0 to 4, so the screenshot this run leaves is matched with
    // frame_00004, the last file the render tool writes for the same count.
    const ToolRun live = Live(With(kLook, {"--fps", "30", "--frames", "5", "--screenshot",
                                           dir.Path("live.png")}),
                              dir);
    // ASSERT ends the test here, because the comparisons below need the pictures that a successful
    // run leaves on disk.
    ASSERT_EQ(live.exitCode, 0) << Describe(live);
    const ToolRun render = Render(With(kLook, {"--frames", "5", "--out", dir.Path("r")}), dir);
    ASSERT_EQ(render.exitCode, 0) << Describe(render);
    const ImageRGBA8 a = MustRead(dir.Path("live.png"));
    const ImageRGBA8 b = MustRead(dir.Path("r/frame_00004.png"));
    EXPECT_EQ(a.width, 128);
    EXPECT_EQ(a.height, 72);
    // One step of difference per channel is tolerated. The check below asks for more than 1
    // between neighbouring frames, so the two limits cannot both hold for the same picture.
    EXPECT_LE(MaxDifference(a, b), 1);
    // Frame 3 is not frame 4: the comparison can tell frames apart.
    EXPECT_GT(MaxDifference(a, MustRead(dir.Path("r/frame_00003.png"))), 1);
}

// ---- Scripted panel and keys ------------------------------------------------------------------

TEST(LiveWindow, AParameterChangeLandsOnTheNextFrame) {
    TempDir dir;
    // Each script line starts with the frame at which its action runs. Shot 2 is taken while Glow
    // is still the 0.8 of kLook; at frame 3 the set stands before the key, so shot 3 must already
    // show 0.1.
    WriteText(dir.Path("script.txt"), "2 key S\n"
                                      "3 set Glow=0.1\n"
                                      "3 key S\n");
    const ToolRun live = Live(With(kLook, {"--fps", "30", "--frames", "4", "--script",
                                           dir.Path("script.txt")}),
                              dir);
    ASSERT_EQ(live.exitCode, 0) << Describe(live);
    const ToolRun before = Render(With(kLook, {"--frames", "4", "--out", dir.Path("a")}), dir);
    ASSERT_EQ(before.exitCode, 0) << Describe(before);
    // The later --set has to win over the Glow=0.8 inside kLook. This reference has 0.1 from frame
    // 0 on while the live run switches at frame 3, so the match also requires that the glow of
    // earlier frames leaves no trace in frame 3.
    const ToolRun after =
        Render(With(kLook, {"--set", "Glow=0.1", "--frames", "4", "--out", dir.Path("b")}), dir);
    ASSERT_EQ(after.exitCode, 0) << Describe(after);
    const ImageRGBA8 shot2 = MustRead(dir.Path("tidewash-live-00002.png"));
    const ImageRGBA8 shot3 = MustRead(dir.Path("tidewash-live-00003.png"));
    EXPECT_LE(MaxDifference(shot2, MustRead(dir.Path("a/frame_00002.png"))), 1);
    EXPECT_LE(MaxDifference(shot3, MustRead(dir.Path("b/frame_00003.png"))), 1);
    // The bound of 8 lies well above the tolerance of 1, so a change that was ignored or came a
    // frame late cannot pass as rendering noise.
    EXPECT_GT(MaxDifference(shot3, MustRead(dir.Path("a/frame_00003.png"))), 8)
        << "the glow changed visibly";
}

// Three runs set the same material at frame 0 and shoot frame 5; they differ in what happens at
// frame 3: key R, a reload of the plugin, or nothing. The first two must agree with each other and
// differ from the third. The strong inertia in kLook is what makes lost history visible in the
// picture.
TEST(LiveWindow, NewInstanceAndReloadStartAfreshKeepingTheValues) {
    TempDir dir;
    WriteText(dir.Path("r.txt"), "0 set Material=Sparks\n3 key R\n5 key S\n");
    // The save waits for frame 4, one frame after the reload, so the values have been through a
    // frame of the new plugin before they are read.
    WriteText(dir.Path("reload.txt"), "0 set Material=Sparks\n3 reload\n4 save after.json\n"
                                      "5 key S\n");
    WriteText(dir.Path("none.txt"), "0 set Material=Sparks\n5 key S\n");
    const std::pair<std::string, std::string> runs[] = {
        {"r.txt", "r"}, {"reload.txt", "reload"}, {"none.txt", "none"}};
    for (const auto& run : runs) {
        // The shots have the same file name in all three runs, so each run needs a folder of its
        // own or it would overwrite the one before.
        fs::create_directories(dir.Root() / run.second);
        const ToolRun live = Live(With(kLook, {"--fps", "30", "--frames", "6", "--script",
                                               dir.Path(run.first), "--shots",
                                               dir.Path(run.second)}),
                                  dir);
        ASSERT_EQ(live.exitCode, 0) << run.first << "\n" << Describe(live);
        if (run.first == "reload.txt") {
            EXPECT_NE(live.err.find("plugin reloaded"), std::string::npos) << Describe(live);
        }
    }
    const ImageRGBA8 r = MustRead(dir.Path("r/tidewash-live-00005.png"));
    const ImageRGBA8 reload = MustRead(dir.Path("reload/tidewash-live-00005.png"));
    const ImageRGBA8 none = MustRead(dir.Path("none/tidewash-live-00005.png"));
    // A fresh instance from frame 3 on, with the same values, whichever way it came.
    EXPECT_LE(MaxDifference(r, reload), 1);
    // Without this check the match above would also hold if neither R nor the reload had done
    // anything.
    EXPECT_GT(MaxDifference(r, none), 8) << "R started the effect's memory afresh";

    // The values the reloaded plugin reports (get parameter), as the preset saved them.
    const nlohmann::json saved = nlohmann::json::parse(ReadFile(dir.Path("after.json")));
    EXPECT_EQ(saved["plugin"], "Orvi Tidewash");
    // Numbers are compared within 1e-6 because a decimal such as 0.9 has no exact single-precision
    // form and would read back as about 0.89999998. Choices are saved by their option's name and
    // compared exactly.
    EXPECT_NEAR(saved["values"]["Amount"].get<double>(), 0.9, 1e-6);
    EXPECT_NEAR(saved["values"]["Glow"].get<double>(), 0.8, 1e-6);
    EXPECT_NEAR(saved["values"]["Inertia"].get<double>(), 2.0, 1e-6);
    EXPECT_EQ(saved["values"]["Scope"], "Person");
    EXPECT_EQ(saved["values"]["Material"], "Sparks");
    EXPECT_NEAR(saved["values"]["Center_X"].get<double>(), 0.5, 1e-6) << "defaults stay";
}

// Values come from three places in turn: the preset on the command line, --set, and a second
// preset loaded by the script. Each adds to what is already held, and a name the plugin lacks
// costs a message but not the run, which still exits with 0.
TEST(LiveWindow, APresetLoadsItsKnownNamesAndReportsTheOthers) {
    TempDir dir;
    WriteText(dir.Path("p.json"),
              R"({"plugin": "Orvi Tidewash", "values": {"Amount": 0.75, "Sparkle": 1,
                  "Material": "Water"}})");
    WriteText(dir.Path("q.json"), R"({"plugin": "Orvi Tidewash", "values": {"Warm": 0.25}})");
    // The order matters: the first save comes before q.json is loaded at frame 1, and the second
    // waits until frame 2, when a frame has been rendered with it.
    WriteText(dir.Path("script.txt"), "0 save start.json\n1 preset q.json\n2 save later.json\n");
    const ToolRun live = Live({"--size", "64x36", "--fps", "30", "--frames", "3", "--preset",
                               dir.Path("p.json"), "--set", "Glow=0.3", "--script",
                               dir.Path("script.txt")},
                              dir);
    ASSERT_EQ(live.exitCode, 0) << Describe(live);
    EXPECT_NE(live.err.find("names 'Sparkle', which this plugin does not have"),
              std::string::npos)
        << Describe(live);
    // Saved before frame 0 is rendered: what the host holds, sent with that frame.
    const nlohmann::json start = nlohmann::json::parse(ReadFile(dir.Path("start.json")));
    EXPECT_NEAR(start["values"]["Amount"].get<double>(), 0.75, 1e-6);
    EXPECT_EQ(start["values"]["Material"], "Water");
    EXPECT_NEAR(start["values"]["Glow"].get<double>(), 0.3, 1e-6) << "--set on top";
    // Read back from the plugin after the preset's frame.
    const nlohmann::json later = nlohmann::json::parse(ReadFile(dir.Path("later.json")));
    EXPECT_NEAR(later["values"]["Warm"].get<double>(), 0.25, 1e-6);
    // q.json names Warm alone, so Amount must still be the 0.75 that p.json gave; loading a preset
    // does not reset the values it leaves out.
    EXPECT_NEAR(later["values"]["Amount"].get<double>(), 0.75, 1e-6) << "the rest stays";
}

// ---- Recording --------------------------------------------------------------------------------

TEST(LiveWindow, ARecordingClosedMidwayIsACompleteClip) {
    TempDir dir;
    // The close comes before frame 4 is recorded, which leaves frames 0 to 3, four in all. The
    // limit of 100 frames is there to be cut short.
    WriteText(dir.Path("script.txt"), "4 close\n");
    const ToolRun live = Live({"--size", "64x36", "--fps", "30", "--frames", "100", "--record",
                               dir.Path("take.mov"), "--script", dir.Path("script.txt")},
                              dir);
    ASSERT_EQ(live.exitCode, 0) << Describe(live);
    EXPECT_NE(live.out.find("recorded 4 frames"), std::string::npos) << Describe(live);
    const orv::test::ClipContents clip = orv::test::ReadClipFile(dir.Path("take.mov"));
    // No --codec is given, so this also fixes which codec a .mov gets by default.
    EXPECT_EQ(clip.info.codec, "hap");
    EXPECT_EQ(clip.info.frameCount, 4);
    ASSERT_EQ(clip.frames.size(), 4u);
    EXPECT_EQ(clip.info.width, 64);
    // The max keeps a zero denominator from crashing the test, so a bad rate shows up as a failed
    // check. The division is in integers: 30/1 gives 30, while 30000/1001 would give 29 and fail.
    EXPECT_EQ(clip.info.rateNum / std::max(clip.info.rateDen, 1), 30);
    // Frame i belongs at i/30 seconds, so the four times are about 0, 0.033, 0.067 and 0.1, each
    // within a millisecond.
    for (std::size_t i = 0; i < clip.seconds.size(); ++i) {
        EXPECT_NEAR(clip.seconds[i], i / 30.0, 1e-3);
    }
    for (const auto& entry : fs::directory_iterator(dir.Root())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos)
            << "left behind: " << entry.path();
    }
}

// ---- The plugin's file changing, Ctrl-C -------------------------------------------------------

TEST(LiveWindow, ARebuiltPluginIsReloadedAndCtrlCFinishesTheRecording) {
    TempDir dir;
    // A copy of the plugin that the test can "rebuild" while the window runs it.
    const std::string plugin = dir.Path("Effect.so");
    fs::copy_file(ORV_PLUGIN_PATH, plugin);
    WriteText(dir.Path("script.txt"), "2 save running.json\n");
    fs::create_directories(dir.Root() / "logs");
    // StartTool hands back a process that is still running, which lets the test act on it
    // meanwhile. There is no --frames here, so the run goes on until the signal below.
    const StartedTool started =
        StartTool(TIDEWASH_LIVE_PATH,
                  {"--plugin", plugin, "--size", "64x36", "--set", "Amount=0.9", "--record",
                   dir.Path("take.mov"), "--script", dir.Path("script.txt")},
                  dir.Root() / "logs", dir.Root());
    // A negative pid must not get as far as kill, where -1 would address every process this user
    // may signal.
    ASSERT_GE(started.pid, 0) << started.failure;
    // running.json appears once the script reaches frame 2, which shows that the plugin is loaded
    // and drawing. The outcome is kept rather than asserted, so that the process is still stopped
    // and collected before the test can fail.
    const bool running = WaitFor([&] { return fs::exists(dir.Path("running.json")); }, 120.0);
    if (running) {
        // The build writes a new file: a new time is what the window sees.
        fs::copy_file(ORV_PLUGIN_PATH, plugin, fs::copy_options::overwrite_existing);
        // Ten seconds are added so that the time differs from the first copy's even where the file
        // system keeps coarse times.
        fs::last_write_time(plugin, fs::last_write_time(plugin) + std::chrono::seconds(10));
        EXPECT_TRUE(WaitFor(
            [&] {
                // The log is read again on each poll because the tool is still writing to it.
                return ReadFile(started.errPath).find("plugin reloaded") != std::string::npos;
            },
            120.0))
            << ReadFile(started.errPath);
    }
    // SIGINT is the signal a terminal sends for Ctrl-C. It is sent whether or not the waits
    // succeeded, as FinishTool needs the process to end.
    kill(started.pid, SIGINT);
    const ToolRun run = FinishTool(started);
    ASSERT_TRUE(running) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.err.find("error"), std::string::npos) << Describe(run);
    const std::size_t recorded = run.out.find("recorded ");
    ASSERT_NE(recorded, std::string::npos) << Describe(run);
    // The 9 skips the length of "recorded ", and atoi stops at the first character that is not a
    // digit: "recorded 57 frames" gives 57.
    const int frames = std::atoi(run.out.c_str() + recorded + 9);
    // How many frames fit in depends on the machine's speed, so there is just a lower limit here;
    // the exact count is checked against the clip itself.
    EXPECT_GE(frames, 3);
    const orv::test::ClipContents clip = orv::test::ReadClipFile(dir.Path("take.mov"));
    EXPECT_EQ(static_cast<int>(clip.frames.size()), frames) << "the whole clip, to its end";
}

// ---- Errors -----------------------------------------------------------------------------------

TEST(LiveWindow, EachErrorHasOneLineItsExitCodeAndLeavesNothingBehind) {
    struct Case {
        // Besides labelling failures, the name selects the extra check for "bad option" below, so
        // renaming that case means changing both places.
        std::string name;
        std::vector<std::string> args;  // "@" stands for the case's folder
        std::vector<std::string> env;
        // The code tells the kind of failure, not the single case: both plugin cases give 5 and
        // both camera cases give 9.
        int exitCode;
        // A part of the expected error text, searched for anywhere in the error output.
        std::string message;
    };
    // With one frame to draw, a setting that is wrongly accepted ends the run with the wrong exit
    // code instead of leaving a window open.
    const std::vector<std::string> small = {"--size", "64x36", "--fps", "30", "--frames", "1"};
    // Two cases work through the environment: an empty DISPLAY leaves no X server to connect to,
    // and MESA_GL_VERSION_OVERRIDE makes Mesa offer 3.3, below the 4.1 that is required.
    const Case cases[] = {
        {"missing plugin", {"--plugin", "@/none.so"}, {}, 5, "cannot load the plugin"},
        {"not a plugin", {"--plugin", "@/text.so"}, {}, 5, "cannot load the plugin"},
        {"no camera", {"--camera", "@/video9"}, {}, 9, "no camera at"},
        {"not a camera", {"--camera", "@/file.txt"}, {}, 9, "gives no pictures"},
        {"unreadable clip", {"--input", "@/file.mp4"}, {}, 4, "cannot read"},
        {"sound only", {"--input", "@/tone.wav"}, {}, 7, "has no video stream"},
        {"unknown parameter", With(small, {"--set", "Sparkle=1"}), {}, 3,
         "unknown parameter 'Sparkle' (the panel lists them"},
        {"no such monitor", With(small, {"--output-window", "3"}), {}, 2,
         "--output-window 3: the display has 1 monitor(s)"},
        {"missing preset", With(small, {"--preset", "@/none.json"}), {}, 11,
         "cannot read the preset"},
        {"preset of another plugin", With(small, {"--preset", "@/other.json"}), {}, 11,
         "made for the plugin 'Other FX'"},
        {"preset not JSON", With(small, {"--preset", "@/file.txt"}), {}, 11, "not JSON"},
        {"bad script", With(small, {"--script", "@/bad.txt"}), {}, 12, "line 1"},
        {"script sets an unknown parameter", With(small, {"--script", "@/unknown.txt"}), {}, 12,
         "unknown parameter 'Sparkle'"},
        {"codec the file cannot hold", With(small, {"--record", "@/x.mp4", "--codec", "hap"}), {},
         8, "a .mp4 file holds h264"},
        {"recording under a file", With(small, {"--record", "@/file.txt/x.mov"}), {}, 6,
         "is not a folder"},
        {"recording over the input", With(small, {"--input", "@/clip.mp4", "--record",
                                                  "@/../" + std::string("@name") + "/clip.mp4"}),
         {}, 2, "is the input"},
        {"recording over a file", With(small, {"--record", "@/old.mov"}), {}, 2,
         "exists already; choose another name, or give --overwrite"},
        {"preset folder that is not one", With(small, {"--presets", "@/file.txt"}), {}, 11,
         "is not a folder"},
        {"no display", small, {"DISPLAY="}, 10, "no display"},
        {"no 4.1 core context", small, {"MESA_GL_VERSION_OVERRIDE=3.3"}, 10,
         "gives no OpenGL 4.1 core context"},
        {"bad option", {"--fullscreen", "x"}, {}, 2, "unexpected argument 'x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder with the full set of files, so nothing left by one case
        // can enter the next one's listing.
        TempDir dir;
        WriteText(dir.Path("text.so"), "not a library");
        WriteText(dir.Path("file.txt"), "a file");
        WriteText(dir.Path("file.mp4"), "not a clip");
        WriteText(dir.Path("other.json"), R"({"plugin": "Other FX", "values": {"Amount": 1}})");
        WriteText(dir.Path("bad.txt"), "soon set Amount=1\n");
        WriteText(dir.Path("unknown.txt"), "1 set Sparkle=1\n");
        orv::test::WriteToneWav(dir.Path("tone.wav"));
        WriteText(dir.Path("old.mov"), "an earlier take");
        // This one has to be a real clip, because the case that uses it must be refused for
        // writing over its input and not for an unreadable file.
        orv::test::WriteClipFile(dir.Path("clip.mp4"), "", {ImageRGBA8(64, 36), ImageRGBA8(64, 36)},
                                 orv::test::FrameTimes(2, 30.0), 30);
        // The folder is made before the listing, so it is in both lists and does not count as
        // something left behind.
        fs::create_directories(dir.Root() / "logs");
        std::vector<std::string> before;
        for (const auto& e : fs::recursive_directory_iterator(dir.Root())) {
            before.push_back(e.path().string());
        }
        // Directory iteration has no defined order, so both lists are sorted before they are
        // compared.
        std::sort(before.begin(), before.end());

        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // leading "@": "@/none.so" becomes the folder's path plus "/none.so", and "--plugin"
            // stays as it is.
            if (a.rfind("@", 0) == 0) {
                a = dir.Root().string() + a.substr(1);
            }
            // The same file by another spelling of its path.
            const std::size_t name = a.find("@name");
            if (name != std::string::npos) {
                // With a folder /tmp/ab, "@/../@name/clip.mp4" has become
                // "/tmp/ab/../@name/clip.mp4" above and now turns into "/tmp/ab/../ab/clip.mp4".
                // Comparing the path texts would miss that this is the input; the 5 is the length
                // of "@name".
                a.replace(name, 5, dir.Root().filename().string());
            }
        }
        const ToolRun run = Live(args, dir, c.env);
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        // The error must be the very first thing in the error output, so a warning printed ahead
        // of it fails the case as well.
        EXPECT_EQ(run.err.rfind("tidewash-live: error: ", 0), 0u) << Describe(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos)
            << "expected '" << c.message << "'\n" << Describe(run);
        const std::size_t lines = std::count(run.err.begin(), run.err.end(), '\n');
        // A command line that cannot be read adds the pointer to --help; one that reads but
        // asks for something refused (writing over the input) does not.
        const bool pointer = run.err.find("--help shows usage") != std::string::npos;
        EXPECT_EQ(lines, pointer ? 2u : 1u) << Describe(run);
        // The other cases may come with or without the pointer; this one must have it, since its
        // command line cannot be read at all.
        if (c.name == "bad option") {
            EXPECT_TRUE(pointer) << Describe(run);
        }
        std::vector<std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(dir.Root())) {
            after.push_back(e.path().string());
        }
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << "no file is added or removed";
    }
}

}  // namespace
