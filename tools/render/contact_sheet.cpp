// Sections: drawing helpers; layout; resampling; composition.
#include "render/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace render {
namespace {

// Sheet colours: a dark surround, a mid-grey checkerboard of 8-pixel squares under every
// thumbnail, light grey digits.
constexpr std::uint8_t kSurround[3] = {28, 28, 32};
constexpr std::uint8_t kCheckDark[3] = {70, 70, 76};
constexpr std::uint8_t kCheckLight[3] = {104, 104, 112};
constexpr std::uint8_t kDigitColour[3] = {200, 200, 206};
constexpr int kCheckSize = 8;

// 3x5 digits, one row of three bits per line, top line first.
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
// Each lit glyph bit becomes a 2x2 block, so a digit covers 6x10 sheet pixels. PlanSheet sizes the
// label strip from this constant too.
constexpr int kDigitScale = 2;

// Writes an opaque colour at (x, top) with top counted from the sheet's top row.
void Put(fxhost::ImageRGBA8* sheet, int x, int top, const std::uint8_t rgb[3]) {
    // Clipping here lets DrawThumb and DrawNumber draw without bounds checks of their own;
    // whatever runs over the sheet's edge is cut off.
    if (x < 0 || top < 0 || x >= sheet->width || top >= sheet->height) {
        return;
    }
    // Image rows run bottom first, so top 0 maps to row height - 1.
    std::uint8_t* p = sheet->At(x, sheet->height - 1 - top);
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    p[3] = 255;
}

// Expects a number of zero or more, because each character of its decimal text is used directly as
// an index into kDigits.
void DrawNumber(fxhost::ImageRGBA8* sheet, int x, int top, int number) {
    const std::string text = std::to_string(number);
    for (char ch : text) {
        const auto& glyph = kDigits[ch - '0'];
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                // Bit 4 is the left column and bit 1 the right, so a row value of 6 lights columns
                // 0 and 1.
                if (!(glyph[row] & (4 >> col))) {
                    continue;
                }
                for (int sy = 0; sy < kDigitScale; ++sy) {
                    for (int sx = 0; sx < kDigitScale; ++sx) {
                        Put(sheet, x + col * kDigitScale + sx, top + row * kDigitScale + sy,
                            kDigitColour);
                    }
                }
            }
        }
        // Three glyph columns plus one blank one: 8 pixels from digit to digit.
        x += 4 * kDigitScale;
    }
}

// A premultiplied thumbnail over the checkerboard, its top-left corner at (x, top).
void DrawThumb(fxhost::ImageRGBA8* sheet, int x, int top, const fxhost::ImageRGBA8& thumb) {
    for (int ty = 0; ty < thumb.height; ++ty) {
        // Thumbnail rows are bottom first; sheet placement counts from the top.
        const int sheetTop = top + (thumb.height - 1 - ty);
        for (int tx = 0; tx < thumb.width; ++tx) {
            const std::uint8_t* src = thumb.At(tx, ty);
            // Squares are counted from the thumbnail's own top-left corner, so every thumbnail
            // starts with a dark one wherever it sits on the sheet.
            const bool light = ((tx / kCheckSize) + ((thumb.height - 1 - ty) / kCheckSize)) % 2;
            const std::uint8_t* under = light ? kCheckLight : kCheckDark;
            std::uint8_t rgb[3];
            for (int c = 0; c < 3; ++c) {
                // Premultiplied over: src + under * (1 - a), rounded.
                const unsigned value = src[c] + (under[c] * (255u - src[3]) + 127u) / 255u;
                // With colour no greater than alpha the sum stays within 255; the clamp keeps
                // other input from wrapping around. For example, src 100 at alpha 128 over 104
                // gives 100 + 52 = 152.
                rgb[c] = static_cast<std::uint8_t>(std::min(255u, value));
            }
            Put(sheet, x + tx, sheetTop, rgb);
        }
    }
}

}  // namespace

// ---- Layout -----------------------------------------------------------------------------------

int SheetLayout::PairX(int index) const {
    // The lower bound of 1 avoids dividing by zero on an empty layout, whose columns is 0. With 3
    // columns, index 5 falls in column 2, and PairTop puts it in row 1.
    const int column = index % std::max(columns, 1);
    return margin + column * (2 * thumbWidth + pairGap + columnGap);
}

int SheetLayout::PairTop(int index) const {
    const int row = index / std::max(columns, 1);
    return margin + row * (thumbHeight + labelHeight + rowGap);
}

