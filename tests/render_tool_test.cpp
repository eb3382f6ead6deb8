// tidewash-render's pure parts: the command line, parameter resolution against a hand-written
// table, the demo clip, alpha conversion, the contact sheet, input sequences, the output folder
// and the progress text. Nothing here needs GL or the plugin.
//
// Sections: helpers; command line; parameters; demo clip; alpha; contact sheet; input
// sequences; output folder; host clock and progress.
#include "support/temp_dir.h"
#include "fxhost/png_io.h"
#include "render/cli_options.h"
#include "render/contact_sheet.h"
#include "render/demo_clip.h"
#include "render/demo_set.h"
#include "render/frame_source.h"
#include "render/output_folder.h"
#include "render/parameter_table.h"
#include "render/pixel_alpha.h"
#include "render/progress.h"
#include "render/render_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fxhost::ImageRGBA8;
using namespace render;

// ---- Helpers ----------------------------------------------------------------------------------

// A folder of its own per test, removed afterwards.
class TempDir : public orv::test::TempDir {
public:
    // Only the name handed to the shared base is set here. The tests reach the folder through the
    // inherited Root() and Path(), so each test that declares a `TempDir dir` builds its paths
    // from that object.
    TempDir() : orv::test::TempDir("render_tool_test") {}
};

// The unnamed stream is destroyed at the end of the statement, so the text is flushed and the file
// closed before the caller goes on. Opening also truncates, and later tests use that to spoil a
// PNG that was already checked and to overwrite old frames.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ASSERT_TRUE leaves only this helper, not the test that called it, and it compiles only in a
// function returning void. The colour is arbitrary and opaque, because the planning tests look at
// sizes alone.
void WriteImage(const std::string& path, int width, int height) {
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(path, ImageRGBA8(width, height, 10, 20, 30, 255), &error))
        << error;
}

// The weights add up to 1, so white gives 1.0 and the grey 51,51,51 gives 0.2. Alpha is ignored:
// the result is the straight brightness only where alpha is 255, and the callers use it only on
// such pixels.
double Luma(const std::uint8_t* p) { return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0; }

// ---- Command line -----------------------------------------------------------------------------

TEST(RenderCommandLine, AcceptsEveryOptionInBothSpellings) {
    // Besides the two spellings, this covers -o as the short form of --out and an option that may
    // be repeated. In "--set=Motion Mode=1" the first '=' ends the option name and the rest,
    // "Motion Mode=1", must arrive whole as the setting.
    const ParseResult r = ParseArguments({"--plugin", "fx.so", "--input=shots/f%04d.png",
                                          "-o", "out/x", "--set", "Material=Sparks",
                                          "--set=Motion Mode=1", "--size", "640x360",
                                          "--frames=12", "--fps", "25", "--bpm=98.5",
                                          "--every", "3", "--codec", "hap_alpha"});
    ASSERT_TRUE(r.ok) << r.error;
    const RenderOptions& o = r.options;
    EXPECT_EQ(o.mode, Mode::kRender);
    EXPECT_EQ(o.pluginPath, "fx.so");
    // The kind has to follow from the argument's text, since the test creates no such files and
    // the parser has nothing on disk to look at.
    EXPECT_EQ(o.inputKind, InputKind::kPngFiles);
    EXPECT_EQ(o.inputPath, "shots/f%04d.png");
    EXPECT_EQ(o.outputDir, "out/x");
    // Settings stay as raw NAME=VALUE text in the order given. They are matched to parameters
    // later by ResolveSetting, which needs a parameter table that the parser does not have.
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
    const ParseResult render = ParseArguments({"--out", "o"});
    ASSERT_TRUE(render.ok) << render.error;
    EXPECT_EQ(render.options.inputKind, InputKind::kDemoClip);
    EXPECT_EQ(render.options.demoClip, DemoClipKind::kFigure);
    EXPECT_EQ(render.options.width, 0) << "0 means: the input's size";
    EXPECT_EQ(render.options.frames, 0) << "0 means: the whole input";
    EXPECT_EQ(render.options.every, 1);
    EXPECT_FALSE(render.options.fpsGiven) << "a clip's own timing drives the host clock";
    EXPECT_TRUE(render.options.codec.empty());

    const ParseResult backdrop = ParseArguments({"--demo", "backdrop", "--out", "o"});
    ASSERT_TRUE(backdrop.ok) << backdrop.error;
    EXPECT_EQ(backdrop.options.demoClip, DemoClipKind::kBackdrop);

    // --list writes no pictures, so it must parse without --out. --plugin is allowed beside it,
    // whereas --set is refused in the next test.
    const ParseResult list = ParseArguments({"--list", "--plugin", "p.so"});
    ASSERT_TRUE(list.ok) << list.error;
    EXPECT_EQ(list.options.mode, Mode::kList);

    // The value of --demo-set takes the place of --out: it lands in outputDir, and no separate
    // output option is needed.
    const ParseResult set = ParseArguments({"--demo-set", "out/demo"});
    ASSERT_TRUE(set.ok) << set.error;
    EXPECT_EQ(set.options.mode, Mode::kDemoSet);
    EXPECT_EQ(set.options.outputDir, "out/demo");

    // This command has no --out, which by itself is an error, as the empty command in the next
    // test shows. Help must win over that check, and also over options that came before it.
    const ParseResult help = ParseArguments({"--frames", "3", "-h"});
    ASSERT_TRUE(help.ok) << help.error;
    EXPECT_EQ(help.options.mode, Mode::kHelp);
}

TEST(RenderCommandLine, RefusesBadCommandsNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of the error
    };
    // The render cases carry an --out wherever its absence would otherwise be reported first, so
    // the message tested belongs to the argument under test. The values nan and inf matter because
    // number parsers commonly accept them as words: nan compares false with both limits, so a
    // check written as "below the minimum or above the maximum" would let it through.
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
        // The rebuilt command names the failing case in the output. It is empty for the first
        // case, which passes no arguments at all.
        std::string joined;
        for (const std::string& a : c.args) {
            joined += a + " ";
        }
        const ParseResult r = ParseArguments(c.args);
        EXPECT_FALSE(r.ok) << joined;
        EXPECT_NE(r.error.find(c.message), std::string::npos)
            << joined << "\n  error: " << r.error << "\n  expected to contain: " << c.message;
    }
}

// ---- Parameters -------------------------------------------------------------------------------

