// tidewash-render end to end: the built executable is run as a user runs it, against the built
// plugin in its own headless context, and judged by its exit code, its messages and the files
// it leaves. Each run compiles the plugin's shaders once, so runs are few and frames small.
//
// Sections: running the tool; --list; round trip; options, settings and repeatability; clips;
// errors; finding the plugin.
#include "support/temp_dir.h"
#include "fxhost/png_io.h"
#include "render/contact_sheet.h"
#include "render/demo_clip.h"
#include "render/pixel_alpha.h"
#include "support/clip_files.h"
#include "support/gl_test_env.h"
#include "support/media_files.h"
#include "support/tool_process.h"
#include "orv_plugin_places.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fxhost::ImageRGBA8;
using orv::test::ClipContents;
using orv::test::ReadClipFile;

// ---- Running the tool -------------------------------------------------------------------------

// A folder of its own per test, removed afterwards.
class TempDir : public orv::test::TempDir {
public:
    TempDir() : orv::test::TempDir("render_tool_gltest") {}
};

using orv::test::FinishTool;
using orv::test::ReadFile;
using orv::test::StartedTool;
using orv::test::ToolRun;

// A started tidewash-render, its standard output and error going to files in `scratch`.
StartedTool StartTool(const std::vector<std::string>& args, const fs::path& scratch) {
    return orv::test::StartTool(TIDEWASH_RENDER_PATH, args, scratch);
}

// Runs tidewash-render with `args` to its end.
ToolRun RunTool(const std::vector<std::string>& args, const fs::path& scratch) {
    return FinishTool(StartTool(args, scratch));
}

std::string Describe(const ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out +
           "--- stderr\n" + run.err;
}

// Every file under `root`, relative, sorted.
std::vector<std::string> FilesUnder(const fs::path& root) {
    std::vector<std::string> files;
    if (!fs::exists(root)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files.push_back(fs::relative(entry.path(), root).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

ImageRGBA8 MustRead(const std::string& path) {
    std::string error;
    auto image = fxhost::ReadPng(path, &error);
    EXPECT_TRUE(image.has_value()) << error;
    return image ? *image : ImageRGBA8();
}

// ---- --list -----------------------------------------------------------------------------------

TEST(RenderToolGl, ListPrintsEveryParameterWithItsDisplayName) {
    TempDir dir;
    std::string error;
    fxhost::PluginLibrary* plugin = orv::test::SharedPlugin(&error);
    ASSERT_NE(plugin, nullptr) << error;
    const FFUInt32 count = plugin->NumParameters();
    EXPECT_EQ(count, 22u);

    const ToolRun run = RunTool({"--list"}, dir.Root());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_NE(run.out.find("Orvi Tidewash: 22 parameters"), std::string::npos) << run.out;
    std::istringstream lines(run.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), count + 2u) << "title, header and one line per parameter\n"
                                       << run.out;
    for (FFUInt32 i = 0; i < count; ++i) {
        const std::string& row = rows[i + 2];
        const std::string name = plugin->ParameterName(i).value_or("?");
        // The plugin shows each name with '_' as a blank.
        std::string shown = name;
        std::replace(shown.begin(), shown.end(), '_', ' ');
        std::istringstream fields(row);
        FFUInt32 index = 0;
        std::string first;
        fields >> index >> first;
        EXPECT_EQ(index, i) << row;
        EXPECT_EQ(first, name) << row;
        EXPECT_NE(row.find(shown, row.find(name) + name.size()), std::string::npos)
            << "display name '" << shown << "' in: " << row;
    }
    EXPECT_NE(run.out.find("0 None, 1 Auto, 2 Fragment"), std::string::npos) << "option labels";
    EXPECT_NE(run.out.find("Alpha (OrvAlpha) (0)"), std::string::npos) << "option default";
    // The debris rows say where the pieces come from; no other row carries the note.
    for (FFUInt32 i = 0; i < count; ++i) {
        const std::string name = plugin->ParameterName(i).value_or("?");
        const bool debris = name == "Material" || name == "Debris";
        EXPECT_EQ(rows[i + 2].find("no piece shows with Scope \"Full Frame\"") != std::string::npos, debris)
            << rows[i + 2];
    }
}

// ---- Round trip -------------------------------------------------------------------------------

// Straight-alpha test pictures: the left two thirds opaque with colours that differ in every
// channel, the right third an alpha ramp from 0 to 255 over the same colours.
ImageRGBA8 TestPicture(int width, int height, int seed) {
    ImageRGBA8 image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.At(x, y);
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3 + seed * 50);
            p[1] = static_cast<std::uint8_t>(y * 11 + 20 + seed * 90);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 5 + seed * 30);
            const int rampStart = width * 2 / 3;
            p[3] = x < rampStart ? 255
                                 : static_cast<std::uint8_t>((x - rampStart) * 255 /
                                                             (width - 1 - rampStart));
        }
    }
    return image;
}

