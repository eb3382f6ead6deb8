// tidewash-render's input sequences (render/frame_source): patterns, the plan for files,
// folders and patterns, and frames that repeat the sequence, premultiplied.
// Nothing here needs GL or the plugin.
#include "support/render_test_files.h"
#include "fxhost/png_io.h"
#include "render/frame_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fxhost::ImageRGBA8;
using namespace render;
using orv::test::RenderTempDir;
using orv::test::WriteText;
using orv::test::WriteImage;

// MatchSequence gets the names as a list, so these cases need no files on disk.
TEST(RenderInput, SequencePatternsMatchAndOrderFrames) {
    struct Case {
        std::string pattern;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // Numbers inside names sort by value, so shot_9 precedes shot_10. A wildcard pattern must
    // cover the whole name: "shot_9.png.bak" fails, and '?' takes exactly one character, which
    // drops f12. With %04d the width is a minimum: f12345 matches, f002 is too short, and f00010
    // is out because 10 is written 0010. Plain %d does accept the padded img007, but neither a
    // missing number nor a minus sign.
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
        // Comparing whole vectors checks the order as well as the selection; a pattern without
        // matches gives an empty list, not an error.
        EXPECT_EQ(MatchSequence(c.pattern, c.names), c.expected) << "pattern '" << c.pattern
                                                                 << "'";
    }
    EXPECT_TRUE(IsSequencePattern("a_%03d.png"));
    EXPECT_TRUE(IsSequencePattern("a*.png"));
    // A '%' that starts no number format leaves the name an ordinary file name.
    EXPECT_FALSE(IsSequencePattern("100%.png"));
    EXPECT_FALSE(IsSequencePattern("plain.png"));
}

TEST(RenderInput, PlansFilesFoldersAndPatternsAndRefusesBadOnes) {
    RenderTempDir dir;
    fs::create_directories(dir.Root() / "seq");
    fs::create_directories(dir.Root() / "mixed");
    fs::create_directories(dir.Root() / "empty");
    // Sorted as text, a_10 would come before a_2; the check on files[2] below depends on numeric
    // order.
    WriteImage(dir.Path("seq/a_2.png"), 8, 4);
    WriteImage(dir.Path("seq/a_10.png"), 8, 4);
    WriteImage(dir.Path("seq/a_1.png"), 8, 4);
    WriteImage(dir.Path("mixed/m1.png"), 8, 4);
    WriteImage(dir.Path("mixed/m2.png"), 8, 5);
    WriteText(dir.Path("fake.png"), "this is not a picture at all, only text");
    // These four bytes are only the start of the eight-byte PNG signature, so a reader must cope
    // with a file that ends inside it.
    WriteText(dir.Path("short.png"), "\x89PNG");

    // The 480x270 passed here must not win over the files' own size: the plan for "seq" has to
    // report 8x4.
    auto plan = [](const std::string& input, InputPlan* out, std::string* error) {
        RenderOptions options;
        options.inputKind = InputKind::kPngFiles;
        options.inputPath = input;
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
    EXPECT_EQ(p.files.size(), 3u);
    // '*' may also stand for nothing, so this takes both a_1 and a_10 but not a_2.
    ASSERT_TRUE(plan(dir.Path("seq/a_1*.png"), &p, &error)) << error;
    EXPECT_EQ(p.files.size(), 2u);
    ASSERT_TRUE(plan(dir.Path("seq/a_2.png"), &p, &error)) << error;
    EXPECT_EQ(p.files.size(), 1u);

    struct Case {
        std::string input;
        std::string message;
    };
    // The last two rows reach the same mismatch, m1 at 8x4 against m2 at 8x5, once through a
    // folder and once through a pattern, and check different parts of the message.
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
        // Clearing the text keeps a message from the previous row from satisfying the search
        // below.
        error.clear();
        EXPECT_FALSE(plan(c.input, &p, &error)) << c.input;
        EXPECT_NE(error.find(c.message), std::string::npos)
            << c.input << "\n  error: " << error << "\n  expected: " << c.message;
    }

    // The demo clip needs no file and takes the size it is given.
    RenderOptions demo;
    // p still holds whatever the earlier calls left in it, so the plan must set the size afresh.
    ASSERT_TRUE(PlanInput(demo, 64, 32, &p, &error));
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 32);
}

TEST(RenderInput, FramesRepeatTheSequenceAndArePremultiplied) {
    RenderTempDir dir;
    std::string error;
    // The PNG stores straight colour, so premultiplying falls to the frame reader: 200 * 128 / 255
    // is 100.4, which becomes 100.
    ASSERT_TRUE(fxhost::WritePng(dir.Path("s1.png"), ImageRGBA8(2, 2, 200, 100, 50, 128), &error));
    ASSERT_TRUE(fxhost::WritePng(dir.Path("s2.png"), ImageRGBA8(2, 2, 10, 20, 30, 255), &error));
    RenderOptions options;
    options.inputKind = InputKind::kPngFiles;
    options.inputPath = dir.Path("s*.png");
    InputPlan plan;
    // Zero for the given size is fine with PNG input, because the size comes from the files.
    ASSERT_TRUE(PlanInput(options, 0, 0, &plan, &error)) << error;
    InputFrames frames(plan);
    ImageRGBA8 image;
    ASSERT_TRUE(frames.Frame(0, &image, &error)) << error;
    EXPECT_EQ(image.At(1, 1)[0], 100) << "200 at alpha 128 premultiplies to 100";
    EXPECT_EQ(image.At(1, 1)[3], 128);
    // The index wraps around the file count: 3 modulo 2 is 1, which is s2.png. Its alpha of 255
    // leaves the colour at 10.
    ASSERT_TRUE(frames.Frame(3, &image, &error)) << error;
    EXPECT_EQ(image.At(0, 0)[0], 10) << "frame 3 of two files is the second";
    // A file spoiled after the check is reported when its frame comes.
    WriteText(dir.Path("s1.png"), "gone");
    // Frame 4 wraps to index 0, the spoiled s1.png. It was read successfully for frame 0, so the
    // failure also shows that the earlier picture is not served again.
    EXPECT_FALSE(frames.Frame(4, &image, &error));
    EXPECT_NE(error.find("s1.png"), std::string::npos) << error;
}

}  // namespace