// A table shaped like the plugin's (names with '_', display names with blanks, options with
// labels), plus one of each other kind the resolution treats differently.
std::vector<ParamDescriptor> Table() {
    std::vector<ParamDescriptor> t;
    auto range = [&t](const char* name, const char* shown, float def, float lo, float hi) {
        ParamDescriptor p;
        // The index is taken before the push, so it equals the parameter's position in the vector.
        // The list test relies on this when it looks for parameter p on line p.index + 1, so rows
        // may be added only through these helpers or by the same rule.
        p.index = static_cast<FFUInt32>(t.size());
        p.name = name;
        p.displayName = shown;
        p.defaultValue = def;
        p.minimum = lo;
        p.maximum = hi;
        t.push_back(p);
        // The pointer goes into the vector and holds only until the next push_back, which may move
        // the elements. The callers below therefore change the type or default text at once,
        // before adding another row.
        return &t.back();
    };
    auto option = [&t](const char* name, const char* shown, std::vector<std::string> labels,
                       std::vector<float> values) {
        ParamDescriptor p;
        p.index = static_cast<FFUInt32>(t.size());
        p.name = name;
        p.displayName = shown;
        p.type = ffgl::kParamOption;
        // An option's range covers its indices, so two labels give a maximum of 1. At least one
        // label is required, since size() is unsigned and 0 - 1 would wrap, and `values` must be
        // at least as long as `labels`.
        p.maximum = static_cast<float>(labels.size() - 1);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            p.labels.push_back({labels[i], values[i]});
        }
        t.push_back(p);
    };
    range("Amount", "Amount", 0.5f, 0.0f, 1.0f);                      // 0
    range("Motion_Decay", "Motion Decay", 0.92f, 0.0f, 0.99f);        // 1
    option("Motion_Mode", "Motion Mode", {"No Motion", "Motion"}, {0, 1});  // 2
    range("Motion", "Motion", 1.0f, 0.0f, 1.0f);                      // 3
    // The label "2" sits at index 3 on purpose. "Material=2" then has two possible readings, index
    // 2 (Sparks) or the label at index 3, and the tests settle that the label wins and sends 3.
    option("Material", "Material", {"None", "Auto", "Sparks", "2"}, {0, 1, 2, 3});  // 4
    // Values other than the index: the host must send the label's value.
    option("Blend", "Blend Mode", {"Add", "Screen"}, {0.25f, 0.75f});  // 5
    range("Inertia", "Inertia", 1.0f, 0.0f, 2.0f);                    // 6
    ParamDescriptor* flag = range("Freeze", "Freeze", 0.0f, 0.0f, 1.0f);  // 7
    flag->type = ffgl::kParamBoolean;
    ParamDescriptor* count = range("Copies", "Copies", 2.0f, 1.0f, 8.0f);  // 8
    count->type = ffgl::kParamInteger;
    ParamDescriptor* text = range("Caption", "Caption", 0.0f, 0.0f, 1.0f);  // 9
    text->type = ffgl::kParamText;
    text->defaultText = "hello";
    // A display name that is another parameter's name, and a loose clash.
    range("Gain_A", "Level", 0.5f, 0.0f, 1.0f);   // 10
    // Together with the row above, this makes "Level" both the display name of parameter 10 and
    // the real name of parameter 11. The lookup has to try exact names over the whole table before
    // display names, or it would stop at 10.
    range("Level", "Gain B", 0.5f, 0.0f, 1.0f);   // 11
    range("Edge_Soft", "Soft", 0.5f, 0.0f, 1.0f);  // 12
    // "edge_soft" differs from Edge_Soft in case and from this name in the '_', so it matches
    // neither exactly. With both differences ignored it matches the two of them, and the resolver
    // must report that and not pick the first.
    range("edge soft", "Softer", 0.5f, 0.0f, 1.0f);  // 13
    return t;
}

TEST(RenderParameters, ResolvesNamesDisplayNamesLabelsAndIndices) {
    struct Case {
        std::string assignment;
        FFUInt32 index;
        float value;
    };
    const Case cases[] = {
        {"Amount=0.25", 0, 0.25f},
        {" Amount = 1 ", 0, 1.0f},              // blanks around name and value
        {"Motion_Decay=0.99", 1, 0.99f},        // the maximum, compared as float
        {"Motion Decay=0", 1, 0.0f},            // by display name
        {"motion decay=0.5", 1, 0.5f},          // ignoring case
        {"MOTION_decay=0.5", 1, 0.5f},          // '_' and ' ' alike
        {"Motion Mode=Motion", 2, 1.0f},        // option by label
        {"Motion_Mode=motion", 2, 1.0f},        // label ignoring case
        {"Motion Mode=0", 2, 0.0f},             // option by index
        {"Motion=0.3", 3, 0.3f},                // "Motion" is not "Motion Mode"
        {"Material=Sparks", 4, 2.0f},
        {"Material=2", 4, 3.0f},                // a label spelled as a number wins over index 2
        {"Material=1", 4, 1.0f},
        {"Blend Mode=Screen", 5, 0.75f},        // the label's value, not its index
        {"Blend=1", 5, 0.75f},                  // index 1 sends label 1's value
        {"Inertia=2", 6, 2.0f},                 // ranges other than 0..1 in their own units
        {"Freeze=on", 7, 1.0f},
        {"Freeze=FALSE", 7, 0.0f},
        {"Copies=8", 8, 8.0f},
        {"Level=0.1", 11, 0.1f},                // an exact name beats another's display name
        {"Gain A=0.2", 10, 0.2f},
    };
    const auto table = Table();
    // Each case runs one assignment through name lookup and then value parsing. The index shows
    // which parameter was found and the value shows what would be sent to it, so a right value on
    // the wrong parameter still fails.
    for (const Case& c : cases) {
        const ResolveResult r = ResolveSetting(table, c.assignment);
        // This has to be an ASSERT, because the following lines dereference the optional.
        ASSERT_TRUE(r.setting.has_value()) << c.assignment << ": " << r.error;
        EXPECT_EQ(r.setting->index, c.index) << c.assignment;
        // The value starts as decimal text while the expectation is a float literal.
        // EXPECT_FLOAT_EQ allows four units in the last place, so the parser may go through double
        // first.
        EXPECT_FLOAT_EQ(r.setting->value, c.value) << c.assignment;
        EXPECT_FALSE(r.setting->isText) << c.assignment;
    }

    const ResolveResult text = ResolveSetting(table, "Caption=Good night = sleep");
    ASSERT_TRUE(text.setting.has_value()) << text.error;
    EXPECT_TRUE(text.setting->isText);
    EXPECT_EQ(text.setting->text, "Good night = sleep") << "only the first '=' splits";
}

TEST(RenderParameters, LabelAndIndexSelectTheSameValueForEveryLabel) {
    const auto table = Table();
    for (const ParamDescriptor& p : table) {
        // Parameters without labels drop out here, as the loop body never runs for them. For the
        // options, the label route uses the parameter's name and the index route its display name,
        // so the two ways of naming are compared as well.
        for (std::size_t i = 0; i < p.labels.size(); ++i) {
            const std::string byLabel = p.name + "=" + p.labels[i].label;
            const ResolveResult a = ResolveSetting(table, byLabel);
            ASSERT_TRUE(a.setting.has_value()) << byLabel << ": " << a.error;
            // Exact equality is intended: the label's stored value should be handed on as it is,
            // without a calculation that could round it.
            EXPECT_EQ(a.setting->value, p.labels[i].value) << byLabel;
            // A label that reads as a number shadows that index ("Material=2" is the label
            // "2"), so such indices are checked in the table above instead.
            const bool shadowed = std::any_of(
                p.labels.begin(), p.labels.end(),
                [i](const ParamLabel& l) { return l.label == std::to_string(i); });
            // In this table the only index skipped is 2 of Material. Its index 3 is still checked,
            // because no label is spelled "3".
            if (shadowed) {
                continue;
            }
            const std::string byIndex = p.displayName + "=" + std::to_string(i);
            const ResolveResult b = ResolveSetting(table, byIndex);
            ASSERT_TRUE(b.setting.has_value()) << byIndex << ": " << b.error;
            EXPECT_EQ(b.setting->index, a.setting->index) << byIndex;
            EXPECT_EQ(b.setting->value, a.setting->value) << byIndex;
        }
    }
}

