// The host library's pure parts: the GLEW decision, PNG files, and the plugin loader and call
// marshalling, the latter against stand-in plugins that record what arrived.
//
// Sections: GLEW decision; PNG round trips and orientation; PNG encodings; PNG errors and
// atomic writes; plugin loading; plugin calls.
#include "fxhost/gl_api.h"
#include "fxhost/plugin_library.h"
#include "fxhost/plugin_search.h"
#include "fxhost/png_io.h"
#include "support/fake_plugin.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fxhost::ImageRGBA8;

// ---- GLEW decision ----------------------------------------------------------------------------

TEST(GlewResultUsable, AcceptsOnlyOkOrMissingGlxDisplayWithCoreFunctions) {
    // One row of the table: the two inputs to the decision and the answer expected. The core flag
    // is passed in as plain data, so no GL context is needed here.
    struct Case {
        unsigned result;
        bool core;
        bool usable;
    };
    const Case cases[] = {
        {0, true, true},    // GLEW_OK
        {4, true, true},    // GLX-only GLEW under EGL: core entry points still loaded
        {0, false, false},  // claims success but glCreateShader & co. are null
        {4, false, false},
        {1, true, false},  // no GL version: no context current
        {2, true, false},  // GL 1.0 only
        {3, true, false},  // GLX too old
        {8, true, false},  // anything unknown
    };
    // The expectation does not stop the loop, so one run reports each wrong row; the message
    // repeats both inputs because the rows carry no name.
    for (const Case& c : cases) {
        EXPECT_EQ(fxhost::GlewResultUsable(c.result, c.core), c.usable)
            << "result " << c.result << ", core functions " << c.core;
    }
}

// ---- Helpers ----------------------------------------------------------------------------------

// A folder of its own per test, removed afterwards.
class TempDir {
public:
    // The folder name joins suite, test and process id, as in
    // fxhost_test_Png_RoundTripKeepsEveryTexelForOddSizes_1234, so test processes running side by
    // side do not collide. It needs a running test, since current_test_info() is null outside one.
    // Two of these alive at once in the same test would share a folder, and the second would wipe
    // the first.
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("fxhost_test_" + std::string(info->test_suite_name()) + "_" + info->name() +
                 "_" + std::to_string(::getpid()));
        // Process ids get reused, so a killed run may have left a folder of this name. Clearing it
        // first makes Entries() start out empty; removing a path that does not exist is not an
        // error.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The overload taking an error code does not throw on a file system error. A destructor is
        // noexcept by default, so an exception leaving it would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Only builds the path and creates nothing, so it also serves for files that must be missing
    // and for names with subfolders in them.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Lists one level only, in whatever order the file system gives. Compare the result directly
    // only when at most one entry is expected, or sort it first.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    fs::path path_;
};

// Every channel different, so any swap of rows, columns or channels shows.
ImageRGBA8 Pattern(int width, int height) {
    // The casts wrap modulo 256, which is fine because only reproducibility and variety matter.
    // Texel (1, 2) gets 37 + 22 = 59, 106 + 7 = 113, 3 * 29 + 3 = 90 and 255 - 5 - 6 = 244. At
    // (39, 29) of a 40x30 image the alpha sum is -27 and wraps to 229.
    ImageRGBA8 image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.At(x, y);
            p[0] = static_cast<std::uint8_t>(x * 37 + y * 11);
            p[1] = static_cast<std::uint8_t>(y * 53 + 7);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 29 + 3);
            p[3] = static_cast<std::uint8_t>(255 - x * 5 - y * 3);
        }
    }
    return image;
}

// Raw PNG writer for the encoding table, independent of the code under test: rows are given
// top first, exactly as they go into the file. Returns false on any libpng error.
struct RawPng {
    // The defaults describe plain 8-bit RGB without interlacing, so each case below sets only what
    // differs from that. Width and height have no usable default and must be set.
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    int interlace = PNG_INTERLACE_NONE;
    std::vector<std::vector<png_byte>> rows;  // top row first, packed as the file wants
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  // tRNS for palette images
};