TEST(RenderToolGl, RoundTripWithoutBlurGlowOrWarmthGivesTheInputBack) {
    // Amount 0 puts all 20 blur samples on the pixel itself, Glow 0 and Warm 0 leave the colour
    // alone, and Mix stays at 1 (the processed picture, which is then the input). What remains
    // is rounding: the tool premultiplies the 8-bit input (straight PNG) before upload; the
    // effect un-premultiplies, re-premultiplies and clamps through safePM in float; the output
    // is stored in 8 bits and un-premultiplied for the PNG. In premultiplied 8-bit form that is
    // at most one step (1/255) per channel; for opaque pixels premultiplied and straight are the
    // same, so there the straight colour comes back within 1/255 too. Straight colour under
    // partial alpha a is known only to 255/a steps after any 8-bit premultiplied store, so
    // those pixels are compared in premultiplied form.
    TempDir dir;
    const int w = 96, h = 54;
    fs::create_directories(dir.Root() / "in");
    const ImageRGBA8 pictures[2] = {TestPicture(w, h, 0), TestPicture(w, h, 1)};
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(dir.Path("in/shot_1.png"), pictures[0], &error)) << error;
    ASSERT_TRUE(fxhost::WritePng(dir.Path("in/shot_2.png"), pictures[1], &error)) << error;

    const ToolRun run = RunTool({"--input", dir.Path("in"), "--out", dir.Path("out"), "--set",
                                 "Amount=0", "--set", "Glow=0", "--set", "Warm=0"},
                                dir.Root());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    ASSERT_EQ(FilesUnder(dir.Root() / "out"),
              (std::vector<std::string>{"frame_00000.png", "frame_00001.png", "sheet.png"}))
        << "a two-file sequence renders two frames by default";

    for (int f = 0; f < 2; ++f) {
        ImageRGBA8 result = MustRead(dir.Path("out/frame_0000" + std::to_string(f) + ".png"));
        ASSERT_EQ(result.width, w);
        ASSERT_EQ(result.height, h);
        ImageRGBA8 expectedPm = pictures[f];
        render::Premultiply(&expectedPm);
        ImageRGBA8 resultPm = result;
        render::Premultiply(&resultPm);
        int worst = 0;
        int worstOpaque = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* in = pictures[f].At(x, y);
                for (int c = 0; c < 4; ++c) {
                    const int pmDiff = std::abs(resultPm.At(x, y)[c] - expectedPm.At(x, y)[c]);
                    worst = std::max(worst, pmDiff);
                    if (in[3] == 255) {
                        worstOpaque = std::max(worstOpaque, std::abs(result.At(x, y)[c] - in[c]));
                    }
                }
            }
        }
        EXPECT_LE(worst, 1) << "frame " << f << ": premultiplied difference in 1/255 steps";
        EXPECT_LE(worstOpaque, 1) << "frame " << f << ": straight difference of opaque pixels";
    }
}

// ---- Options, settings and repeatability ------------------------------------------------------

