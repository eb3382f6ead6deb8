// tidewash-render's command line (render/cli_options): every option in both spellings, the
// defaults and modes, and the refusals that name what is wrong.
// Nothing here needs GL or the plugin.
#include "render/cli_options.h"

#include <gtest/gtest.h>


namespace {

using namespace render;

// Only --set appears in both spellings here; each other option uses one of them, "--name value" or
// "--name=value", and the output folder comes through the short -o. Every value must land in its
// own field whichever way it was written.
TEST(RenderCommandLine, AcceptsEveryOptionInBothSpellings) {
    // Just the first '=' ends an option's name: "--set=Motion Mode=1" has to yield the setting
    // "Motion Mode=1", with its space and its second '=' intact.
    const ParseResult r = ParseArguments({"--plugin", "fx.so", "--input=shots/f%04d.png",
                                          "-o", "out/x", "--set", "Material=Sparks",
                                          "--set=Motion Mode=1", "--size", "640x360",
                                          "--frames=12", "--fps", "25", "--bpm=98.5",
                                          "--every", "3", "--codec", "hap_alpha"});
    ASSERT_TRUE(r.ok) << r.error;
    const RenderOptions& o = r.options;
    // No argument above picks a mode, so the parser must settle on rendering by itself.
    EXPECT_EQ(o.mode, Mode::kRender);
    EXPECT_EQ(o.pluginPath, "fx.so");
    EXPECT_EQ(o.inputKind, InputKind::kPngFiles);
    EXPECT_EQ(o.inputPath, "shots/f%04d.png");
    EXPECT_EQ(o.outputDir, "out/x");
    // Repeated --set arguments add up in command-line order, whereas a second --out is refused in
    // the table below. The text stays unsplit NAME=VALUE.
    EXPECT_EQ(o.settings, (std::vector<std::string>{"Material=Sparks", "Motion Mode=1"}));
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 360);
    EXPECT_EQ(o.frames, 12);
    EXPECT_DOUBLE_EQ(o.fps, 25.0);
    EXPECT_TRUE(o.fpsGiven) << "--fps given overrides a clip's own timing";
    EXPECT_DOUBLE_EQ(o.bpm, 98.5);
    EXPECT_EQ(o.every, 3);
    EXPECT_EQ(o.codec, "hap_alpha") << "checked later, against the output's file name";
}

TEST(RenderCommandLine, DefaultsToTheDemoClipAndPicksModes) {
    // An output folder alone makes a complete render command; even --plugin may be left out at
    // this stage.
    const ParseResult render = ParseArguments({"--out", "o"});
    ASSERT_TRUE(render.ok) << render.error;
    EXPECT_EQ(render.options.inputKind, InputKind::kDemoClip);
    EXPECT_EQ(render.options.demoClip, DemoClipKind::kFigure);
    EXPECT_EQ(render.options.width, 0) << "0 means: the input's size";
    EXPECT_EQ(render.options.frames, 0) << "0 means: the whole input";
    // Width and frames use 0 for "not given", but --every has a real default of 1, and an explicit
    // 0 is refused below.
    EXPECT_EQ(render.options.every, 1);
    EXPECT_FALSE(render.options.fpsGiven) << "a clip's own timing drives the host clock";
    EXPECT_TRUE(render.options.codec.empty());

    const ParseResult backdrop = ParseArguments({"--demo", "backdrop", "--out", "o"});
    ASSERT_TRUE(backdrop.ok) << backdrop.error;
    EXPECT_EQ(backdrop.options.demoClip, DemoClipKind::kBackdrop);

    // --list needs no output folder and accepts --plugin, though it refuses --set.
    const ParseResult list = ParseArguments({"--list", "--plugin", "p.so"});
    ASSERT_TRUE(list.ok) << list.error;
    EXPECT_EQ(list.options.mode, Mode::kList);

    // The folder is the value of --demo-set itself and ends up in outputDir, so no --out is
    // needed.
    const ParseResult set = ParseArguments({"--demo-set", "out/demo"});
    ASSERT_TRUE(set.ok) << set.error;
    EXPECT_EQ(set.options.mode, Mode::kDemoSet);
    EXPECT_EQ(set.options.outputDir, "out/demo");

    // No output folder is given, yet this parses: -h lifts the demand that an empty command line
    // fails on.
    const ParseResult help = ParseArguments({"--frames", "3", "-h"});
    ASSERT_TRUE(help.ok) << help.error;
    EXPECT_EQ(help.options.mode, Mode::kHelp);
}