// The rows must match the header fields: libpng gets bare pointers and works out from width, depth
// and colour type how many bytes to read from each. Three 1-bit texels take one byte, one 16-bit
// RGBA texel takes eight. There must be one row per unit of height. The argument is not const
// because libpng's row pointers are not.
bool WriteRawPng(const std::string& path, RawPng* raw) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    // These pointers lead into raw->rows, which must not change until the image is written. The
    // vector is built before setjmp, so an error jump does not skip its construction or
    // destruction.
    std::vector<png_bytep> rows;
    for (auto& row : raw->rows) {
        rows.push_back(row.data());
    }
    // With null handlers libpng uses its own: an error prints a message and then jumps to the
    // setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called and nonzero when libpng jumps back after an error. The
    // cleanup may use png, info and file because none of them is changed between this call and a
    // possible jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // The header fields come first because libpng checks the palette and transparency set below
    // against the colour type given here.
    png_set_IHDR(png, info, static_cast<png_uint_32>(raw->width),
                 static_cast<png_uint_32>(raw->height), raw->bitDepth, raw->colorType,
                 raw->interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Only palette images fill this; the palette has to be set before the transparency that refers
    // to its entries.
    if (!raw->palette.empty()) {
        png_set_PLTE(png, info, raw->palette.data(), static_cast<int>(raw->palette.size()));
    }
    if (!raw->paletteAlpha.empty()) {
        // The count may be smaller than the palette, as with 2 alphas for 3 colours. The last
        // argument is the single transparent colour of grey and RGB images, which does not apply
        // to a palette.
        png_set_tRNS(png, info, raw->paletteAlpha.data(),
                     static_cast<int>(raw->paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    // This call runs all the interlace passes itself, so even an interlaced image is handed over
    // as ordinary full rows.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a failed write, such as on a full disk, may
    // only show up here.
    return std::fclose(file) == 0;
}

// Reads the file's rows top first as 8-bit RGBA, without the code under test.
bool ReadRawRgba(const std::string& path, int* width, int* height,
                 std::vector<std::vector<png_byte>>* rowsTopFirst) {
    // libpng's simplified reader requires the structure to be zeroed and its version set before
    // the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // The format is chosen after the header is read and before the size is computed, because
    // PNG_IMAGE_SIZE derives the bytes per texel from it: 4 here, so a 2x3 image needs 24.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows with the top one first. No background colour is
    // needed as the alpha channel is kept. libpng releases its reading state whether this succeeds
    // or fails.
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    // The outputs are touched only after a complete read, so on failure the caller's values stay
    // as they were.
    rowsTopFirst->clear();
    for (int y = 0; y < *height; ++y) {
        // Rows are packed at width * 4 bytes, so row 2 of a 2-texel-wide image starts at byte 16.
        // The cast keeps the multiplication in size_t.
        const png_byte* row = buffer.data() + static_cast<std::size_t>(y) * image.width * 4;
        rowsTopFirst->emplace_back(row, row + image.width * 4);
    }
    return true;
}

// Goes through numbers because a uint8_t would be streamed as a character. Comparing strings makes
// a failed check print the whole texel. The pointer must have four readable bytes.
std::string Rgba(const std::uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

// ---- PNG round trips and orientation ----------------------------------------------------------

TEST(Png, RoundTripKeepsEveryTexelForOddSizes) {
    TempDir dir;
    // 17x2 and 2x17 hold the same number of texels, so width and height swapped somewhere would
    // still fit the buffer; the separate size checks below tell them apart.
    const int sizes[][2] = {{1, 1}, {3, 5}, {17, 2}, {2, 17}, {33, 31}};
    for (const auto& size : sizes) {
        const ImageRGBA8 image = Pattern(size[0], size[1]);
        // The same name is used for each size, so from the second round on the write also replaces
        // an existing file.
        const std::string path = dir.File("round.png");
        std::string error;
        ASSERT_TRUE(fxhost::WritePng(path, image, &error)) << error;
        const auto back = fxhost::ReadPng(path, &error);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(back->width, size[0]);
        EXPECT_EQ(back->height, size[1]);
        EXPECT_EQ(back->pixels, image.pixels) << size[0] << "x" << size[1];
    }
}

// A round trip alone cannot prove orientation: a writer and a reader that both forgot to flip
// would cancel out. So the written file is first checked with the independent reader, and only
// then is ReadPng checked against that file.
TEST(Png, FileHoldsTheTopRowFirstAndMemoryTheBottomRowFirst) {
    TempDir dir;
    // 2x3: bottom row red, middle green, top blue; the right column half transparent.
    ImageRGBA8 image(2, 3);
    // Indexed by the row in memory, so entry 0, red, is the bottom row and should end up last in
    // the file.
    const std::uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            std::uint8_t* p = image.At(x, y);
            p[0] = colours[y][0];
            p[1] = colours[y][1];
            p[2] = colours[y][2];
            p[3] = x == 0 ? 255 : 128;
        }
    }
    const std::string path = dir.File("orientation.png");
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(path, image, &error)) << error;

    int width = 0;
    int height = 0;
    // Rows as they lie in the file. Height is asserted before they are indexed, since a shorter
    // image would make rows[2] read out of bounds.
    std::vector<std::vector<png_byte>> rows;
    ASSERT_TRUE(ReadRawRgba(path, &width, &height, &rows));
    ASSERT_EQ(width, 2);
    ASSERT_EQ(height, 3);
    EXPECT_EQ(Rgba(rows[0].data()), "0,0,255,255") << "first file row must be the top (blue)";
    EXPECT_EQ(Rgba(rows[1].data()), "0,255,0,255");
    EXPECT_EQ(Rgba(rows[2].data()), "255,0,0,255") << "last file row must be the bottom (red)";
    // Four bytes further on is the second texel of the row, the half transparent one.
    EXPECT_EQ(Rgba(rows[2].data() + 4), "255,0,0,128") << "columns keep their order";

    // With the file's layout now established, this pins the reader: (1, 2) is the right column of
    // the top row, blue with alpha 128.
    const auto back = fxhost::ReadPng(path, &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(Rgba(back->At(0, 0)), "255,0,0,255") << "row 0 in memory is the bottom";
    EXPECT_EQ(Rgba(back->At(1, 2)), "0,0,255,128");
}

// ---- PNG encodings ----------------------------------------------------------------------------

TEST(Png, ReadsEveryEncodingAsRgba8) {
    struct Case {
        const char* name;
        RawPng raw;
        // Expected texels in memory order (bottom row first), "r,g,b,a" each.
        std::vector<std::string> expected;
    };
    // Each block below adds one encoding. Rows are listed top first as they go into the file while
    // the expected texels start with the bottom row, so the two lists run in opposite vertical
    // order.
    std::vector<Case> cases;

    {  // 8-bit grey: grey copied to r, g, b; opaque.
        RawPng raw;
        raw.width = 2;
        raw.height = 2;
        raw.colorType = PNG_COLOR_TYPE_GRAY;
        // The second file row, 0 and 255, is the bottom of the image and therefore leads the
        // expected list.
        raw.rows = {{10, 200}, {0, 255}};
        cases.push_back({"grey8", raw, {"0,0,0,255", "255,255,255,255", "10,10,10,255",
                                        "200,200,200,255"}});
    }
    {  // 1-bit grey: bits expand to 0 and 255.
        RawPng raw;
        raw.width = 3;
        raw.height = 1;
        raw.bitDepth = 1;
        raw.colorType = PNG_COLOR_TYPE_GRAY;
        // Texels are packed from the most significant bit down: 0xA0 is 1010 0000, whose first
        // three bits are the texels and whose other five are padding.
        raw.rows = {{0xA0}};  // 1, 0, 1
        cases.push_back({"grey1", raw, {"255,255,255,255", "0,0,0,255", "255,255,255,255"}});
    }
    {  // grey + alpha.
        RawPng raw;
        raw.width = 1;
        raw.height = 2;
        raw.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        raw.rows = {{90, 30}, {60, 250}};
        cases.push_back({"greyAlpha", raw, {"60,60,60,250", "90,90,90,30"}});
    }
    {  // RGB gets an opaque alpha.
        RawPng raw;
        raw.width = 2;
        raw.height = 1;
        // Two texels of three bytes each; bit depth and colour type come from the defaults of
        // RawPng.
        raw.rows = {{1, 2, 3, 250, 251, 252}};
        cases.push_back({"rgb8", raw, {"1,2,3,255", "250,251,252,255"}});
    }
    {  // Palette with a transparency chunk: entries past the chunk stay opaque.
        RawPng raw;
        raw.width = 3;
        raw.height = 1;
        raw.colorType = PNG_COLOR_TYPE_PALETTE;
        raw.palette = {{200, 10, 20}, {30, 40, 50}, {7, 8, 9}};
        raw.paletteAlpha = {0, 128};
        // One palette index per byte. Index 2 lies past the two alphas and so stays 255, index 0
        // gets alpha 0 but keeps its colour, and index 1 gets 128.
        raw.rows = {{2, 0, 1}};
        cases.push_back({"palette", raw, {"7,8,9,255", "200,10,20,0", "30,40,50,128"}});
    }
    {  // 16-bit RGBA, big-endian in the file, scaled with rounding: v * 255 / 65535.
        RawPng raw;
        raw.width = 1;
        raw.height = 1;
        raw.bitDepth = 16;
        raw.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // 0x1234 -> 18.14 -> 18; 0x8080 -> 128.0 -> 128; 0xFFFF -> 255; 0x0081 -> 0.5 -> 1.
        raw.rows = {{0x12, 0x34, 0x80, 0x80, 0xFF, 0xFF, 0x00, 0x81}};
        // The alpha is the telling value: 0x0081 is 129, and 129 / 257 is just over 0.5, so
        // rounding gives 1 where keeping only the high byte would give 0.
        cases.push_back({"rgba16", raw, {"18,128,255,1"}});
    }
    {  // Interlaced RGB: the seven passes must come out in place.
        RawPng raw;
        // Nine is one more than the 8x8 tile that Adam7 repeats, so each pass has texels and the
        // image also runs into a second tile in both directions.
        raw.width = 9;
        raw.height = 9;
        raw.interlace = PNG_INTERLACE_ADAM7;
        std::vector<std::string> expected(81);
        for (int fileRow = 0; fileRow < 9; ++fileRow) {
            std::vector<png_byte> row;
            for (int x = 0; x < 9; ++x) {
                // Numbers the texels 0 to 80 in file order, which fits a byte, so a misplaced
                // texel tells where it came from; the other two channels hold its column and file
                // row.
                const int value = fileRow * 9 + x;
                row.insert(row.end(), {static_cast<png_byte>(value), static_cast<png_byte>(x),
                                       static_cast<png_byte>(fileRow)});
                // Flips the row for memory order. File row 0, column 2 has value 2 and lands in
                // memory row 8, at index 74, as "2,2,0,255".
                const int memoryRow = 8 - fileRow;
                expected[static_cast<std::size_t>(memoryRow * 9 + x)] =
                    std::to_string(value) + "," + std::to_string(x) + "," +
                    std::to_string(fileRow) + ",255";
            }
            raw.rows.push_back(row);
        }
        cases.push_back({"interlacedRgb", raw, expected});
    }

    TempDir dir;
    // The loop variable is not const because WriteRawPng takes a mutable pointer to the raw image.
    for (Case& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".png");
        ASSERT_TRUE(WriteRawPng(path, &c.raw)) << c.name;
        std::string error;
        const auto image = fxhost::ReadPng(path, &error);
        ASSERT_TRUE(image.has_value()) << c.name << ": " << error;
        // Size mismatches stop the test here, because the loops below use the image's own size to
        // index the expected list.
        ASSERT_EQ(image->width, c.raw.width) << c.name;
        ASSERT_EQ(image->height, c.raw.height) << c.name;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                EXPECT_EQ(Rgba(image->At(x, y)),
                          c.expected[static_cast<std::size_t>(y * image->width + x)])
                    << c.name << " texel " << x << "," << y << " (y from the bottom)";
            }
        }
    }
}