SheetLayout PlanSheet(int frameWidth, int frameHeight, int count) {
    SheetLayout layout;
    if (count < 1 || frameWidth < 1 || frameHeight < 1) {
        return layout;
    }
    // Rounds up: width 240 gives 1, 241 gives 2 and 1920 gives 8. Only the width decides the
    // factor, so a tall frame can have a thumbnail higher than kSheetThumbMaxWidth.
    layout.shrink = (frameWidth + kSheetThumbMaxWidth - 1) / kSheetThumbMaxWidth;
    // Rounding up keeps both sides at least 1 pixel; 1920x1080 with factor 8 becomes 240x135.
    layout.thumbWidth = (frameWidth + layout.shrink - 1) / layout.shrink;
    layout.thumbHeight = (frameHeight + layout.shrink - 1) / layout.shrink;
    layout.margin = 12;
    layout.pairGap = 4;
    layout.columnGap = 16;
    // Digit height plus 8, which is 18; ComposeSheet starts the number 4 pixels down, leaving 4
    // below it.
    layout.labelHeight = 5 * kDigitScale + 8;
    layout.rowGap = 4;

    // Columns for a sheet near 16:10: c pairs across and ceil(n / c) rows down.
    const double pairAspect = static_cast<double>(2 * layout.thumbWidth + layout.pairGap) /
                              static_cast<double>(layout.thumbHeight + layout.labelHeight);
    // Solves c * pairAspect / (n / c) = 1.6 for c, ignoring margins and the gaps between pairs.
    // Twelve pairs of 240x135 thumbnails have pairAspect 484 / 153, about 3.16, so c is about 2.46
    // and rounds to 2, giving 6 rows.
    const int columns = static_cast<int>(std::lround(std::sqrt(1.6 * count / pairAspect)));
    // Very wide pairs can round to 0 columns, and very narrow ones to more columns than there are
    // pairs.
    layout.columns = std::min(count, std::max(1, columns));
    layout.rows = (count + layout.columns - 1) / layout.columns;
    layout.width = 2 * layout.margin + layout.columns * (2 * layout.thumbWidth + layout.pairGap) +
                   (layout.columns - 1) * layout.columnGap;
    layout.height = 2 * layout.margin + layout.rows * (layout.thumbHeight + layout.labelHeight) +
                    (layout.rows - 1) * layout.rowGap;
    return layout;
}

// ---- Resampling -----------------------------------------------------------------------------

fxhost::ImageRGBA8 Resample(const fxhost::ImageRGBA8& image, int width, int height) {
    if (width < 1 || height < 1 || image.width < 1 || image.height < 1) {
        return {};
    }
    if (width == image.width && height == image.height) {
        return image;
    }
    // Source pixels whose centres (i + 0.5) lie in [d * scale, (d + 1) * scale): indices from
    // ceil(d * scale - 0.5) up to, not including, ceil((d + 1) * scale - 0.5).
    auto span = [](int d, int from, int to, int* first, int* last) {
        // Source pixels per new pixel. Shrinking 5 to 2 gives 2.5 and the spans [0, 2) and [2, 5):
        // one span's end is the next one's start, so no source pixel is skipped or counted twice.
        const double scale = static_cast<double>(from) / static_cast<double>(to);
        *first = static_cast<int>(std::ceil(d * scale - 0.5));
        *last = static_cast<int>(std::ceil((d + 1) * scale - 0.5));
        // Enlarging 2 to 4 leaves the spans of d = 0 and d = 2 empty; they take source pixels 0
        // and 1.
        if (*last <= *first) {
            // Enlarging: the nearest source pixel.
            *first = std::min(from - 1, static_cast<int>((d + 0.5) * scale));
            *last = *first + 1;
        }
        *first = std::max(0, *first);
        *last = std::min(from, *last);
    };
    fxhost::ImageRGBA8 out(width, height);
    for (int y = 0; y < height; ++y) {
        int y0 = 0, y1 = 0;
        span(y, image.height, height, &y0, &y1);
        for (int x = 0; x < width; ++x) {
            int x0 = 0, x1 = 0;
            span(x, image.width, width, &x0, &x1);
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned n = 0;
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t* p = image.At(sx, sy);
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += p[c];
                    }
                    ++n;
                }
            }
            std::uint8_t* q = out.At(x, y);
            for (int c = 0; c < 4; ++c) {
                // Rounds to nearest, so a sum of 10 over 4 pixels gives 3. All channels share the
                // same n and rounding, so colour that was no greater than alpha stays so.
                q[c] = static_cast<std::uint8_t>(n ? (sum[c] + n / 2) / n : 0);
            }
        }
    }
    return out;
}

// ---- Composition ------------------------------------------------------------------------------

fxhost::ImageRGBA8 ComposeSheet(const SheetLayout& layout,
                                const std::vector<SheetEntry>& entries) {
    if (layout.width < 1 || layout.height < 1) {
        return {};
    }
    fxhost::ImageRGBA8 sheet(layout.width, layout.height, kSurround[0], kSurround[1],
                             kSurround[2], 255);
    // Entries beyond the grid are dropped; unfilled cells keep the surround colour.
    const int count = std::min(static_cast<int>(entries.size()), layout.columns * layout.rows);
    for (int i = 0; i < count; ++i) {
        const SheetEntry& entry = entries[static_cast<std::size_t>(i)];
        const int x = layout.PairX(i);
        const int top = layout.PairTop(i);
        // DrawThumb takes its size from the picture, not the layout, so a picture larger than the
        // planned thumbnail would run into its neighbours.
        DrawThumb(&sheet, x, top, entry.input);
        DrawThumb(&sheet, x + layout.thumbWidth + layout.pairGap, top, entry.output);
        DrawNumber(&sheet, x, top + layout.thumbHeight + 4, entry.frame);
    }
    return sheet;
}

}  // namespace render