TEST(RenderParameters, RefusesUnknownNamesAndBadValuesSayingWhatFits) {
    struct Case {
        std::string assignment;
        std::string message;
    };
    // Several cases lie just beyond a limit that an accepted case touches: Motion_Decay takes 0.99
    // but not 1, Copies takes 8 but not 9, Material takes index 3 but not 4. "Motion Mod" shows
    // that the beginning of a name is not enough, and "Copies=2.5" that being in range does not
    // excuse a fraction.
    const Case cases[] = {
        {"Amout=1", "unknown parameter 'Amout'"},
        {"Motion Mod=1", "unknown parameter"},
        {"=1", "names no parameter"},
        {"Amount", "not NAME=VALUE"},
        {"Amount=", "bad value '' for Amount"},
        {"Amount=lots", "expected a number from 0 to 1"},
        {"Amount=0.5x", "bad value"},
        {"Amount=nan", "bad value"},
        {"Amount=1.01", "out of range"},
        {"Amount=-0.01", "out of range"},
        {"Inertia=2.5", "from 0 to 2"},
        {"Motion_Decay=1", "out of range"},
        {"Material=Glitter", "expected one of None, Auto, Sparks, 2, or an index from 0 to 3"},
        {"Material=4", "bad value '4'"},
        {"Material=-1", "bad value"},
        {"Material=1.5", "bad value"},
        {"Freeze=maybe", "on/off"},
        {"Copies=2.5", "a whole number from 1 to 8"},
        {"Copies=9", "out of range"},
        {"edge_soft=0.5", "ambiguous"},  // loose match of two parameters
    };
    const auto table = Table();
    for (const Case& c : cases) {
        const ResolveResult r = ResolveSetting(table, c.assignment);
        // A result carries either a setting or an error text. The two checks together make sure
        // that a refused assignment leaves no usable setting and also says why.
        EXPECT_FALSE(r.setting.has_value()) << c.assignment;
        EXPECT_NE(r.error.find(c.message), std::string::npos)
            << c.assignment << "\n  error: " << r.error << "\n  expected: " << c.message;
    }
}

TEST(RenderParameters, ListShowsOneAlignedLinePerParameterWithLabels) {
    const auto table = Table();
    const std::string text = FormatParameterList(table);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text closed by a newline is collected: "a\nb\n" gives two lines, while "a\nb" gives
    // one. If the list lost its last newline, the final row would be missing and the count below
    // would fail.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    ASSERT_EQ(lines.size(), table.size() + 1) << text;
    // The table has 14 rows, so the widest index is 13 with two digits, and a right-aligned '#'
    // stands in column 1. With ten rows or fewer the column could shrink and this position would
    // change.
    EXPECT_EQ(lines[0].find("#"), 1u) << "the index column is right-aligned";
    const std::size_t nameColumn = lines[0].find("name");
    const std::size_t typeColumn = lines[0].find("type");
    for (const ParamDescriptor& p : table) {
        const std::string& line = lines[p.index + 1];
        // Here find returns the first match, so this checks both that the name starts under its
        // heading and that it does not occur earlier in the line. The display name is then
        // searched only after the name, because for rows such as Amount the two are the same word.
        EXPECT_EQ(line.find(p.name), nameColumn) << line;
        EXPECT_NE(line.find(p.displayName, nameColumn + p.name.size()), std::string::npos)
            << line;
        // This also requires that nothing to the left of the type column contains the type's name.
        // Keep that in mind when adding a row to Table().
        EXPECT_EQ(line.find(TypeName(p.type)), typeColumn) << line;
    }
    EXPECT_NE(lines[3].find("No Motion (0)"), std::string::npos) << "option default by label";
    EXPECT_NE(lines[3].find("0 No Motion, 1 Motion"), std::string::npos) << lines[3];
    EXPECT_NE(lines[2].find("0..0.99"), std::string::npos) << lines[2];
    EXPECT_NE(lines[10].find("\"hello\""), std::string::npos) << "text default: " << lines[10];
}

// ---- Demo clip --------------------------------------------------------------------------------

TEST(RenderDemoClip, IsDeterministicPremultipliedAndMoves) {
    for (DemoClipKind kind : {DemoClipKind::kFigure, DemoClipKind::kBackdrop}) {
        const ImageRGBA8 a = DrawDemoFrame(kind, 17, 160, 90);
        const ImageRGBA8 b = DrawDemoFrame(kind, 17, 160, 90);
        ASSERT_EQ(a.width, 160);
        ASSERT_EQ(a.height, 90);
        EXPECT_EQ(a.pixels, b.pixels) << DemoClipName(kind) << ": same frame, same picture";
        EXPECT_NE(a.pixels, DrawDemoFrame(kind, 18, 160, 90).pixels)
            << DemoClipName(kind) << ": the figure walks between frames 17 and 18";
        // A later period repeats the same frame exactly, negative frames included.
        EXPECT_EQ(a.pixels, DrawDemoFrame(kind, 17 + kDemoClipPeriod, 160, 90).pixels);
        // The % operator in C++ keeps the sign of its left side, so for a negative frame a bare
        // remainder would be negative too. The frame has to be brought back into 0..period-1
        // before the pose is worked out.
        EXPECT_EQ(a.pixels, DrawDemoFrame(kind, 17 - kDemoClipPeriod, 160, 90).pixels);
        for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
            // In premultiplied form no colour channel can exceed its alpha. ASSERT stops at the
            // first bad byte, where EXPECT could print thousands of failures for one picture.
            ASSERT_LE(a.pixels[i], a.pixels[i + 3]) << "colour above alpha at byte " << i;
            ASSERT_LE(a.pixels[i + 1], a.pixels[i + 3]);
            ASSERT_LE(a.pixels[i + 2], a.pixels[i + 3]);
        }
    }
    // A size without pixels must give an empty picture, with no division by the width or height on
    // the way.
    EXPECT_TRUE(DrawDemoFrame(DemoClipKind::kFigure, 0, 0, 10).pixels.empty());
}