TEST(RenderToolGl, LabelsAndIndicesGiveTheSameFramesAndRunsRepeatExactly) {
    TempDir dir;
    const std::vector<std::string> common = {"--demo", "backdrop", "--size", "160x90",
                                             "--frames", "6", "--every", "2"};
    auto withOut = [&common](const std::vector<std::string>& sets, const std::string& out) {
        std::vector<std::string> args = common;
        args.insert(args.end(), sets.begin(), sets.end());
        args.push_back("--out");
        args.push_back(out);
        return args;
    };
    // Options by label and by display name against options by index and by name; Studio 3D
    // and the person scope change the picture visibly, the motion reveal over time.
    const std::vector<std::string> byLabel = {"--set", "Scope=Person", "--set",
                                              "Mask Source=Luma Key", "--set",
                                              "Motion Mode=Motion", "--set", "Material=Sparks",
                                              "--set", "Studio 3D=0.8"};
    const std::vector<std::string> byIndex = {"--set", "Scope=1", "--set", "Mask_Source=1",
                                              "--set", "Motion_Mode=1", "--set", "Material=9",
                                              "--set", "Studio_3D=0.8"};
    const std::string runs[4] = {"label", "label-again", "index", "defaults"};
    const ToolRun label = RunTool(withOut(byLabel, dir.Path(runs[0])), dir.Root());
    ASSERT_EQ(label.exitCode, 0) << Describe(label);
    EXPECT_NE(label.err.find("set Material = Sparks (9)"), std::string::npos) << label.err;
    const ToolRun again = RunTool(withOut(byLabel, dir.Path(runs[1])), dir.Root());
    ASSERT_EQ(again.exitCode, 0) << Describe(again);
    const ToolRun index = RunTool(withOut(byIndex, dir.Path(runs[2])), dir.Root());
    ASSERT_EQ(index.exitCode, 0) << Describe(index);
    const ToolRun defaults = RunTool(withOut({}, dir.Path(runs[3])), dir.Root());
    ASSERT_EQ(defaults.exitCode, 0) << Describe(defaults);

    const std::vector<std::string> expected = {"frame_00001.png", "frame_00003.png",
                                               "frame_00005.png", "sheet.png"};
    for (const std::string& r : runs) {
        ASSERT_EQ(FilesUnder(dir.Root() / r), expected) << r << ": --every 2 keeps 1, 3, 5";
    }
    for (const std::string& file : expected) {
        const std::string first = ReadFile(dir.Path("label/" + file));
        EXPECT_EQ(first, ReadFile(dir.Path("label-again/" + file)))
            << file << ": the same command twice gives the same bytes";
        EXPECT_EQ(first, ReadFile(dir.Path("index/" + file)))
            << file << ": label and index select the same values";
    }
    // Without this the comparisons above would also pass if settings were ignored.
    EXPECT_NE(ReadFile(dir.Path("label/frame_00005.png")),
              ReadFile(dir.Path("defaults/frame_00005.png")))
        << "the settings change the picture";

    const ImageRGBA8 sheet = MustRead(dir.Path("label/sheet.png"));
    const render::SheetLayout layout = render::PlanSheet(160, 90, 3);
    EXPECT_EQ(sheet.width, layout.width);
    EXPECT_EQ(sheet.height, layout.height);
    const ImageRGBA8 frame = MustRead(dir.Path("label/frame_00001.png"));
    EXPECT_EQ(frame.width, 160);
    EXPECT_EQ(frame.height, 90);
    EXPECT_NE(label.out.find("contact sheet: " + dir.Path("label/sheet.png")), std::string::npos)
        << label.out;
}

// ---- Clips ------------------------------------------------------------------------------------

// Writes straight-alpha pictures as a clip (by file name and codec) at `fps`, frame i shown
// at slots[i] frames (i when slots is empty).
void WriteClip(const std::string& path, const std::string& codec,
               const std::vector<ImageRGBA8>& straight, int fps,
               const std::vector<int>& slots = {}) {
    std::vector<ImageRGBA8> premultiplied = straight;
    std::vector<double> seconds;
    for (std::size_t i = 0; i < straight.size(); ++i) {
        render::Premultiply(&premultiplied[i]);
        seconds.push_back(static_cast<double>(slots.empty() ? i : slots[i]) / fps);
    }
    orv::test::WriteClipFile(path, codec, premultiplied, seconds, fps);
}

