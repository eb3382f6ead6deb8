// tidewash-render's output folder (render/output_folder): checked, created and tidied.
// Nothing here needs GL or the plugin.
#include "support/render_test_files.h"
#include "render/output_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace render;
using orv::test::RenderTempDir;
using orv::test::WriteText;

TEST(RenderOutput, ChecksCreatesAndTidiesTheFolder) {
    RenderTempDir dir;
    WriteText(dir.Path("file"), "x");
    std::string error;
    EXPECT_TRUE(CheckOutputFolder(dir.Path("new/deeper"), &error)) << error;
    EXPECT_FALSE(fs::exists(dir.Path("new"))) << "checking creates nothing";
    EXPECT_FALSE(CheckOutputFolder(dir.Path("file/sub"), &error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
    EXPECT_FALSE(CheckOutputFolder(dir.Path("file"), &error));

    OutputFolder blocked;
    EXPECT_FALSE(blocked.Create(dir.Path("file/sub"), &error));
    EXPECT_NE(error.find("cannot create the output folder"), std::string::npos) << error;

    // A folder made by a run that then failed is taken back, up to the outermost one it made.
    OutputFolder made;
    ASSERT_TRUE(made.Create(dir.Path("new/deeper"), &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir.Path("new/deeper")));
    EXPECT_TRUE(fs::is_empty(dir.Path("new/deeper"))) << "the write probe is removed";
    made.DiscardIfUnused();
    EXPECT_FALSE(fs::exists(dir.Path("new")));
    EXPECT_TRUE(fs::exists(dir.Path("file"))) << "nothing outside it is touched";

    // A folder that existed before stays, and so does anything with files in it.
    fs::create_directories(dir.Path("kept"));
    OutputFolder existing;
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
    existing.RemoveStaleFrames({0, 3});
    EXPECT_TRUE(fs::exists(existing.FramePath(0)));
    EXPECT_TRUE(fs::exists(existing.FramePath(3)));
    EXPECT_FALSE(fs::exists(existing.FramePath(6)));
    EXPECT_FALSE(fs::exists(existing.FramePath(9)));
    EXPECT_TRUE(fs::exists(dir.Path("kept/run/frame_7.png")));
    EXPECT_TRUE(fs::exists(dir.Path("kept/run/notes.txt")));
    EXPECT_EQ(fs::path(existing.SheetPath()).filename(), "sheet.png");
    EXPECT_EQ(FrameFileName(12), "frame_00012.png");
    EXPECT_EQ(FrameFileName(123456), "frame_123456.png");
}

}  // namespace