TEST(RenderDemoClip, ChoreographyWalksStopsAndTurnsAndLoopsSeamlessly) {
    // Walking stretches move the feet; standing stretches hold them still.
    EXPECT_LT(PoseAt(0).centerX, PoseAt(20).centerX) << "walks in to the right";
    EXPECT_GT(PoseAt(0).strideAmount, 0.0);
    // The comparison is exact, not near: during the stop the position must be one held value,
    // since even a tiny drift would count as movement.
    EXPECT_EQ(PoseAt(31).centerX, PoseAt(44).centerX) << "stops dead";
    EXPECT_EQ(PoseAt(31).strideAmount, 0.0);
    // The stop is abrupt: full walking speed right up to it.
    EXPECT_NEAR(PoseAt(30).centerX - PoseAt(29).centerX, PoseAt(1).centerX - PoseAt(0).centerX,
                1e-9);
    // Directions are compared by cosine because an angle may have gained whole turns: 0 and 2 pi
    // face the same way although the numbers differ. The loop check below needs this for the same
    // reason.
    EXPECT_NEAR(std::cos(PoseAt(45).facing), 1.0, 1e-9) << "faces the viewer before the turn";
    EXPECT_NEAR(std::cos(PoseAt(70).facing), -1.0, 1e-9) << "shows its back after it";
    EXPECT_GT(PoseAt(80).armRaise, 0.99);
    EXPECT_GT(PoseAt(100).centerX, PoseAt(110).centerX) << "walks back to the left";
    // The last frame of a period leads into the first one without a jump.
    const FigurePose last = PoseAt(kDemoClipPeriod - 1);
    // The last pose must equal the first to within 1e-9, not just lie one walking step before it.
    // A change to the timeline has to end the period at the starting place, facing the same way
    // and with the arm equally raised.
    const FigurePose first = PoseAt(0);
    EXPECT_NEAR(last.centerX, first.centerX, 1e-9);
    EXPECT_NEAR(std::cos(last.facing), std::cos(first.facing), 1e-9);
    EXPECT_NEAR(last.armRaise, first.armRaise, 1e-9);
}

TEST(RenderDemoClip, FigureIsTheAlphaAndTheWallStaysUnderTheLumaKey) {
    // The same frame in both variants: where the figure is absent the wall shows, where it is
    // solid the figure shows. The plugin's luma key opens between 0.08 and 0.16 by default
    // (0.12 +- 0.04), so the wall must stay below 0.08 and the figure above 0.16.
    for (int frame : {0, 20, 55, 100}) {
        // Both variants are drawn for the same frame number, so the pose and the coverage agree
        // pixel by pixel. That lets the alpha of the first picture tell which pixels of the opaque
        // second one are wall and which are figure.
        const ImageRGBA8 figure = DrawDemoFrame(DemoClipKind::kFigure, frame, 240, 135);
        const ImageRGBA8 backdrop = DrawDemoFrame(DemoClipKind::kBackdrop, frame, 240, 135);
        // Pixels with partial alpha, at the figure's edge, are counted in neither number. The
        // brightness limits do not apply to them, since there the figure and the wall are mixed.
        int solid = 0;
        int empty = 0;
        for (int y = 0; y < 135; ++y) {
            for (int x = 0; x < 240; ++x) {
                const std::uint8_t* f = figure.At(x, y);
                const std::uint8_t* b = backdrop.At(x, y);
                ASSERT_EQ(b[3], 255) << "the backdrop variant is opaque";
                if (f[3] == 0) {
                    ++empty;
                    EXPECT_EQ(f[0] + f[1] + f[2], 0) << "transparent pixels carry no colour";
                    ASSERT_LT(Luma(b), 0.08) << "wall at " << x << "," << y;
                } else if (f[3] == 255) {
                    ++solid;
                    // The figure picture is premultiplied, but at alpha 255 that equals the
                    // straight colour, so Luma can be used on it directly.
                    ASSERT_GT(Luma(f), 0.16) << "figure at " << x << "," << y;
                    // Alpha that rounds to 255 may still let 1/510 of the wall through.
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_LE(std::abs(f[c] - b[c]), 1) << "the solid figure covers the wall";
                    }
                }
            }
        }
        // The figure is about 0.8 of the picture high: a few thousand of its 32400 pixels.
        EXPECT_GT(solid, 1500) << "frame " << frame;
        // 240 x 135 is 32400 pixels, so this leaves fewer than 12400 for the figure and its soft
        // edge. The two counts also keep the checks above from passing on a blank or a fully
        // covered picture, where one of the branches would never run.
        EXPECT_GT(empty, 20000) << "frame " << frame;
    }
}

TEST(RenderDemoClip, FigureKeepsItsProportionsAtAnySize) {
    // The figure's height is a fixed share of the picture height at any size and aspect.
    auto heightShare = [](int width, int height) {
        // Frame 40 lies inside the stop between frames 31 and 44, so the figure stands still and
        // only the picture size differs between the calls.
        const ImageRGBA8 image = DrawDemoFrame(DemoClipKind::kFigure, 40, width, height);
        // Rows count upwards from the bottom, so the top of the figure is the largest y. The start
        // values lie outside the picture: if no pixel qualifies, the result is (-1 - height + 1) /
        // height = -1, which fails the range check below.
        int top = -1;
        int bottom = height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (image.At(x, y)[3] > 127) {
                    top = std::max(top, y);
                    bottom = std::min(bottom, y);
                }
            }
        }
        // The + 1 counts both end rows: a figure from row 10 to row 99 is 90 rows high.
        return static_cast<double>(top - bottom + 1) / height;
    };
    const double reference = heightShare(480, 270);
    EXPECT_GT(reference, 0.7);
    EXPECT_LT(reference, 0.9);
    // The coverage threshold can fall one pixel either way at each size: one pixel of each.
    EXPECT_NEAR(heightShare(160, 90), reference, 1.0 / 90.0 + 1.0 / 270.0);
    // A portrait picture would expose a figure scaled by the width. The margin here is 1/300 +
    // 1/270, about 0.007, roughly half of what the 90-row picture is allowed.
    EXPECT_NEAR(heightShare(200, 300), reference, 1.0 / 300.0 + 1.0 / 270.0);
}

TEST(RenderDemoClip, DemoSetSettingsAreValidForThePluginTable) {
    // Every demo setting names a parameter in the shape the plugin reports (display names).
    const std::vector<ParamDescriptor> table = [] {
        // This is a separate, smaller table with the parameters the demo runs set. A run that uses
        // another parameter or a new label needs it added here, or ResolveSetting finds nothing
        // and the test fails.
        std::vector<ParamDescriptor> t;
        auto add = [&t](const char* name, FFUInt32 type, std::vector<std::string> labels,
                        float hi) {
            ParamDescriptor p;
            p.index = static_cast<FFUInt32>(t.size());
            p.name = name;
            p.displayName = name;
            std::replace(p.displayName.begin(), p.displayName.end(), '_', ' ');
            p.type = type;
            p.maximum = hi;
            for (std::size_t i = 0; i < labels.size(); ++i) {
                // These labels carry their own index as value, unlike Blend in Table(), where the
                // two differ on purpose.
                p.labels.push_back({labels[i], static_cast<float>(i)});
            }
            t.push_back(p);
        };
        add("Amount", ffgl::kParamStandard, {}, 1.0f);
        add("Glow", ffgl::kParamStandard, {}, 1.0f);
        add("Motion_Mode", ffgl::kParamOption, {"No Motion", "Motion"}, 1.0f);
        add("Studio_3D", ffgl::kParamStandard, {}, 1.0f);
        add("Inertia", ffgl::kParamStandard, {}, 2.0f);
        add("Scope", ffgl::kParamOption, {"Full Frame", "Person"}, 1.0f);
        add("Mask_Source", ffgl::kParamOption, {"Alpha (OrvAlpha)", "Luma Key"}, 1.0f);
        return t;
    }();
    std::set<std::string> names;
    for (const DemoRun& run : DemoSet()) {
        // insert reports false in `second` when the name was already there. Names must differ
        // because they serve as folder names, and two runs sharing one would write over each
        // other.
        EXPECT_TRUE(names.insert(run.name).second) << "folder names differ: " << run.name;
        for (const std::string& s : run.settings) {
            const ResolveResult r = ResolveSetting(table, s);
            EXPECT_TRUE(r.setting.has_value()) << run.name << ": " << r.error;
        }
    }
    EXPECT_GE(DemoSet().size(), 3u);
}

