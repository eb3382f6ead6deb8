// tidewash-render's contact sheet (render/contact_sheet): the layout, input beside output over
// a checkerboard, and the premultiplied resampling.
// Nothing here needs GL or the plugin.
#include "render/contact_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using fxhost::ImageRGBA8;
using namespace render;

TEST(RenderContactSheet, LayoutFitsEveryPairWithoutOverlapOrEmptyRows) {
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
        EXPECT_LT(l.columns * l.rows - c.count, l.columns) << "no empty last row";
        // Every pair inside the sheet, none overlapping the next one to its right or below.
        for (int i = 0; i < c.count; ++i) {
            const int right = l.PairX(i) + 2 * l.thumbWidth + l.pairGap;
            const int bottom = l.PairTop(i) + l.thumbHeight + l.labelHeight;
            EXPECT_GE(l.PairX(i), l.margin);
            EXPECT_GE(l.PairTop(i), l.margin);
            EXPECT_LE(right + l.margin, l.width) << "pair " << i;
            EXPECT_LE(bottom + l.margin, l.height) << "pair " << i;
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
    EXPECT_EQ(PlanSheet(480, 270, 0).width, 0);
}

TEST(RenderContactSheet, ComposesInputBesideOutputOverACheckerboard) {
    const SheetLayout l = PlanSheet(20, 10, 3);
    ASSERT_EQ(l.thumbWidth, 20);
    std::vector<SheetEntry> entries;
    for (int i = 0; i < 3; ++i) {
        SheetEntry e;
        e.frame = i * 6;
        e.input = ImageRGBA8(20, 10, 200, 0, 0, 255);  // opaque red
        e.output = ImageRGBA8(20, 10, 0, 0, 0, 0);     // transparent
        // One opaque blue texel at the output's top-left corner (row 9 is the top).
        std::uint8_t* corner = e.output.At(0, 9);
        corner[2] = 255;
        corner[3] = 255;
        entries.push_back(e);
    }
    const ImageRGBA8 sheet = ComposeSheet(l, entries);
    ASSERT_EQ(sheet.width, l.width);
    ASSERT_EQ(sheet.height, l.height);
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
            label |= at(l.PairX(1) + x, l.PairTop(1) + l.thumbHeight + y)[0] != background[0];
        }
    }
    EXPECT_TRUE(label);
}

TEST(RenderContactSheet, ResampleAveragesPremultipliedAndStretches) {
    // 4x2 -> 2x1: each result is the average of a 2x2 block.
    ImageRGBA8 image(4, 2);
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
    edge.At(0, 0)[0] = 255;
    edge.At(0, 0)[3] = 255;
    const ImageRGBA8 one = Resample(edge, 1, 1);
    EXPECT_EQ(one.At(0, 0)[0], 128);
    EXPECT_EQ(one.At(0, 0)[3], 128);

    // Enlarging repeats the nearest texel.
    const ImageRGBA8 big = Resample(image, 8, 4);
    EXPECT_EQ(big.At(0, 0)[0], 0);
    EXPECT_EQ(big.At(3, 0)[0], 100);
    EXPECT_EQ(big.At(7, 3)[0], 40);
    EXPECT_EQ(big.At(7, 3)[1], 50);
    EXPECT_EQ(Resample(image, 4, 2).pixels, image.pixels);
}

}  // namespace