// ---- PNG errors and atomic writes -------------------------------------------------------------

std::vector<char> FileBytes(const std::string& path) {
    // Binary mode keeps the bytes exact. A file that cannot be opened yields an empty vector, not
    // an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    // Truncating drops earlier content, so an empty vector leaves a file of length zero.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The damaged files are all derived from one good file, so each differs from a readable PNG in a
// known way.
TEST(Png, ReadFailuresNameTheFileAndTheReason) {
    TempDir dir;
    std::string error;
    const std::string good = dir.File("good.png");
    ASSERT_TRUE(fxhost::WritePng(good, Pattern(40, 30), &error)) << error;
    const std::vector<char> bytes = FileBytes(good);
    // The signature and header chunk take 33 bytes. With more than 100 in total the midpoint is at
    // least 50, so the cut and the flipped bit below both fall after them.
    ASSERT_GT(bytes.size(), 100u);

    // Truncated inside the pixel data.
    WriteBytes(dir.File("truncated.png"),
               std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
    // One flipped bit past the signature and header: the chunk checksum no longer matches.
    std::vector<char> flipped = bytes;
    flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x10);
    WriteBytes(dir.File("flipped.png"), flipped);
    // Six bytes, fewer than the eight of a PNG signature, so this covers a short file as well as a
    // wrong one.
    WriteBytes(dir.File("text.png"), std::vector<char>{'h', 'e', 'l', 'l', 'o', '\n'});
    WriteBytes(dir.File("empty.png"), {});

    struct Case {
        const char* file;
        const char* reason;  // part of the message
    };
    const Case cases[] = {
        {"missing.png", "No such file"},
        {"truncated.png", "cannot read PNG"},
        {"flipped.png", "cannot read PNG"},
        {"text.png", "not a PNG file"},
        {"empty.png", "not a PNG file"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.file);
        // Without this, the message left by the previous case could satisfy the checks of a case
        // that set none.
        error.clear();
        const auto image = fxhost::ReadPng(path, &error);
        EXPECT_FALSE(image.has_value()) << c.file;
        EXPECT_NE(error.find(path), std::string::npos) << c.file << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
    }
}

// The second image is smaller than the first, so bytes left over from the first or a mix of both
// would show in the comparison.
TEST(Png, WriteReplacesWholeFilesAndLeavesNoTemporaryBehind) {
    TempDir dir;
    const std::string path = dir.File("out.png");
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(path, Pattern(8, 8), &error)) << error;
    ASSERT_TRUE(fxhost::WritePng(path, Pattern(3, 2), &error)) << error;
    const auto back = fxhost::ReadPng(path, &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(back->pixels, Pattern(3, 2).pixels);
    // Comparing the whole listing also catches a temporary file left beside the target, whatever
    // its name is.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.png"});

    // A rejected image leaves the earlier file as it was and no temporary next to it.
    const std::vector<char> before = FileBytes(path);
    ImageRGBA8 broken = Pattern(4, 4);
    // A 4x4 image needs 64 bytes, so with 10 the pixels no longer agree with the size and the
    // write must be refused.
    broken.pixels.resize(10);
    error.clear();
    EXPECT_FALSE(fxhost::WritePng(path, broken, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(FileBytes(path), before);
    // A default-constructed image is refused as well, and the listing after it shows that neither
    // refusal left a file behind.
    EXPECT_FALSE(fxhost::WritePng(path, ImageRGBA8(), &error));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.png"});
}

TEST(Png, WriteIntoAMissingFolderFailsClearly) {
    TempDir dir;
    // Several missing levels, so the empty folder checked at the end also shows that no parent
    // folder was created on the way.
    const std::string path = dir.File("no/such/folder/out.png");
    std::string error;
    EXPECT_FALSE(fxhost::WritePng(path, Pattern(2, 2), &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_TRUE(dir.Entries().empty());
}

// ---- Plugin loading ---------------------------------------------------------------------------

TEST(PluginLibraryLoad, RefusesWhatIsNotAPluginWithAClearMessage) {
    TempDir dir;
    // Has the length of a 64-bit ELF header but none of its content, so the system's loader should
    // refuse it.
    const std::string notElf = dir.File("garbage.so");
    WriteBytes(notElf, std::vector<char>(64, 'x'));

    // Each part must occur in the message. The last two rows differ in which functions are named:
    // "export SetLogCallback" does not occur in a message that lists "plugMain and
    // SetLogCallback".
    struct Case {
        std::string path;
        std::vector<std::string> messageParts;
    };
    const Case cases[] = {
        {dir.File("missing_plugin.so"), {"cannot load plugin", "No such file"}},
        {notElf, {"cannot load plugin"}},
        {NOT_A_PLUGIN_PATH, {"is not an FFGL plugin", "plugMain and SetLogCallback"}},
        {FAKE_PLUGIN_NO_LOG_PATH, {"is not an FFGL plugin", "export SetLogCallback"}},
    };
    for (const Case& c : cases) {
        // A fresh object per case, so that no state from an earlier failure carries over.
        fxhost::PluginLibrary library;
        std::string error;
        EXPECT_FALSE(library.Load(c.path, &error)) << c.path;
        EXPECT_FALSE(library.IsLoaded()) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        for (const std::string& part : c.messageParts) {
            EXPECT_NE(error.find(part), std::string::npos) << "'" << part << "' in: " << error;
        }
        // Calls on a library that failed to load answer failure instead of crashing.
        EXPECT_EQ(library.NumParameters(), ffgl::kFailure);
        // Queries that return a number answer kFailure when nothing is loaded; those that return a
        // pointer answer null.
        EXPECT_EQ(library.Info(), nullptr);
    }
}

// Loading into an object that already holds a plugin gives up the old one even when the new load
// fails, so callers must not count on the earlier plugin surviving.
TEST(PluginLibraryLoad, FailedLoadUnloadsTheLibraryItHeld) {
    fxhost::PluginLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(FAKE_PLUGIN_PATH, &error)) << error;
    EXPECT_EQ(library.Path(), FAKE_PLUGIN_PATH);
    // This symbol is looked up again after the failed load; finding it then would mean that the
    // first library was still held.
    EXPECT_NE(library.Symbol("FakeLastCall"), nullptr);
    EXPECT_EQ(library.Symbol("NoSuchSymbol"), nullptr);

    EXPECT_FALSE(library.Load(NOT_A_PLUGIN_PATH, &error));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.Symbol("FakeLastCall"), nullptr);
    EXPECT_EQ(library.Path(), "");
}

TEST(PluginLibraryLoad, MovedLibraryKeepsWorking) {
    fxhost::PluginLibrary first;
    std::string error;
    ASSERT_TRUE(first.Load(FAKE_PLUGIN_PATH, &error)) << error;
    fxhost::PluginLibrary second(std::move(first));
    // Reading the moved-from object is deliberate: it must report itself unloaded, or two objects
    // would claim the same library.
    EXPECT_FALSE(first.IsLoaded());
    EXPECT_TRUE(second.IsLoaded());
    EXPECT_EQ(second.NumParameters(), fakeplugin::kParameterCount);
    fxhost::PluginLibrary third;
    // Move assignment is separate code from the move construction above, so it gets its own check
    // that calls still reach the plugin.
    third = std::move(second);
    EXPECT_EQ(third.NumParameters(), fakeplugin::kParameterCount);
    third.Unload();
    EXPECT_FALSE(third.IsLoaded());
    EXPECT_EQ(third.NumParameters(), ffgl::kFailure);
}

// ---- Plugin calls -----------------------------------------------------------------------------

class PluginCalls : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests may use plugin_ and
    // record_ without checking them.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(plugin_.Load(FAKE_PLUGIN_PATH, &error)) << error;
        auto lastCall = reinterpret_cast<fakeplugin::FakeLastCallFn>(
            plugin_.Symbol("FakeLastCall"));
        ASSERT_NE(lastCall, nullptr);
        // The pointer is fetched once and read again after each call, since the plugin keeps
        // updating the same record. It holds only the latest call, so check it before making
        // another one.
        record_ = lastCall();
    }

    fxhost::PluginLibrary plugin_;
    // Not owned. It comes from the loaded plugin, so use it only while plugin_ is loaded.
    const fakeplugin::FakeCallRecord* record_ = nullptr;
};

TEST_F(PluginCalls, FloatsTravelAsTheirBitPattern) {
    // 1.0 has sign 0 and a biased exponent of 127, giving 0x3F800000; -2.0 has the sign bit set
    // and an exponent of 128, giving 0xC0000000.
    EXPECT_EQ(fxhost::FloatToBits(1.0f), 0x3F800000u);
    EXPECT_EQ(fxhost::FloatToBits(-2.0f), 0xC0000000u);
    // These bits are a NaN, which never equals itself, so the round trip is compared as integers.
    EXPECT_EQ(fxhost::FloatToBits(fxhost::BitsToFloat(0xFFFFFFFFu)), 0xFFFFFFFFu);

    FFGLViewportStruct viewport{0, 0, 64, 32};
    FFInstanceID instance = plugin_.Instantiate(viewport);
    ASSERT_NE(instance, nullptr);
    // Values a numeric conversion would mangle: fractions, negatives, tiny, huge.
    const float values[] = {0.1f, -3.75f, 1e-30f, 3.4e38f, 0.0f};
    for (float value : values) {
        ASSERT_EQ(plugin_.SetParameter(instance, 0, value), ffgl::kSuccess);
        EXPECT_EQ(record_->code, ffgl::kSetParameter);
        // The instance handle is the address of the fake's own object, so the test can look at the
        // value where the plugin stored it.
        EXPECT_EQ(static_cast<fakeplugin::FakeInstance*>(instance)->values[0], value);
        // Comparing bits is stricter than comparing floats, which would accept -0.0 for 0.0.
        EXPECT_EQ(fxhost::FloatToBits(plugin_.GetParameter(instance, 0)),
                  fxhost::FloatToBits(value));
        EXPECT_EQ(record_->code, ffgl::kGetParameter);
        EXPECT_EQ(record_->input.UIntValue, 0u);
    }
    // Index 7 is past the fake's three parameters, and its failure answer must come back to the
    // caller.
    EXPECT_EQ(plugin_.SetParameter(instance, 7, 1.0f), ffgl::kFailure);
    EXPECT_EQ(plugin_.Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(PluginCalls, GlobalQueriesReturnWhatThePluginAnswered) {
    const PluginInfoStruct* info = plugin_.Info();
    ASSERT_NE(info, nullptr);
    // Takes exactly four characters, so the identifier needs no terminating zero.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "FAKE");
    EXPECT_EQ(info->APIMajorVersion, 2u);
    const PluginExtendedInfoStruct* extended = plugin_.ExtendedInfo();
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMinorVersion, 7u);
    EXPECT_EQ(record_->code, ffgl::kGetExtendedInfo);

    EXPECT_EQ(plugin_.Initialise(), ffgl::kSuccess);
    EXPECT_EQ(record_->code, ffgl::kInitialiseV2);
    // Calls that concern the plugin as a whole carry no instance.
    EXPECT_EQ(record_->instance, nullptr);

    ASSERT_EQ(plugin_.NumParameters(), 3u);
    EXPECT_EQ(plugin_.ParameterName(1), std::optional<std::string>("Beta"));
    EXPECT_EQ(record_->code, ffgl::kGetParameterName);
    EXPECT_EQ(plugin_.ParameterName(3), std::nullopt) << "a null name is not an empty one";
    EXPECT_EQ(plugin_.ParameterDefault(0), 0.25f);
    // A float query has no separate error channel: failure arrives as the bits of the returned
    // float, so it has to be tested with FloatToBits and not by value.
    EXPECT_EQ(fxhost::FloatToBits(plugin_.ParameterDefault(9)), ffgl::kFailure);
    EXPECT_EQ(plugin_.ParameterType(2), ffgl::kParamOption);
    EXPECT_EQ(record_->input.UIntValue, 2u);
    EXPECT_EQ(plugin_.ParameterUsage(0), ffgl::kUsageStandard);

    const auto range = plugin_.Range(1);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->min, -2.0f);
    EXPECT_EQ(range->max, 3.5f);
    // A parameter without a range gives an empty optional, so it cannot be mistaken for a range
    // from 0 to 0.
    EXPECT_EQ(plugin_.Range(5), std::nullopt);

    // Parameter 2 is the option one and has two elements, so index 1 is the last valid one and
    // index 2 below gives no name.
    EXPECT_EQ(plugin_.NumElements(2), 2u);
    EXPECT_EQ(plugin_.ElementName(2, 1), std::optional<std::string>("High"));
    EXPECT_EQ(plugin_.ElementName(2, 2), std::nullopt);
    EXPECT_EQ(plugin_.ElementValue(2, 1), 1.0f);
    EXPECT_EQ(fxhost::FloatToBits(plugin_.ElementValue(0, 0)), ffgl::kFailure);
    EXPECT_EQ(plugin_.ParameterGroup(0), std::optional<std::string>("Main"));
    EXPECT_EQ(plugin_.ParameterGroup(4), std::nullopt);
    EXPECT_EQ(plugin_.ShortName(), std::optional<std::string>("FAKE"));

    EXPECT_EQ(plugin_.PluginCaps(ffgl::kCapMinInputFrames), 1u);
    EXPECT_EQ(record_->input.UIntValue, ffgl::kCapMinInputFrames);
    EXPECT_EQ(plugin_.PluginCaps(ffgl::kCapTopLeftTextureOrientation), 0u);

    // Retired and unknown codes go through the raw entry untouched.
    EXPECT_EQ(plugin_.CallValue(ffgl::kProcessFrame, 0), ffgl::kFailure);
    // The recorded code proves that the call reached the plugin, so the failure above is the
    // plugin's own answer and not a refusal by the wrapper.
    EXPECT_EQ(record_->code, ffgl::kProcessFrame);
    EXPECT_EQ(plugin_.Deinitialise(), ffgl::kSuccess);
    EXPECT_EQ(record_->code, ffgl::kDeinitialise);
}

TEST_F(PluginCalls, InstantiateTurnsBothFailureShapesIntoNull) {
    struct Case {
        FFGLViewportStruct viewport;
        bool created;
    };
    const Case cases[] = {
        {{0, 0, 320, 180}, true},
        {{0, 0, 0, 180}, false},  // the fake answers UIntValue = failure
        {{0, 0, 320, 0}, false},  // the fake answers a pointer with every bit set
    };
    for (const Case& c : cases) {
        FFInstanceID instance = plugin_.Instantiate(c.viewport);
        // Checked for the failing sizes too: the plugin was really asked, and the null is a
        // translation of its answer.
        EXPECT_EQ(record_->code, ffgl::kInstantiateGL);
        EXPECT_EQ(instance != nullptr, c.created)
            << c.viewport.width << "x" << c.viewport.height;
        if (instance) {
            const auto* fake = static_cast<const fakeplugin::FakeInstance*>(instance);
            EXPECT_EQ(fake->viewport.width, c.viewport.width);
            EXPECT_EQ(fake->viewport.height, c.viewport.height);
            EXPECT_EQ(plugin_.Deinstantiate(instance), ffgl::kSuccess);
            // Deinstantiating has ended the object's life, so the pointer is only compared here
            // and must not be followed.
            EXPECT_EQ(record_->instance, instance);
        }
    }
}

TEST_F(PluginCalls, InstanceCallsCarryTheirRecords) {
    FFInstanceID instance = plugin_.Instantiate({0, 0, 640, 360});
    ASSERT_NE(instance, nullptr);
    // A view of the object behind the handle, used to check what arrived on the plugin's side. It
    // goes stale once the instance is deinstantiated at the end.
    const auto* fake = static_cast<const fakeplugin::FakeInstance*>(instance);

    EXPECT_EQ(plugin_.SetHostInfo(instance, "fxhost", "1.2"), ffgl::kSuccess);
    EXPECT_STREQ(fake->hostName, "fxhost");
    EXPECT_STREQ(fake->hostVersion, "1.2");
    EXPECT_EQ(plugin_.SetSampleRate(instance, 48000), 0u);
    EXPECT_EQ(fake->sampleRate, 48000u);
    EXPECT_EQ(plugin_.Connect(instance), ffgl::kSuccess);
    EXPECT_EQ(plugin_.Disconnect(instance), ffgl::kSuccess);
    // Separate counters, so a swapped or doubled call would show even though both calls answer
    // success.
    EXPECT_EQ(fake->connects, 1);
    EXPECT_EQ(fake->disconnects, 1);

    // A time no float could carry: the record is a double.
    EXPECT_EQ(plugin_.SetTime(instance, 12345.000001), ffgl::kSuccess);
    // Exact equality is right because the value is only carried, not computed with. Near 12345
    // neighbouring floats are about 0.001 apart, so a float on the way would lose the last digits.
    EXPECT_EQ(fake->time, 12345.000001);
    EXPECT_EQ(plugin_.SetBeatInfo(instance, 128.5f, 0.75f), ffgl::kSuccess);
    EXPECT_EQ(fake->bpm, 128.5f);
    EXPECT_EQ(fake->barPhase, 0.75f);
    // Four different numbers, so any two fields swapped on the way would show below.
    EXPECT_EQ(plugin_.Resize(instance, {3, 4, 800, 600}), ffgl::kSuccess);
    EXPECT_EQ(fake->viewport.x, 3u);
    EXPECT_EQ(fake->viewport.y, 4u);
    EXPECT_EQ(fake->viewport.width, 800u);
    EXPECT_EQ(fake->viewport.height, 600u);
    // Inputs 0 and 1 answer differently, which shows that the index is passed on.
    EXPECT_EQ(plugin_.InputStatus(instance, 0), 1u);
    EXPECT_EQ(plugin_.InputStatus(instance, 1), 0u);
    EXPECT_EQ(record_->instance, instance);

    ASSERT_EQ(plugin_.SetParameter(instance, 0, 0.5f), ffgl::kSuccess);
    EXPECT_EQ(plugin_.ParameterDisplay(instance, 0), std::optional<std::string>("0.500000"));
    EXPECT_EQ(plugin_.ParameterDisplay(instance, 8), std::nullopt);
    EXPECT_EQ(plugin_.DisplayName(instance, 2), std::optional<std::string>("Gamma Shown"));
    EXPECT_EQ(record_->code, ffgl::kGetParameterDisplayName);
    EXPECT_EQ(plugin_.DisplayName(instance, 3), std::nullopt);
    EXPECT_EQ(plugin_.ParameterVisibility(instance, 1), 0u);
    EXPECT_EQ(plugin_.ParameterVisibility(instance, 0), 1u);

    // The image size, 100x50, differs from the size of the texture holding it, 128x64, so mixing
    // up the two pairs would show. The last field is the texture handle.
    const FFGLTextureStruct first{100, 50, 128, 64, 7};
    const FFGLTextureStruct second{10, 20, 10, 20, 9};
    EXPECT_EQ(plugin_.ProcessOpenGL(instance, {first, second}, 42), ffgl::kSuccess);
    EXPECT_EQ(record_->code, ffgl::kProcessOpenGL);
    // Fatal, because the entries read next are meaningful only if both inputs arrived.
    ASSERT_EQ(fake->lastInputCount, 2u);
    EXPECT_EQ(fake->lastInputs[0].Width, 100u);
    EXPECT_EQ(fake->lastInputs[0].HardwareWidth, 128u);
    EXPECT_EQ(fake->lastInputs[0].HardwareHeight, 64u);
    EXPECT_EQ(fake->lastInputs[0].Handle, 7u);
    EXPECT_EQ(fake->lastInputs[1].Height, 20u);
    EXPECT_EQ(fake->lastInputs[1].Handle, 9u);
    EXPECT_EQ(fake->lastHostFbo, 42u);
    // No input: the plugin sees a count of 0 and answers for itself.
    EXPECT_EQ(plugin_.ProcessOpenGL(instance, {}, 5), ffgl::kFailure);
    EXPECT_EQ(fake->lastInputCount, 0u);
    // Two calls counted: the one with an empty input list reached the plugin as well.
    EXPECT_EQ(fake->processCalls, 2u);

    EXPECT_EQ(plugin_.Deinstantiate(instance), ffgl::kSuccess);
}

// The callback is a plain function pointer with no room for user data, so its result has to travel
// through a global.
std::string gLogged;
// Assigning to the string copies the text, so nothing depends on how long the plugin keeps its
// buffer.
void RecordLog(char* text) { gLogged = text; }

TEST_F(PluginCalls, LogCallbackReachesThePlugin) {
    // Text left from an earlier run of this test in the same process must not make the check pass.
    gLogged.clear();
    // The fake logs as soon as it is handed the callback, so no further call is needed before
    // checking the text.
    plugin_.SetLogCallback(RecordLog);
    EXPECT_EQ(gLogged, "fake plugin log ready");
}

// ---- Plugin search ------------------------------------------------------------------------------

// The places a search looks in, in order and as a user reads them, and the first that holds the
// file wins. "@" is the test's folder; folders a/, b/, tool/ and system/ exist, and
// "has" lists those holding a file named p.so (tool/ holds a folder of that name in one case).
TEST(PluginSearch, LooksInOrderAndStopsAtTheFirstRegularFile) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::string toolFolder;  // empty: the tool's file is unknown
        std::vector<std::string> has;
        std::string found;  // empty: none
        std::vector<std::string> looked;
    };
    // In the third row, "@a::@b" has an empty entry that is dropped without a trace; a/ lacks the
    // file and b/ holds it, so the search ends there, and tool/ and system/ are not listed
    // although they hold it too. A variable that is unset and one with only empty entries are
    // reported differently.
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, "@tool", {}, "",
         {"FFGL_PLUGIN_PATH (not set)", "@tool (beside the tool)", "@system (the system folder)"}},
        {"empty entries only", std::string("::"), "", {}, "",
         {"FFGL_PLUGIN_PATH (empty)", "@system (the system folder)"}},
        {"second folder of the variable", std::string("@a::@b"), "@tool", {"b", "tool", "system"},
         "@b/p.so", {"@a (FFGL_PLUGIN_PATH)", "@b (FFGL_PLUGIN_PATH)"}},
        {"beside the tool before the system folder", std::string("@a"), "@tool",
         {"tool", "system"}, "@tool/p.so", {"@a (FFGL_PLUGIN_PATH)", "@tool (beside the tool)"}},
        {"a folder of the plugin's name is passed over", std::nullopt, "@tool", {"tool-dir", "system"},
         "@system/p.so",
         {"FFGL_PLUGIN_PATH (not set)", "@tool (beside the tool)", "@system (the system folder)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an empty folder under the same name: the previous one is removed at the
        // end of its round.
        TempDir dir;
        // The name "x" is only a way to get at the folder itself. The trailing slash lets "@a"
        // become the full path of a/ by plain replacement.
        const std::string root = fs::path(dir.File("x")).parent_path().string() + "/";
        // Fills in the folder for each "@": with a root of /tmp/t/, "@a::@b" becomes
        // "/tmp/t/a::/tmp/t/b". Text without the mark, such as "FFGL_PLUGIN_PATH (not set)",
        // passes through unchanged.
        auto at = [&root](std::string text) {
            for (auto p = text.find('@'); p != std::string::npos; p = text.find('@', p)) {
                text.replace(p, 1, root);
            }
            return text;
        };
        // All four folders exist in each case, so a place is passed over for lack of the file and
        // not for lack of the folder.
        for (const char* folder : {"a", "b", "tool", "system"}) {
            fs::create_directories(root + folder);
        }
        for (const std::string& holder : c.has) {
            if (holder == "tool-dir") {
                fs::create_directories(root + "tool/p.so");
            } else {
                // The temporary stream closes at the end of the statement, so the file is complete
                // before the search. Its content is no real library, which is enough because the
                // search only has to find it.
                std::ofstream(root + holder + "/p.so") << "plugin";
            }
        }
        fxhost::PluginPlaces places;
        // Leaving the member unset is different from setting it to an empty string, and the
        // expected lists tell the two apart.
        if (c.variable) {
            places.pathVariable = at(*c.variable);
        }
        // An empty path stands for an unknown tool folder, which must then be missing from the
        // list of places.
        places.toolFolder = c.toolFolder.empty() ? fs::path() : fs::path(at(c.toolFolder));
        places.systemFolder = root + "system";
        const fxhost::PluginSearch search = fxhost::FindPlugin("p.so", places);
        EXPECT_EQ(search.path, c.found.empty() ? "" : at(c.found));
        std::vector<std::string> looked;
        for (const std::string& place : c.looked) {
            looked.push_back(at(place));
        }
        // Comparing the whole list checks the order and also that nothing after the hit was looked
        // at.
        EXPECT_EQ(search.looked, looked);
        // The message is built only for a failed search, and must show each place on an indented
        // line of its own.
        if (search.path.empty()) {
            const std::string message = fxhost::PluginNotFoundMessage("p.so", search);
            for (const std::string& place : looked) {
                EXPECT_NE(message.find("\n  " + place), std::string::npos) << message;
            }
        }
    }
}

}  // namespace