// ---- Alpha ------------------------------------------------------------------------------------

TEST(RenderAlpha, RoundTripsExactlyInPremultipliedFormAndBoundsStraightLoss) {
    // Every (colour, alpha) pair once.
    ImageRGBA8 straight(256, 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            // The column is the colour and the row is the alpha, so 256 x 256 texels hold all
            // 65536 pairs. Green and blue carry 255 - c and c / 2, so channels swapped by mistake
            // do not go unnoticed.
            std::uint8_t* p = straight.At(c, a);
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(255 - c);
            p[2] = static_cast<std::uint8_t>(c / 2);
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
    ImageRGBA8 pm = straight;
    Premultiply(&pm);
    ImageRGBA8 back = pm;
    Unpremultiply(&back);
    // The chain is straight, premultiplied, straight again, premultiplied again. The last step can
    // return to the same value because un-premultiplying is off by at most half a step, and
    // multiplying by a / 255 only shrinks that, so rounding lands on the old number.
    ImageRGBA8 again = back;
    Premultiply(&again);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            for (int ch = 0; ch < 3; ++ch) {
                const int s = straight.At(c, a)[ch];
                const int p = pm.At(c, a)[ch];
                // For example, colour 200 at alpha 128 is 100.39 and becomes 100. Exact halves
                // cannot occur, because 255 is odd, so the rule for rounding ties plays no part.
                ASSERT_EQ(p, static_cast<int>(std::lround(s * a / 255.0)))
                    << "premultiply rounds to nearest, c " << s << " a " << a;
                ASSERT_LE(p, a);
                // Un-premultiplying and premultiplying again gives the same 8-bit value: what
                // the plugin wrote is what a premultiplying reader of the PNG gets back.
                ASSERT_EQ(again.At(c, a)[ch], p) << "c " << s << " a " << a;
                if (a == 0) {
                    ASSERT_EQ(back.At(c, a)[ch], 0) << "no colour under zero alpha";
                } else {
                    // Straight colour is lost only to the 8-bit premultiplied step: half a step
                    // of 1/a, scaled back by 255/a, plus the final rounding.
                    ASSERT_LE(std::abs(back.At(c, a)[ch] - s), 255.0 / (2.0 * a) + 0.5)
                        << "c " << s << " a " << a;
                }
            }
            ASSERT_EQ(back.At(c, a)[3], a);
        }
    }
    // Full alpha is untouched in both directions.
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(back.At(c, 255)[0], c);
        ASSERT_EQ(pm.At(c, 255)[0], c);
    }
}

// ---- Contact sheet ----------------------------------------------------------------------------

TEST(RenderContactSheet, LayoutFitsEveryPairWithoutOverlapOrEmptyRows) {
    // The expected thumbnail sizes come from dividing both sides by the same whole factor. A width
    // of 1000 divided by 4 is 250 and too wide, so 5 is used, while 241 only just exceeds the
    // limit and is halved to 120.5, stored as 121.
    struct Case {
        int width, height, count;
        int thumbWidth, thumbHeight;  // expected
    };
    const Case cases[] = {
        {480, 270, 12, 240, 135},  // shrunk by 2
        {480, 270, 15, 240, 135},
        {1920, 1080, 10, 240, 135},  // by 8
        {1000, 1000, 4, 200, 200},   // by 5: the smallest whole factor within 240
        {64, 36, 1, 64, 36},         // small frames stay as they are
        {241, 10, 7, 121, 5},        // by 2, rounding up
    };
    for (const Case& c : cases) {
        const SheetLayout l = PlanSheet(c.width, c.height, c.count);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " x" +
                     std::to_string(c.count));
        EXPECT_EQ(l.thumbWidth, c.thumbWidth);
        EXPECT_EQ(l.thumbHeight, c.thumbHeight);
        EXPECT_GE(l.columns * l.rows, c.count);
        // Fewer free cells than columns means that the last row holds at least one pair. Seven
        // pairs in three columns need three rows, leaving 9 - 7 = 2 cells; a fourth row would
        // leave 5 and fail.
        EXPECT_LT(l.columns * l.rows - c.count, l.columns) << "no empty last row";
        // Every pair inside the sheet, none overlapping the next one to its right or below.
        for (int i = 0; i < c.count; ++i) {
            // A pair is the input thumbnail, the gap and the output thumbnail side by side, with
            // the label strip below both. These two values are the first column and row beyond the
            // pair.
            const int right = l.PairX(i) + 2 * l.thumbWidth + l.pairGap;
            const int bottom = l.PairTop(i) + l.thumbHeight + l.labelHeight;
            EXPECT_GE(l.PairX(i), l.margin);
            EXPECT_GE(l.PairTop(i), l.margin);
            EXPECT_LE(right + l.margin, l.width) << "pair " << i;
            EXPECT_LE(bottom + l.margin, l.height) << "pair " << i;
            // The pair that ends a row has no neighbour to its right, as the next one starts the
            // row below. For i = 2 in three columns, (2 + 1) % 3 is 0 and the check is skipped.
            if (i + 1 < c.count && (i + 1) % l.columns != 0) {
                EXPECT_LT(right, l.PairX(i + 1));
            }
            if (i + l.columns < c.count) {
                EXPECT_LT(bottom, l.PairTop(i + l.columns));
            }
        }
    }
    // Many frames make a sheet closer to 16:10 than a single row or column would be.
    const SheetLayout many = PlanSheet(480, 270, 30);
    const double aspect = static_cast<double>(many.width) / many.height;
    EXPECT_GT(aspect, 1.0);
    EXPECT_LT(aspect, 2.6);
    // With no frames there is nothing to lay out, and a width of 0 stands for "no sheet". The
    // planner must return before it divides by a column count.
    EXPECT_EQ(PlanSheet(480, 270, 0).width, 0);
}

