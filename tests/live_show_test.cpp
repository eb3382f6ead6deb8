// tidewash-live through a show, run as a user runs it on an X server of its own
// (tests/live_xvfb.sh): faults after the start that must not end the show (a damaged clip, a
// reload to a broken file, a recording folder that fills up), recordings that keep the wall
// clock's time and are started and stopped while running, the projector's output window, and
// changing presets and input while it plays.
//
// Sections: faults during a show; recording; the output window; changing what plays.
#include "fxhost/png_io.h"
#include "support/clip_files.h"
#include "support/live_runs.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fxhost::ImageRGBA8;
using namespace orv::test::live_runs;
namespace live_runs = orv::test::live_runs;

// The number after `label` in `text` ("recorded 12 frames" -> 12), -1 without one.
int NumberAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// The summary's rendered frames and rate ("150 frames of 64x36: 61.20 fps after the first").
bool Summary(const std::string& out, int* frames, double* fps) {
    static const std::regex line(R"((\d+) frames of \d+x\d+: ([0-9.]+) fps)");
    std::smatch m;
    if (!std::regex_search(out, m, line)) {
        return false;
    }
    *frames = std::stoi(m[1]);
    *fps = std::stod(m[2]);
    return true;
}

// No temporary file of a recording left in `folder`.
void ExpectNoTemporaries(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "left behind: " << entry.path();
    }
}

// A clip of `count` frames, each a flat colour of its own, written and then cut to half its
// length: a file whose second half is missing, as a copy broken off or a full card leaves it.
void WriteDamagedClip(const std::string& path, int count) {
    std::vector<ImageRGBA8> frames;
    for (int i = 0; i < count; ++i) {
        frames.emplace_back(64, 36, static_cast<std::uint8_t>(i * 255 / count), 80,
                            static_cast<std::uint8_t>(255 - i * 255 / count), 255);
    }
    const std::string whole = path + ".whole.mp4";
    orv::test::WriteClipFile(whole, "", frames, orv::test::FrameTimes(count, 30.0), 30);
    const std::string bytes = ReadFile(whole);
    std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    fs::remove(whole);
}

// ---- Faults during a show ---------------------------------------------------------------------

TEST(LiveShow, ADamagedClipLoopsWhatItDecodedAndItsRecordingIsComplete) {
    for (const bool stepped : {false, true}) {
        SCOPED_TRACE(stepped ? "stepped time" : "wall clock");
        TempDir dir;
        WriteDamagedClip(dir.Path("cut.mp4"), 120);
        std::vector<std::string> args = {"--input", dir.Path("cut.mp4"), "--frames", "150",
                                          "--record", dir.Path("take.mov")};
        if (stepped) {
            args = With(args, {"--fps", "30"});
        }
        const ToolRun run = Live(args, dir);
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_NE(run.err.find("the clip is damaged after "), std::string::npos) << Describe(run);
        EXPECT_NE(run.err.find("looping"), std::string::npos) << Describe(run);
        EXPECT_EQ(run.err.find("error"), std::string::npos) << Describe(run);
        int frames = 0;
        double fps = 0.0;
        ASSERT_TRUE(Summary(run.out, &frames, &fps)) << Describe(run);
        EXPECT_EQ(frames, 150) << "the show went on to its end";
        const int recorded = NumberAfter(run.out, "recorded ");
        ASSERT_GT(recorded, 0) << Describe(run);
        if (stepped) {
            EXPECT_EQ(recorded, 150) << "150 frames of host time at 30 a second";
        }
        const orv::test::ClipContents clip = orv::test::ReadClipFile(dir.Path("take.mov"));
        EXPECT_EQ(static_cast<int>(clip.frames.size()), recorded) << "a complete clip";
        ExpectNoTemporaries(dir.Root());
    }
}