TEST(RenderToolGl, LosslessClipWithMixZeroGivesTheInputBackWithItsCountAndRate) {
    // Animated PNG in and out: lossless RGBA. With Mix at 0 the plugin hands the input back;
    // what remains is the 8-bit premultiplied store (see the PNG round trip above): within one
    // step premultiplied, and for opaque pixels straight too. Inertia is off: while the
    // picture moves, its displacement shifts where even the unmixed input is read.
    TempDir dir;
    const int w = 96, h = 54;
    std::vector<ImageRGBA8> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(TestPicture(w, h, i));
    }
    WriteClip(dir.Path("in.png"), "", pictures, 25);
    const ToolRun run = RunTool(
        {"--input", dir.Path("in.png"), "--out", dir.Path("out.png"), "--set", "Mix=0", "--set",
         "Inertia=0"},
        dir.Root());
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(FilesUnder(dir.Root()), (std::vector<std::string>{"in.png", "out.png"}))
        << "the clip alone, no temporary file, no sheet";
    EXPECT_NE(run.out.find("4 in " + dir.Path("out.png") + " (apng, 25.000 fps)"),
              std::string::npos)
        << run.out;

    const ClipContents out = ReadClipFile(dir.Path("out.png"));
    EXPECT_EQ(out.info.frameCount, 4);
    EXPECT_NEAR(render::RateOf(out.info), 25.0, 1e-9);
    ASSERT_EQ(out.frames.size(), 4u);
    for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(out.frames[f].width, w);
        ASSERT_EQ(out.frames[f].height, h);
        ImageRGBA8 expectedPm = pictures[f], resultPm = out.frames[f];
        render::Premultiply(&expectedPm);
        render::Premultiply(&resultPm);
        int worst = 0, worstOpaque = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    worst = std::max(worst, std::abs(resultPm.At(x, y)[c] -
                                                     expectedPm.At(x, y)[c]));
                    if (pictures[f].At(x, y)[3] == 255) {
                        worstOpaque = std::max(worstOpaque, std::abs(out.frames[f].At(x, y)[c] -
                                                                     pictures[f].At(x, y)[c]));
                    }
                }
            }
        }
        EXPECT_LE(worst, 1) << "frame " << f << ": premultiplied difference in 1/255 steps";
        EXPECT_LE(worstOpaque, 1) << "frame " << f << ": straight difference of opaque pixels";
    }
}

TEST(RenderToolGl, HapAlphaAndProResKeepAKeyedFiguresAlpha) {
    // The keyed figure of the demo clip, straight alpha, through the plugin with Mix 0 (and
    // Inertia 0, as above) into each codec that carries alpha. Tolerances are the codecs' own: ProRes 4444 codes alpha
    // losslessly (one rounding step between 8 and its 16 bits); HAP Alpha's DXT5 blocks give
    // each 4x4 block two 8-bit ends and 3-bit steps between, half a step being at most
    // 255 / 14 < 19. 90x54 is not a multiple of HAP's 4x4 blocks: padded to 92x56 and said so.
    struct Case {
        const char* codec;
        int alphaTolerance;
        int width, height;  // as encoded
        bool padded;
    };
    const Case cases[] = {
        {"prores4444", 1, 90, 54, false},
        {"hap_alpha", 19, 92, 56, true},
    };
    TempDir dir;
    const int w = 90, h = 54;
    std::vector<ImageRGBA8> figure;
    for (int i = 0; i < 3; ++i) {
        figure.push_back(render::DrawDemoFrame(render::DemoClipKind::kFigure, 50 + 4 * i, w, h));
        render::Unpremultiply(&figure.back());
    }
    WriteClip(dir.Path("figure.png"), "", figure, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string out = dir.Path(std::string(c.codec) + ".mov");
        const ToolRun run = RunTool({"--input", dir.Path("figure.png"), "--out", out, "--codec",
                                     c.codec, "--set", "Mix=0", "--set", "Inertia=0"},
                                    dir.Root());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_EQ(run.err.find("padded to 92x56") != std::string::npos, c.padded) << run.err;
        const ClipContents clip = ReadClipFile(out);
        EXPECT_EQ(clip.info.frameCount, 3);
        EXPECT_NEAR(render::RateOf(clip.info), 30.0, 1e-9);
        EXPECT_TRUE(clip.info.hasAlpha);
        ASSERT_EQ(clip.frames.size(), 3u);
        for (int f = 0; f < 3; ++f) {
            ASSERT_EQ(clip.frames[f].width, c.width);
            ASSERT_EQ(clip.frames[f].height, c.height);
            // Padding goes below the picture, which is where row 0 starts.
            const int rowOffset = c.height - h;
            int worst = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    worst = std::max(worst, std::abs(clip.frames[f].At(x, y + rowOffset)[3] -
                                                     figure[f].At(x, y)[3]));
                }
            }
            EXPECT_LE(worst, c.alphaTolerance) << "frame " << f;
        }
    }
}