TEST(RenderContactSheet, ComposesInputBesideOutputOverACheckerboard) {
    const SheetLayout l = PlanSheet(20, 10, 3);
    // At this size the thumbnails are not shrunk, so one texel of an entry is one pixel of the
    // sheet. The exact colour checks below depend on that, which is why the test stops here if it
    // does not hold.
    ASSERT_EQ(l.thumbWidth, 20);
    std::vector<SheetEntry> entries;
    for (int i = 0; i < 3; ++i) {
        SheetEntry e;
        // The frame numbers are 0, 6 and 12, so the label differs from the pair's position and the
        // pair looked at near the end carries a "6".
        e.frame = i * 6;
        e.input = ImageRGBA8(20, 10, 200, 0, 0, 255);  // opaque red
        e.output = ImageRGBA8(20, 10, 0, 0, 0, 0);     // transparent
        // One opaque blue texel at the output's top-left corner (row 9 is the top).
        std::uint8_t* corner = e.output.At(0, 9);
        // The colour is set together with full alpha. Entries are premultiplied, so blue 255 over
        // alpha 0 would not be a valid pixel.
        corner[2] = 255;
        corner[3] = 255;
        entries.push_back(e);
    }
    const ImageRGBA8 sheet = ComposeSheet(l, entries);
    ASSERT_EQ(sheet.width, l.width);
    ASSERT_EQ(sheet.height, l.height);
    // PairTop and the sheet layout count rows from the top, while the image stores row 0 at the
    // bottom. Row 0 from the top is therefore image row height - 1.
    auto at = [&sheet](int x, int top) { return sheet.At(x, sheet.height - 1 - top); };
    for (std::size_t i = 3; i < sheet.pixels.size(); i += 4) {
        ASSERT_EQ(sheet.pixels[i], 255) << "the sheet is opaque";
    }
    for (int i = 0; i < 3; ++i) {
        const int x = l.PairX(i);
        const int top = l.PairTop(i);
        const std::uint8_t* input = at(x + 5, top + 5);
        EXPECT_EQ(input[0], 200) << "opaque input shows as it is, pair " << i;
        EXPECT_EQ(input[1], 0);
        const int outX = x + l.thumbWidth + l.pairGap;
        const std::uint8_t* blue = at(outX, top);
        EXPECT_EQ(blue[2], 255) << "output's top-left texel at the cell's top-left, pair " << i;
        EXPECT_EQ(blue[0], 0);
        // Transparent output shows two different greys 8 pixels apart (the checkerboard).
        const std::uint8_t* a = at(outX + 1, top + 1);
        // Both samples lie in row 1 and at columns 1 and 9 of the 20 pixel wide output cell, which
        // keeps them inside the cell and away from the blue corner texel.
        const std::uint8_t* b = at(outX + 9, top + 1);
        EXPECT_NE(a[0], b[0]) << "checkerboard under transparency, pair " << i;
        EXPECT_LE(std::abs(a[0] - a[1]), 2) << "grey";
    }
    // The frame numbers are drawn under the pairs: the label strip of pair 1 ("6") is not all
    // background.
    const std::uint8_t* background = at(0, 0);
    bool label = false;
    for (int y = 0; y < l.labelHeight; ++y) {
        for (int x = 0; x < 12; ++x) {
            // One pixel that differs is enough, so the result is gathered with |= over the first
            // 12 columns of the strip. The font's shapes and colours can change without breaking
            // the test.
            label |= at(l.PairX(1) + x, l.PairTop(1) + l.thumbHeight + y)[0] != background[0];
        }
    }
    EXPECT_TRUE(label);
}

TEST(RenderContactSheet, ResampleAveragesPremultipliedAndStretches) {
    // 4x2 -> 2x1: each result is the average of a 2x2 block.
    ImageRGBA8 image(4, 2);
    // Red varies only along x and green only along y, so each direction of the averaging is seen
    // on its own: (0 + 100) / 2 = 50, (200 + 40) / 2 = 120, and green (0 + 50) / 2 = 25.
    const std::uint8_t values[4] = {0, 100, 200, 40};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = image.At(x, y);
            p[0] = values[x];
            p[1] = static_cast<std::uint8_t>(y * 50);
            p[2] = 0;
            p[3] = 255;
        }
    }
    const ImageRGBA8 half = Resample(image, 2, 1);
    ASSERT_EQ(half.width, 2);
    EXPECT_EQ(half.At(0, 0)[0], 50);
    EXPECT_EQ(half.At(1, 0)[0], 120);
    EXPECT_EQ(half.At(0, 0)[1], 25);

    // A transparent texel adds no colour: half coverage of a red texel is half red, half alpha.
    ImageRGBA8 edge(2, 1);
    // Only the left texel is written; the right one must be transparent black from the
    // constructor. The average 127.5 rounds up to 128 for colour and alpha alike, so the result is
    // still a valid premultiplied pixel.
    edge.At(0, 0)[0] = 255;
    edge.At(0, 0)[3] = 255;
    const ImageRGBA8 one = Resample(edge, 1, 1);
    EXPECT_EQ(one.At(0, 0)[0], 128);
    EXPECT_EQ(one.At(0, 0)[3], 128);

    // Enlarging repeats the nearest texel.
    const ImageRGBA8 big = Resample(image, 8, 4);
    // From width 4 to 8, result column x takes source column x / 2: column 3 reads column 1 (100)
    // and column 7 reads column 3 (40). Row 3 of 4 reads source row 1, where green is 50.
    EXPECT_EQ(big.At(0, 0)[0], 0);
    EXPECT_EQ(big.At(3, 0)[0], 100);
    EXPECT_EQ(big.At(7, 3)[0], 40);
    EXPECT_EQ(big.At(7, 3)[1], 50);
    EXPECT_EQ(Resample(image, 4, 2).pixels, image.pixels);
}

// ---- Input sequences --------------------------------------------------------------------------