TEST(LiveShow, AReloadToABrokenFileKeepsTheRunningEffect) {
    TempDir dir;
    const std::string plugin = dir.Path("Effect.so");
    fs::copy_file(ORV_PLUGIN_PATH, plugin);
    // A still, opaque picture with a bright spot: the effect's blur and glow show around it.
    ImageRGBA8 picture(96, 54, 20, 30, 60, 255);
    for (int y = 20; y < 34; ++y) {
        for (int x = 40; x < 56; ++x) {
            std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * 96 + x) * 4];
            p[0] = p[1] = p[2] = 255;
        }
    }
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(dir.Path("still.png"), picture, &error)) << error;
    const std::vector<std::string> look = {"--input", dir.Path("still.png"), "--set",
                                           "Amount=0.9", "--set", "Glow=0.8"};
    WriteText(dir.Path("script.txt"), "2 save running.json\n");
    fs::create_directories(dir.Root() / "logs");
    const StartedTool started = StartTool(
        TIDEWASH_LIVE_PATH,
        With(look, {"--plugin", plugin, "--script", dir.Path("script.txt"), "--screenshot",
                    dir.Path("after.png")}),
        dir.Root() / "logs", dir.Root());
    ASSERT_GE(started.pid, 0) << started.failure;
    const bool running = WaitFor([&] { return fs::exists(dir.Path("running.json")); }, 120.0);
    bool failed = false;
    if (running) {
        // A build that went wrong leaves a file that is no library.
        WriteText(plugin, "not a library any more");
        fs::last_write_time(plugin, fs::last_write_time(plugin) + std::chrono::seconds(10));
        failed = WaitFor(
            [&] { return ReadFile(started.errPath).find("reload failed") != std::string::npos; },
            120.0);
        // A few frames of the kept instance after the failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    kill(started.pid, SIGINT);
    const ToolRun run = FinishTool(started);
    ASSERT_TRUE(running) << Describe(run);
    ASSERT_TRUE(failed) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_NE(run.err.find("the running plugin stays"), std::string::npos) << Describe(run);
    EXPECT_NE(run.err.find(plugin), std::string::npos) << "the user's file is named";
    EXPECT_EQ(run.err.find("tidewash-live-"), std::string::npos) << "not the private copy";

    // The effect's picture, not a blank one, and not the bare input.
    const ToolRun render =
        Render(With(look, {"--frames", "4", "--out", dir.Path("r")}), dir);
    ASSERT_EQ(render.exitCode, 0) << Describe(render);
    const ImageRGBA8 after = MustRead(dir.Path("after.png"));
    const ImageRGBA8 effect = MustRead(dir.Path("r/frame_00003.png"));
    EXPECT_LE(MaxDifference(after, effect), 2) << "the effect's output stays on";
    EXPECT_GT(MaxDifference(after, picture), 16) << "the comparison tells the effect apart";
}

TEST(LiveShow, APluginThatStartsFailingFramesIsReportedOnceAndTheShowGoesOn) {
    TempDir dir;
    const ToolRun run = Live({"--plugin", FAILING_PLUGIN_PATH, "--size", "64x36", "--fps", "30",
                              "--frames", "20", "--record", dir.Path("take.mov")},
                             dir);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const std::string failure = "the plugin failed to process the frame (frame 3); trying on";
    const std::size_t first = run.err.find(failure);
    EXPECT_NE(first, std::string::npos) << Describe(run);
    EXPECT_EQ(run.err.find("failed to process", first + failure.size()), std::string::npos)
        << "said once, not every frame\n" << Describe(run);
    EXPECT_NE(run.err.find("17 frames failed in the plugin"), std::string::npos)
        << Describe(run);
    int frames = 0;
    double fps = 0.0;
    ASSERT_TRUE(Summary(run.out, &frames, &fps)) << Describe(run);
    EXPECT_EQ(frames, 20);
    EXPECT_EQ(orv::test::ReadClipFile(dir.Path("take.mov")).frames.size(), 20u)
        << "the recording goes on too";
}