TEST(RenderCommandLine, RefusesBadCommandsNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of the error
    };
    // The bad-number rows all carry a valid --out, so a missing folder cannot be the reason for
    // the refusal. They probe the edges: 16385 is too wide, "0x10" has zero width, "30fps" has
    // trailing text. "nan" needs care because it compares false with any bound, so a plain "value
    // <= 0" test would let it through. "--codec" and "--codec=" differ too: the first lacks a
    // value, the second has an empty one.
    const Case cases[] = {
        {{}, "no output folder"},
        {{"--list", "--demo-set", "d"}, "cannot be combined"},
        {{"--list", "--set", "Amount=1"}, "--list cannot be combined with --set"},
        {{"--demo-set", "d", "--frames", "3"}, "--demo-set cannot be combined with --frames"},
        {{"--demo-set", "d", "--codec", "hap"}, "--demo-set cannot be combined with --codec"},
        {{"--out", "o.mov", "--codec"}, "--codec needs a value"},
        {{"--out", "o.mov", "--codec="}, "--codec needs a name"},
        {{"--out", "o", "--input", "a.png", "--demo", "figure"}, "give one"},
        {{"--out", "o", "--bogus"}, "unknown option '--bogus'"},
        {{"--out", "o", "stray"}, "unexpected argument 'stray'"},
        {{"--out"}, "--out needs a value"},
        {{"--out", "o", "--list=yes"}, "--list takes no value"},
        {{"--out", "o", "--out", "p"}, "--out is given twice"},
        {{"--out", "o", "--set", "Amount"}, "NAME=VALUE"},
        {{"--out", "o", "--set", "=1"}, "NAME=VALUE"},
        {{"--out", "o", "--demo", "dancer"}, "'figure' or 'backdrop'"},
        {{"--out", "o", "--size", "640"}, "--size takes"},
        {{"--out", "o", "--size", "0x10"}, "--size takes"},
        {{"--out", "o", "--size", "16385x10"}, "--size takes"},
        {{"--out", "o", "--size", "64x-1"}, "--size takes"},
        {{"--out", "o", "--frames", "0"}, "--frames takes"},
        {{"--out", "o", "--frames", "2.5"}, "--frames takes"},
        {{"--out", "o", "--frames", "-3"}, "--frames takes"},
        {{"--out", "o", "--fps", "0"}, "--fps takes"},
        {{"--out", "o", "--fps", "nan"}, "--fps takes"},
        {{"--out", "o", "--fps", "30fps"}, "--fps takes"},
        {{"--out", "o", "--bpm", "-1"}, "--bpm takes"},
        {{"--out", "o", "--bpm", "inf"}, "--bpm takes"},
        {{"--out", "o", "--every", "0"}, "--every takes"},
    };
    for (const Case& c : cases) {
        // The joined command line identifies the failing row, since all rows share the same two
        // checks.
        std::string joined;
        for (const std::string& a : c.args) {
            joined += a + " ";
        }
        const ParseResult r = ParseArguments(c.args);
        EXPECT_FALSE(r.ok) << joined;
        // Matching a part of the message leaves the wording around it free to change.
        EXPECT_NE(r.error.find(c.message), std::string::npos)
            << joined << "\n  error: " << r.error << "\n  expected to contain: " << c.message;
    }
}

}  // namespace