TEST(RenderInput, SequencePatternsMatchAndOrderFrames) {
    struct Case {
        std::string pattern;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // "f2" and "f02" have the same number, and the expected order puts the shorter one first, so
    // the sort does not depend on how the folder was read. "%04d" means at least four digits:
    // f12345 fits, f002 is too short, and f00010 is refused because printf would write 10 as 0010.
    // Plain "%d" is more lenient and takes img007.
    const Case cases[] = {
        // A folder: every .png in natural order, hidden files and other files skipped.
        {"",
         {"f10.png", "f2.png", "f1.PNG", "notes.txt", ".f0.png", "f02.png"},
         {"f1.PNG", "f2.png", "f02.png", "f10.png"}},
        {"shot_*.png",
         {"shot_10.png", "shot_9.png", "shot_a.png", "take_1.png", "shot_9.png.bak"},
         {"shot_9.png", "shot_10.png", "shot_a.png"}},
        {"f?.png", {"f1.png", "f12.png", "g1.png", "fx.png"}, {"f1.png", "fx.png"}},
        // printf patterns order by number.
        {"f%04d.png",
         {"f0010.png", "f0002.png", "f12345.png", "f002.png", "f00010.png", "f0003.jpg"},
         {"f0002.png", "f0010.png", "f12345.png"}},
        {"img%d.png", {"img10.png", "img9.png", "img.png", "img-1.png", "img007.png"},
         {"img007.png", "img9.png", "img10.png"}},
        {"none_*.png", {"a.png"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchSequence(c.pattern, c.names), c.expected) << "pattern '" << c.pattern
                                                                 << "'";
    }
    EXPECT_TRUE(IsSequencePattern("a_%03d.png"));
    EXPECT_TRUE(IsSequencePattern("a*.png"));
    // A '%' makes a pattern only as part of a number conversion such as %d or %03d. A file that
    // merely has a percent sign in its name must stay a plain path.
    EXPECT_FALSE(IsSequencePattern("100%.png"));
    EXPECT_FALSE(IsSequencePattern("plain.png"));
}

TEST(RenderInput, PlansFilesFoldersAndPatternsAndRefusesBadOnes) {
    TempDir dir;
    fs::create_directories(dir.Root() / "seq");
    fs::create_directories(dir.Root() / "mixed");
    fs::create_directories(dir.Root() / "empty");
    // The files are written out of order, and plain text order would put a_10 before a_2. Finding
    // a_10.png last shows that the numbers were compared as numbers.
    WriteImage(dir.Path("seq/a_2.png"), 8, 4);
    WriteImage(dir.Path("seq/a_10.png"), 8, 4);
    WriteImage(dir.Path("seq/a_1.png"), 8, 4);
    WriteImage(dir.Path("mixed/m1.png"), 8, 4);
    WriteImage(dir.Path("mixed/m2.png"), 8, 5);
    WriteText(dir.Path("fake.png"), "this is not a picture at all, only text");
    // This is the start of a real PNG signature, cut after four of its eight bytes. The check has
    // to notice the short read and not compare bytes it never got.
    WriteText(dir.Path("short.png"), "\x89PNG");

    auto plan = [](const std::string& input, InputPlan* out, std::string* error) {
        RenderOptions options;
        options.inputKind = InputKind::kPngFiles;
        options.inputPath = input;
        // The size 480x270 is what a demo clip would use. For files it must be ignored, and the
        // plan takes 8x4 from the pictures themselves.
        return PlanInput(options, 480, 270, out, error);
    };
    InputPlan p;
    std::string error;
    ASSERT_TRUE(plan(dir.Path("seq"), &p, &error)) << error;
    ASSERT_EQ(p.files.size(), 3u);
    EXPECT_EQ(fs::path(p.files[2]).filename(), "a_10.png");
    EXPECT_EQ(p.width, 8);
    EXPECT_EQ(p.height, 4);
    ASSERT_TRUE(plan(dir.Path("seq/a_%d.png"), &p, &error)) << error;
    // The same plan object is reused by all these calls, so planning must replace the file list
    // and not append to it: the counts go 3, 3, 2, 1. The pattern a_1*.png finds a_1 and a_10.
    EXPECT_EQ(p.files.size(), 3u);
    ASSERT_TRUE(plan(dir.Path("seq/a_1*.png"), &p, &error)) << error;
    EXPECT_EQ(p.files.size(), 2u);
    ASSERT_TRUE(plan(dir.Path("seq/a_2.png"), &p, &error)) << error;
    EXPECT_EQ(p.files.size(), 1u);

    struct Case {
        std::string input;
        std::string message;
    };
    const Case cases[] = {
        {dir.Path("missing.png"), "cannot open"},
        {dir.Path("fake.png"), "is not a PNG file"},
        {dir.Path("short.png"), "is not a PNG file"},
        {dir.Path("empty"), "no PNG files in"},
        {dir.Path("seq/b_*.png"), "no files match"},
        {dir.Path("mixed"), "must have the same size"},
        {dir.Path("mixed/m*.png"), "is 8x5 but"},
    };
    for (const Case& c : cases) {
        // Clearing the text keeps a message left by the previous case from satisfying the search
        // below.
        error.clear();
        EXPECT_FALSE(plan(c.input, &p, &error)) << c.input;
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.input << "\n  error: " << error << "\n  expected: " << c.message;
    }

    // The demo clip needs no file and takes the size it is given.
    RenderOptions demo;
    // Untouched options select the demo clip, so the size passed in is the only source for the
    // plan's size.
    ASSERT_TRUE(PlanInput(demo, 64, 32, &p, &error));
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 32);
}

TEST(RenderInput, FramesRepeatTheSequenceAndArePremultiplied) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(dir.Path("s1.png"), ImageRGBA8(2, 2, 200, 100, 50, 128), &error));
    ASSERT_TRUE(fxhost::WritePng(dir.Path("s2.png"), ImageRGBA8(2, 2, 10, 20, 30, 255), &error));
    RenderOptions options;
    options.inputKind = InputKind::kPngFiles;
    options.inputPath = dir.Path("s*.png");
    InputPlan plan;
    // The sizes passed are zero because for files they come from the pictures, here 2x2. The
    // pattern puts s1.png before s2.png, and the frame numbers below build on that order.
    ASSERT_TRUE(PlanInput(options, 0, 0, &plan, &error)) << error;
    InputFrames frames(plan);
    ImageRGBA8 image;
    ASSERT_TRUE(frames.Frame(0, &image, &error)) << error;
    EXPECT_EQ(image.At(1, 1)[0], 100) << "200 at alpha 128 premultiplies to 100";
    EXPECT_EQ(image.At(1, 1)[3], 128);
    // Frames beyond the end start over: 3 % 2 = 1 is the second file.
    ASSERT_TRUE(frames.Frame(3, &image, &error)) << error;
    EXPECT_EQ(image.At(0, 0)[0], 10) << "frame 3 of two files is the second";
    // A file spoiled after the check is reported when its frame comes.
    WriteText(dir.Path("s1.png"), "gone");
    // Frame 4 is 4 % 2 = 0, the first file. The frame read just before came from s2.png, so s1.png
    // has to be opened again, and the error must name it so that a user can tell which picture
    // broke the run.
    EXPECT_FALSE(frames.Frame(4, &image, &error));
    EXPECT_NE(error.find("s1.png"), std::string::npos) << error;
}

// ---- Output folder ----------------------------------------------------------------------------