TEST(LiveShow, ARecordingWhoseFolderFillsUpIsFinishedAndTheShowGoesOn) {
    struct Case {
        std::string name;
        // Runs the tool (its path and arguments follow) with the recording's room limited;
        // "@" is the recording's folder.
        std::vector<std::string> wrapper;
    };
    const Case cases[] = {
        {"file-size limit",
         {"/bin/bash", "-c", "ulimit -f 3072 && exec \"$0\" \"$@\""}},
        // A 3 MiB tmpfs of a mount namespace of its own; the take is copied out before the
        // namespace (and the tmpfs) goes.
        {"small tmpfs",
         {"/bin/sh", "-c",
          "exec unshare -r -m /bin/sh -c 'mount -t tmpfs -o size=3m tmpfs \"$0\" || exit 77; "
          "\"$@\"; rc=$?; cp \"$0\"/take.mov \"$0\"/../take.mov 2>/dev/null; ls -a \"$0\" >"
          " \"$0\"/../left.txt; exit $rc' \"$0\" \"$@\"",
          "@"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.Root() / "full");
        std::vector<std::string> args;
        for (std::size_t i = 1; i < c.wrapper.size(); ++i) {
            args.push_back(c.wrapper[i] == "@" ? dir.Path("full") : c.wrapper[i]);
        }
        args = With(args, {TIDEWASH_LIVE_PATH, "--size", "640x360", "--fps", "30", "--frames",
                           "60", "--record", dir.Path("full/take.mov")});
        fs::create_directories(dir.Root() / "logs");
        const ToolRun run = live_runs::Run(c.wrapper[0], args, dir.Root(), dir.Root() / "logs");
        if (run.exitCode == 77 || run.err.find("unshare failed") != std::string::npos) {
            std::printf("[ note     ] %s: no mount namespace here, case not run\n",
                        c.name.c_str());
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_NE(run.err.find("the recording's folder is full: the take ends with"),
                  std::string::npos)
            << Describe(run);
        int frames = 0;
        double fps = 0.0;
        ASSERT_TRUE(Summary(run.out, &frames, &fps)) << Describe(run);
        EXPECT_EQ(frames, 60) << "the show went on to its end";
        const int recorded = NumberAfter(run.out, "recorded ");
        EXPECT_GT(recorded, 0) << Describe(run);
        EXPECT_LT(recorded, 60) << "the folder holds fewer frames than the show had";
        const std::string kept = c.name == "small tmpfs" ? dir.Path("take.mov")
                                                         : dir.Path("full/take.mov");
        const orv::test::ClipContents clip = orv::test::ReadClipFile(kept);
        EXPECT_EQ(static_cast<int>(clip.frames.size()), recorded) << "a playable, complete clip";
        if (c.name == "small tmpfs") {
            EXPECT_EQ(ReadFile(dir.Path("left.txt")).find(".tmp"), std::string::npos);
        } else {
            ExpectNoTemporaries(dir.Root());
        }
    }
}

// ---- Recording --------------------------------------------------------------------------------

TEST(LiveShow, ATakeLastsTheWallTimeItCovers) {
    struct Case {
        std::string name;
        std::vector<std::string> size;
        double recordFps;
        bool renderFaster;  // than the recording's rate: pictures left out, else repeated
    };
    const Case cases[] = {
        // Slow enough for a loaded two-core machine without a GPU to render faster.
        {"rendering faster", {"--size", "64x36"}, 2.0, true},
        {"rendering slower", {"--size", "480x270"}, 120.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.Root() / "logs");
        const StartedTool started = StartTool(
            TIDEWASH_LIVE_PATH,
            With(c.size, {"--record", dir.Path("take.mov"), "--record-fps",
                          std::to_string(c.recordFps)}),
            dir.Root() / "logs", dir.Root());
        ASSERT_GE(started.pid, 0) << started.failure;
        // The take's clock starts when it says so: after the start of the last look that did
        // not see the line, before the end of the first that did.
        using Clock = std::chrono::steady_clock;
        Clock::time_point before = Clock::now(), seen = before;
        bool recording = false;
        const Clock::time_point give_up = before + std::chrono::seconds(120);
        while (!recording && Clock::now() < give_up) {
            const Clock::time_point look = Clock::now();
            recording = ReadFile(started.outPath).find("recording to") != std::string::npos;
            seen = Clock::now();
            if (!recording) {
                before = look;
                if (ReadFile(started.errPath).find("error:") != std::string::npos) {
                    break;  // it never started
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const Clock::time_point stopped = Clock::now();
        kill(started.pid, SIGINT);
        const ToolRun run = FinishTool(started);
        ASSERT_TRUE(recording) << Describe(run);
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        int rendered = 0;
        double fps = 0.0;
        ASSERT_TRUE(Summary(run.out, &rendered, &fps)) << Describe(run);
        ASSERT_EQ(fps > c.recordFps, c.renderFaster)
            << "this machine renders at " << fps << " fps; the case needs the other side of "
            << c.recordFps;

        const orv::test::ClipContents clip = orv::test::ReadClipFile(dir.Path("take.mov"));
        const int frames = static_cast<int>(clip.frames.size());
        EXPECT_EQ(frames, NumberAfter(run.out, "recorded "));
        const double shortest = std::chrono::duration<double>(stopped - seen).count();
        const double longest = std::chrono::duration<double>(stopped - before).count();
        const double length = frames / c.recordFps;
        EXPECT_GE(length, shortest - 1.0 / c.recordFps) << frames << " frames";
        EXPECT_LE(length, longest + 1.0 / c.recordFps) << frames << " frames";
        EXPECT_EQ(clip.info.rateNum, static_cast<int>(c.recordFps));
        for (std::size_t i = 0; i < clip.seconds.size(); ++i) {
            ASSERT_NEAR(clip.seconds[i], i / c.recordFps, 1e-3) << "on the clip's frame grid";
        }
        if (c.renderFaster) {
            EXPECT_LT(frames, rendered) << "pictures left out";
        } else {
            EXPECT_GT(frames, rendered) << "pictures repeated";
        }
    }
}

TEST(LiveShow, TakesStartAndStopWhileRunningEachInAFileOfItsOwn) {
    TempDir dir;
    // An earlier take under the asked name: replaced only because --overwrite says so.
    WriteText(dir.Path("take.mov"), "an earlier take");
    fs::create_directories(dir.Root() / "shots");
    WriteText(dir.Path("script.txt"), "3 key C  # the first take ends\n"
                                      "5 key C  # a second one\n"
                                      "8 key C\n"
                                      "9 key C  # a third, finished by the end of the run\n");
    const ToolRun run = Live({"--size", "64x36", "--fps", "30", "--frames", "10", "--record",
                              dir.Path("take.mov"), "--overwrite", "--script",
                              dir.Path("script.txt"), "--shots", dir.Path("shots")},
                             dir);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    std::vector<std::string> takes;
    for (const auto& entry : fs::directory_iterator(dir.Root())) {
        if (entry.path().extension() == ".mov") {
            takes.push_back(entry.path().filename().string());
        }
    }
    std::sort(takes.begin(), takes.end());
    ASSERT_EQ(takes.size(), 3u) << Describe(run);
    EXPECT_EQ(takes[2], "take.mov");
    const std::regex stamped(R"(take-\d{8}-\d{6}(-\d+)?\.mov)");
    EXPECT_TRUE(std::regex_match(takes[0], stamped)) << takes[0];
    EXPECT_TRUE(std::regex_match(takes[1], stamped)) << takes[1];
    EXPECT_EQ(orv::test::ReadClipFile(dir.Path("take.mov")).frames.size(), 3u);
    // Frames 5 to 7, and 9: the two stamped takes in the order they were made.
    std::vector<std::size_t> lengths = {
        orv::test::ReadClipFile(dir.Path(takes[0])).frames.size(),
        orv::test::ReadClipFile(dir.Path(takes[1])).frames.size()};
    std::sort(lengths.begin(), lengths.end());
    EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 3}));
    EXPECT_NE(run.out.find("recorded 3 frames"), std::string::npos) << Describe(run);

    // Without --record, C records into the shots folder.
    TempDir other;
    WriteText(other.Path("script.txt"), "1 key C\n4 key C\n");
    const ToolRun keyed = Live({"--size", "64x36", "--fps", "30", "--frames", "6", "--script",
                                other.Path("script.txt"), "--shots", other.Path("")},
                               other);
    ASSERT_EQ(keyed.exitCode, 0) << Describe(keyed);
    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(other.Root())) {
        if (entry.path().extension() == ".mov") {
            made.push_back(entry.path());
        }
    }
    ASSERT_EQ(made.size(), 1u) << Describe(keyed);
    EXPECT_TRUE(std::regex_match(made[0].filename().string(),
                                 std::regex(R"(tidewash-live-\d{8}-\d{6}\.mov)")))
        << made[0];
    const orv::test::ClipContents clip = orv::test::ReadClipFile(made[0].string());
    EXPECT_EQ(clip.info.codec, "hap");
    EXPECT_EQ(clip.frames.size(), 3u);
}

// ---- The output window ------------------------------------------------------------------------

TEST(LiveShow, TheOutputWindowShowsThePreviewsPictureRenderedOnce) {
    TempDir dir;
    // The control window the output's size with the panel hidden: its preview is the output
    // one to one; the output window sits beside it on the same screen.
    const std::vector<std::string> look = {"--demo", "backdrop", "--size", "128x72", "--set",
                                           "Amount=0.9", "--set", "Glow=0.8"};
    WriteText(dir.Path("script.txt"), "0 key Tab\n");
    const ToolRun run = Live(
        With(look, {"--fps", "30", "--frames", "3", "--window", "128x72", "--output-window",
                    "128x72+600+40", "--script", dir.Path("script.txt"), "--window-shot",
                    dir.Path("control.png"), "--output-shot", dir.Path("output.png"),
                    "--screenshot", dir.Path("frame.png")}),
        dir);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const ToolRun render = Render(With(look, {"--frames", "3", "--out", dir.Path("r")}), dir);
    ASSERT_EQ(render.exitCode, 0) << Describe(render);
    const ImageRGBA8 control = MustRead(dir.Path("control.png"));
    const ImageRGBA8 output = MustRead(dir.Path("output.png"));
    const ImageRGBA8 effect = MustRead(dir.Path("r/frame_00002.png"));
    EXPECT_EQ(output.width, 128);
    EXPECT_EQ(output.height, 72);
    EXPECT_LE(MaxDifference(output, control), 1) << "the same frame in both windows";
    EXPECT_LE(MaxDifference(output, effect), 1) << "the render tool's frame";
    EXPECT_LE(MaxDifference(output, MustRead(dir.Path("frame.png"))), 1);
    EXPECT_GT(MaxDifference(output, MustRead(dir.Path("r/frame_00001.png"))), 1)
        << "the comparison tells frames apart";
    // One render a frame: the plugin's frame count is the run's.
    int frames = 0;
    double fps = 0.0;
    ASSERT_TRUE(Summary(run.out, &frames, &fps)) << Describe(run);
    EXPECT_EQ(frames, 3);

    // On a monitor: the whole of it (the test's screen is 1280x800), the output fitted with its
    // aspect, black above and below.
    const ToolRun monitor = Live(
        With(look, {"--fps", "30", "--frames", "3", "--output-window", "0", "--output-shot",
                    dir.Path("monitor.png")}),
        dir);
    ASSERT_EQ(monitor.exitCode, 0) << Describe(monitor);
    const ImageRGBA8 screen = MustRead(dir.Path("monitor.png"));
    ASSERT_EQ(screen.width, 1280);
    ASSERT_EQ(screen.height, 800);
    auto at = [](const ImageRGBA8& image, int x, int y) {
        return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    };
    for (int y : {0, 30, 770, 799}) {
        EXPECT_EQ(at(screen, 640, y)[0] + at(screen, 640, y)[1] + at(screen, 640, y)[2], 0)
            << "a bar at row " << y;
    }
    // The middle of a texel ten times enlarged is that texel.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(at(screen, 45, 45 + 40)[c], at(effect, 4, 4)[c], 2);
        EXPECT_NEAR(at(screen, 1235, 755 - 40)[c], at(effect, 123, 67)[c], 2);
    }
}