TEST(RenderToolGl, AClipsTimestampsGiveThePluginItsFrameDt) {
    // The probe plugin draws 1 / (its frame dt) as red (whole) and green (1/255ths). The
    // framework's first frame has no predecessor and takes 1/60; after that the dt is the step
    // of host time the tool sends, clamped to 1/240..1/15.
    struct Case {
        const char* name;
        int clipFps;
        std::vector<int> slots;  // frame i shown at slot i / clipFps seconds
        std::vector<std::string> extra;
        std::vector<double> expectedFps;
    };
    const Case cases[] = {
        {"a 30 fps clip, one frame missing", 30, {0, 1, 2, 4}, {}, {60, 30, 30, 15}},
        {"a 25 fps clip", 25, {0, 1, 2, 3}, {}, {60, 25, 25, 25}},
        {"--fps overrides the clip's timing", 25, {0, 1, 2, 3}, {"--fps", "50"},
         {60, 50, 50, 50}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ImageRGBA8> frames(c.slots.size(), ImageRGBA8(64, 4, 90, 90, 90, 255));
        const std::string clip = dir.Path("clip.mov");
        WriteClip(clip, "prores4444", frames, c.clipFps, c.slots);
        std::vector<std::string> args = {"--plugin", FRAME_DT_PROBE_PATH, "--input", clip,
                                         "--out", dir.Path("probe")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = RunTool(args, dir.Root());
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        for (std::size_t f = 0; f < c.expectedFps.size(); ++f) {
            const ImageRGBA8 out =
                MustRead(dir.Path("probe/frame_0000" + std::to_string(f) + ".png"));
            ASSERT_EQ(out.width, 64);
            const std::uint8_t* p = out.At(10, 2);
            // The dt is a float: its inverse is within 0.01 of a whole fps.
            EXPECT_NEAR(p[0] + p[1] / 255.0, c.expectedFps[f], 0.01) << "frame " << f;
        }
        fs::remove_all(dir.Root() / "probe");
    }
}

TEST(RenderToolGl, CtrlCStopsTheRunAndLeavesNoHalfWrittenClip) {
    TempDir dir;
    fs::create_directories(dir.Root() / "clips");
    const std::string clip = dir.Path("clips/long.mp4");
    const StartedTool tool = StartTool(
        {"--demo", "figure", "--size", "64x36", "--frames", "100000", "--out", clip},
        dir.Root());
    ASSERT_GE(tool.pid, 0) << tool.failure;
    // Wait until the clip's temporary file exists and frames are coming (the progress lines
    // go to a file: a line per quarter, none yet), then press Ctrl-C.
    bool writing = false;
    for (int i = 0; i < 600 && !writing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        writing = !FilesUnder(dir.Root() / "clips").empty();
    }
    EXPECT_TRUE(writing) << "the clip's temporary file never appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(tool.pid, SIGINT);
    const ToolRun run = FinishTool(tool);
    EXPECT_EQ(run.exitCode, 130) << Describe(run);
    EXPECT_NE(run.err.find("interrupted after"), std::string::npos) << Describe(run);
    EXPECT_TRUE(FilesUnder(dir.Root() / "clips").empty())
        << "neither the clip nor its temporary file is left";
}

// ---- Errors -----------------------------------------------------------------------------------

TEST(RenderToolGl, EachErrorHasItsExitCodeAndMessageAndLeavesNothingBehind) {
    struct Case {
        std::string name;
        std::vector<std::string> args;  // "@" stands for the case's folder
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"unknown option", {"--out", "@/out", "--colour", "red"}, 2, "unknown option '--colour'"},
        {"bad size", {"--out", "@/out", "--size", "12"}, 2, "--size takes"},
        {"every keeps nothing", {"--out", "@/out", "--frames", "3", "--every", "4"}, 2,
         "--every 4 keeps none of 3 frames"},
        {"missing png", {"--input", "@/none.png", "--out", "@/out"}, 4, "cannot open"},
        {"not a png", {"--input", "@/text.png", "--out", "@/out"}, 4, "is not a PNG file"},
        // The header passes the early check; the broken data shows when the frame is decoded,
        // after the folder was made, which must then be taken back.
        {"truncated png", {"--input", "@/cut.png", "--out", "@/out"}, 4, "cannot read PNG"},
        {"mixed sizes", {"--input", "@/mixed", "--out", "@/out"}, 4, "must have the same size"},
        {"output among the inputs", {"--input", "@/mixed/a.png", "--out", "@/mixed"}, 2,
         "holds the input pictures"},
        {"unknown parameter",
         {"--size", "64x36", "--frames", "1", "--set", "Sparkle=1", "--out", "@/out"}, 3,
         "unknown parameter 'Sparkle'"},
        {"bad label",
         {"--size", "64x36", "--frames", "1", "--set", "Material=Glitter", "--out", "@/out"}, 3,
         "bad value 'Glitter' for Material"},
        {"out of range",
         {"--size", "64x36", "--frames", "1", "--set", "Amount=3", "--out", "@/out"}, 3,
         "out of range"},
        {"missing plugin", {"--plugin", "@/none.so", "--out", "@/out"}, 5,
         "cannot load the plugin"},
        {"not a plugin", {"--plugin", NOT_A_PLUGIN_PATH, "--out", "@/out"}, 5,
         "cannot load the plugin"},
        {"plugin refuses to instantiate",
         {"--plugin", REFUSING_PLUGIN_PATH, "--size", "64x36", "--out", "@/out"}, 5,
         "failed to instantiate"},
        {"list with a refusing plugin", {"--list", "--plugin", REFUSING_PLUGIN_PATH}, 5,
         "failed to instantiate"},
        {"output under a file", {"--out", "@/file.txt/out"}, 6, "is not a folder"},
        {"output is a file", {"--out", "@/file.txt"}, 6, "is not a folder"},
        {"missing clip", {"--input", "@/none.mp4", "--out", "@/out"}, 4, "no such file"},
        {"not a clip", {"--input", "@/file.txt", "--out", "@/out"}, 4, "cannot read"},
        {"sound only", {"--input", "@/tone.wav", "--out", "@/out"}, 7, "has no video stream"},
        {"unknown codec", {"--out", "@/out.mov", "--codec", "dnxhd"}, 8, "unknown codec 'dnxhd'"},
        {"codec the file cannot hold", {"--out", "@/out.mp4", "--codec", "hap"}, 8,
         "a .mp4 file holds h264"},
        {"clip format not written", {"--out", "@/out.mkv"}, 8, "cannot write .mkv"},
        {"clip under a file", {"--out", "@/file.txt/out.mp4"}, 6, "is not a folder"},
        {"clip over its input", {"--input", "@/anim.png", "--out", "@/anim.png"}, 2,
         "is the input"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::ofstream(dir.Path("text.png")) << "only text";
        std::ofstream(dir.Path("file.txt")) << "a file where a folder is wanted";
        orv::test::WriteToneWav(dir.Path("tone.wav"));
        WriteClip(dir.Path("anim.png"), "", {TestPicture(16, 8, 0), TestPicture(16, 8, 1)}, 30);
        std::string error;
        ASSERT_TRUE(fxhost::WritePng(dir.Path("whole.png"), TestPicture(64, 36, 0), &error));
        const std::string whole = ReadFile(dir.Path("whole.png"));
        std::ofstream(dir.Path("cut.png"), std::ios::binary) << whole.substr(0, 60);
        fs::create_directories(dir.Root() / "mixed");
        ASSERT_TRUE(fxhost::WritePng(dir.Path("mixed/a.png"), TestPicture(64, 36, 0), &error));
        ASSERT_TRUE(fxhost::WritePng(dir.Path("mixed/b.png"), TestPicture(64, 32, 0), &error));
        const std::vector<std::string> before = FilesUnder(dir.Root());

        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            if (a.rfind("@", 0) == 0) {
                a = dir.Root().string() + a.substr(1);
            }
        }
        const ToolRun run = RunTool(args, dir.Root());
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        EXPECT_NE(run.err.find("tidewash-render: error: " ), std::string::npos) << Describe(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos)
            << "expected '" << c.message << "'\n" << Describe(run);
        EXPECT_FALSE(fs::exists(dir.Root() / "out")) << "no output folder is left behind";
        EXPECT_EQ(FilesUnder(dir.Root()), before) << "no file is added or removed";
    }
}

// ---- Finding the plugin --------------------------------------------------------------------------

// The tool copied out of the build into a folder of its own, as a user copies an unpacked
// release, and run there: --plugin, then FFGL_PLUGIN_PATH, then the folder beside it, then the
// system folder. "@real" is a folder holding the built plugin, "@fake" one holding a file of
// the plugin's name that is no plugin; neither is the build folder.
TEST(RenderToolPluginSearch, FindsThePluginInOrderAndNamesEveryPlaceItLooked) {
    const fs::path built = ORV_PLUGIN_PATH;
    const std::string name = built.filename().string();
    if (fs::exists(fs::path(ORV_SYSTEM_PLUGIN_DIR) / name)) {
        GTEST_SKIP() << "a plugin is installed in " << ORV_SYSTEM_PLUGIN_DIR
                     << "; the search would end there";
    }
    struct Case {
        const char* name;
        bool besideReal, besideFake;
        std::string pathVariable;  // "-": unset
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> messages;  // each must be in the error output
    };
    const std::vector<Case> cases = {
        {"nothing anywhere", false, false, "-", {"--list"}, 5,
         {"no plugin " + name + " found; looked in:", "FFGL_PLUGIN_PATH (not set)",
          "@tool (beside the tool)", std::string(ORV_SYSTEM_PLUGIN_DIR) + " (the system folder)",
          "--plugin PATH"}},
        {"empty variable", false, false, ":", {"--list"}, 5, {"FFGL_PLUGIN_PATH (empty)"}},
        {"variable without it", false, false, "@none:@fake-empty", {"--list"}, 5,
         {"@none (FFGL_PLUGIN_PATH)", "@fake-empty (FFGL_PLUGIN_PATH)", "@tool (beside the tool)"}},
        {"beside the tool", true, false, "-", {"--list"}, 0, {}},
        {"in the variable's second folder", false, false, "@none::@real", {"--list"}, 0, {}},
        {"--plugin over everything", false, true, "@fake", {"--list", "--plugin", "@real/" + name},
         0, {}},
        {"the variable before the folder beside", true, false, "@fake", {"--list"}, 5,
         {"cannot load the plugin", "@fake/" + name}},
        {"the folder beside before the variable's later folders", false, true, "@none:@real",
         {"--list"}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path tool = dir.Root() / "tool";
        fs::create_directories(tool);
        fs::copy_file(TIDEWASH_RENDER_PATH, tool / "tidewash-render");
        fs::create_directories(dir.Root() / "real");
        fs::copy_file(built, dir.Root() / "real" / name);
        fs::create_directories(dir.Root() / "fake");
        std::ofstream(dir.Root() / "fake" / name) << "not a plugin";
        fs::create_directories(dir.Root() / "fake-empty" / name);  // a folder of that name
        if (c.besideReal) {
            fs::copy_file(built, tool / name);
        }
        if (c.besideFake) {
            std::ofstream(tool / name) << "not a plugin";
        }
        auto expand = [&dir](std::string text) {
            for (std::string::size_type at = text.find('@'); at != std::string::npos;
                 at = text.find('@', at)) {
                text.replace(at, 1, dir.Root().string() + "/");
            }
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            args.push_back(expand(a));
        }
        const std::string variable =
            c.pathVariable == "-" ? "FFGL_PLUGIN_PATH=" : "FFGL_PLUGIN_PATH=" + expand(c.pathVariable);
        fs::create_directories(dir.Root() / "logs");
        const ToolRun run =
            FinishTool(orv::test::StartTool((tool / "tidewash-render").string(), args,
                                            dir.Root() / "logs", dir.Root(), {variable}));
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        for (const std::string& message : c.messages) {
            EXPECT_NE(run.err.find(expand(message)), std::string::npos)
                << "expected '" << expand(message) << "'\n" << Describe(run);
        }
        if (c.exitCode == 0) {
            EXPECT_NE(run.out.find("parameters"), std::string::npos) << Describe(run);
        }
        // Never the build's own plugin, found or named.
        EXPECT_EQ(run.err.find(built.parent_path().string() + "/"), std::string::npos)
            << Describe(run);
    }
}

}  // namespace