TEST(RenderOutput, ChecksCreatesAndTidiesTheFolder) {
    TempDir dir;
    WriteText(dir.Path("file"), "x");
    std::string error;
    EXPECT_TRUE(CheckOutputFolder(dir.Path("new/deeper"), &error)) << error;
    EXPECT_FALSE(fs::exists(dir.Path("new"))) << "checking creates nothing";
    // The nearest existing part of the path is a file, so no folder could be made beneath it. The
    // check must look upwards through the parents, not just at the last component.
    EXPECT_FALSE(CheckOutputFolder(dir.Path("file/sub"), &error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
    EXPECT_FALSE(CheckOutputFolder(dir.Path("file"), &error));

    OutputFolder blocked;
    // Create is called here without the check before it, and must report the failure itself and
    // not rely on callers having asked first.
    EXPECT_FALSE(blocked.Create(dir.Path("file/sub"), &error));
    EXPECT_NE(error.find("cannot create the output folder"), std::string::npos) << error;

    // A folder made by a run that then failed is taken back, up to the outermost one it made.
    OutputFolder made;
    // Two levels are created at once, "new" and "new/deeper". The object has to remember the
    // outermost folder it made, because removing only the last one would leave an empty "new"
    // behind.
    ASSERT_TRUE(made.Create(dir.Path("new/deeper"), &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir.Path("new/deeper")));
    EXPECT_TRUE(fs::is_empty(dir.Path("new/deeper"))) << "the write probe is removed";
    made.DiscardIfUnused();
    EXPECT_FALSE(fs::exists(dir.Path("new")));
    EXPECT_TRUE(fs::exists(dir.Path("file"))) << "nothing outside it is touched";

    // A folder that existed before stays, and so does anything with files in it.
    fs::create_directories(dir.Path("kept"));
    OutputFolder existing;
    // "kept" was there before and only "run" is made by this object. The frame written next makes
    // the folder used, so the discard must leave both in place.
    ASSERT_TRUE(existing.Create(dir.Path("kept/run"), &error)) << error;
    WriteText(existing.FramePath(3), "frame");
    existing.DiscardIfUnused();
    EXPECT_TRUE(fs::exists(existing.FramePath(3)));

    // Frames of an earlier, longer run go; other files stay.
    for (int f : {0, 3, 6, 9}) {
        WriteText(existing.FramePath(f), "old");
    }
    WriteText(dir.Path("kept/run/frame_7.png"), "not ours: too few digits");
    WriteText(dir.Path("kept/run/notes.txt"), "mine");
    // The argument lists the frames of the current run. Of the numbers on disk, 0, 3, 6 and 9, the
    // last two are not in it and are deleted; only names in the exact form FrameFileName produces
    // are candidates.
    existing.RemoveStaleFrames({0, 3});
    EXPECT_TRUE(fs::exists(existing.FramePath(0)));
    EXPECT_TRUE(fs::exists(existing.FramePath(3)));
    EXPECT_FALSE(fs::exists(existing.FramePath(6)));
    EXPECT_FALSE(fs::exists(existing.FramePath(9)));
    EXPECT_TRUE(fs::exists(dir.Path("kept/run/frame_7.png")));
    EXPECT_TRUE(fs::exists(dir.Path("kept/run/notes.txt")));
    EXPECT_EQ(fs::path(existing.SheetPath()).filename(), "sheet.png");
    EXPECT_EQ(FrameFileName(12), "frame_00012.png");
    // Five digits are a minimum for the padding, not a limit. Longer numbers are written in full,
    // so two frames never share a file name.
    EXPECT_EQ(FrameFileName(123456), "frame_123456.png");
}

// ---- Host clock and progress ------------------------------------------------------------------

TEST(RenderClock, TimeAndBarPhaseAdvancePerFrame) {
    struct Case {
        int frame;
        double fps, bpm;
        double seconds, phase;
    };
    // The phase is the position within a bar of four beats, from 0 up to but not including 1.
    // Frame 45 at 60 fps is 0.75 s, which at 90 bpm is 1.125 beats and so 0.28125 of a bar; frame
    // 75 at 30 fps is 5 beats, 1.25 bars, and wraps to 0.25.
    const Case cases[] = {
        {0, 30, 120, 0.0, 0.0},
        {15, 30, 120, 0.5, 0.25},   // one beat of four
        {60, 30, 120, 2.0, 0.0},    // one whole bar
        {75, 30, 120, 2.5, 0.25},
        {45, 60, 90, 0.75, 0.28125},  // 90 bpm: 1.125 beats
        {100, 25, 0, 4.0, 0.0},     // no tempo: the phase stays
    };
    for (const Case& c : cases) {
        const double s = HostSeconds(c.frame, c.fps);
        EXPECT_NEAR(s, c.seconds, 1e-12) << "frame " << c.frame;
        EXPECT_NEAR(BarPhase(s, c.bpm), c.phase, 1e-12) << "frame " << c.frame;
    }
    // Every sixth frame: the sixth is frame 5.
    int kept = 0;
    // The frames kept are 5, 11 and 17. Frames 18 and 19 begin a group that is never completed, so
    // KeptCount has to round down: 20 / 6 is 3.
    for (int f = 0; f < 20; ++f) {
        kept += IsKept(f, 6) ? 1 : 0;
    }
    EXPECT_EQ(kept, KeptCount(20, 6));
    EXPECT_EQ(kept, 3);
    EXPECT_FALSE(IsKept(0, 6));
    EXPECT_TRUE(IsKept(5, 6));
    EXPECT_TRUE(IsKept(17, 6));
    EXPECT_TRUE(IsKept(0, 1));
    EXPECT_EQ(KeptCount(7, 1), 7);
    // A run shorter than one group keeps nothing. The command line test of the built tool shows
    // such a run being refused, with "--every 4 keeps none of 3 frames".
    EXPECT_EQ(KeptCount(5, 6), 0);
}

TEST(RenderProgress, BarOnATerminalQuarterLinesElsewhere) {
    // Five of ten frames fill five of the ten cells. The rate is right-aligned in a fixed width,
    // with three blanks before 12.3 and four before 1.0, so the line does not change length when
    // the speed does.
    EXPECT_EQ(FormatProgressBar("run", 5, 10, 12.34, 10), "run [#####.....] 5/10   12.3 fps");
    EXPECT_EQ(FormatProgressBar("run", 10, 10, 1.0, 4), "run [####] 10/10    1.0 fps");
    // 8.25 is exact in binary and lies midway between 8.2 and 8.3. The expected 8.2 is what printf
    // gives, as it rounds such a tie to the even digit.
    EXPECT_EQ(FormatProgressLine("run", 15, 60, 8.25), "run: 15/60 frames (25%), 8.2 fps");

    auto capture = [](bool terminal, int total) {
        std::FILE* stream = std::tmpfile();
        Progress progress(stream, terminal, "run", total);
        for (int i = 1; i <= total; ++i) {
            // Update takes the number of frames done, not the index of the current one, so the
            // loop runs from 1 to total.
            progress.Update(i);
        }
        // The last Update has already reached the total. Finish must not report it a second time
        // in a log, or the plain output would have five lines where four are expected.
        progress.Finish(total);
        // A stream that was written has to be repositioned before it is read, and the reading must
        // start at the first byte. The character is kept in an int so that EOF stays distinct from
        // a byte of value 255.
        std::rewind(stream);
        std::string text;
        for (int ch; (ch = std::fgetc(stream)) != EOF;) {
            text += static_cast<char>(ch);
        }
        // `progress` is destroyed only when the lambda returns, after the stream is closed, so its
        // destructor must not write to the stream.
        std::fclose(stream);
        return text;
    };
    const std::string plain = capture(false, 40);
    // The four lines come at 10, 20, 30 and 40 frames. Each quarter is reported once, however many
    // frames lie between.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 4) << plain;
    EXPECT_EQ(plain.find('\r'), std::string::npos) << "no terminal codes in a log";
    EXPECT_NE(plain.find("run: 10/40 frames (25%)"), std::string::npos) << plain;
    EXPECT_NE(plain.find("run: 40/40 frames (100%)"), std::string::npos) << plain;
    // Fewer frames than quarters still gives one line per frame at most.
    const std::string two = capture(false, 2);
    // With two frames each one passes a quarter mark, at 50% and at 100%. Frame 1 crosses the
    // marks for 25% and 50% together and must still print a single line.
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2) << two;

    const std::string bar = capture(true, 40);
    // Each redraw starts with a carriage return, which moves back to the start of the line. The
    // single newline at the end keeps later output from being written over the finished bar.
    EXPECT_EQ(std::count(bar.begin(), bar.end(), '\n'), 1) << "one line, redrawn in place";
    EXPECT_EQ(bar.front(), '\r');
    EXPECT_NE(bar.find("40/40"), std::string::npos) << bar;
}

}  // namespace