// ---- Changing what plays ----------------------------------------------------------------------

TEST(LiveShow, NumberKeysLoadTheFoldersPresetsAndADroppedFileBecomesTheInput) {
    TempDir dir;
    fs::create_directories(dir.Root() / "looks");
    WriteText(dir.Path("looks/b-bright.json"),
              R"({"plugin": "Orvi Tidewash", "values": {"Amount": 0.7, "center x": 0.25,
                  "Sparkle": 1}})");
    WriteText(dir.Path("looks/a-calm.json"),
              R"({"plugin": "Orvi Tidewash", "values": {"Amount": 0.1, "Center X": 0.75}})");
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(dir.Path("red.png"), ImageRGBA8(64, 36, 230, 10, 10, 255),
                                 &error))
        << error;
    WriteText(dir.Path("script.txt"), "1 key 2            # b-bright, second in name order\n"
                                      "2 save two.json\n"
                                      "3 key 1\n"
                                      "4 save one.json\n"
                                      "5 input red.png    # as a file dropped on the window\n"
                                      "9 key S\n");
    const ToolRun run = Live({"--size", "64x36", "--fps", "30", "--frames", "10", "--presets",
                              dir.Path("looks"), "--script", dir.Path("script.txt"), "--set",
                              "Mix=0"},
                             dir);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_NE(run.err.find("names 'Sparkle', which this plugin does not have"),
              std::string::npos)
        << Describe(run);
    EXPECT_NE(run.err.find("input: picture red.png"), std::string::npos) << Describe(run);
    const nlohmann::json two = nlohmann::json::parse(ReadFile(dir.Path("two.json")));
    EXPECT_NEAR(two["values"]["Amount"].get<double>(), 0.7, 1e-6);
    EXPECT_NEAR(two["values"]["Center_X"].get<double>(), 0.25, 1e-6) << "display name, any case";
    const nlohmann::json one = nlohmann::json::parse(ReadFile(dir.Path("one.json")));
    EXPECT_NEAR(one["values"]["Amount"].get<double>(), 0.1, 1e-6);
    EXPECT_NEAR(one["values"]["Center_X"].get<double>(), 0.75, 1e-6);
    // Mix 0: the input itself comes through, now the red picture.
    const ImageRGBA8 shot = MustRead(dir.Path("tidewash-live-00009.png"));
    ASSERT_EQ(shot.width, 64);
    const std::uint8_t* centre = &shot.pixels[(18 * 64 + 32) * 4];
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[1], 40);
}

}  // namespace
