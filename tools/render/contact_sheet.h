// The contact sheet: one PNG with the kept frames in a grid, each input beside its output,
// both laid over a checkerboard so transparency shows, the frame number under each pair.
// Pure: layout and composition take pictures in memory and give one back.
#pragma once

#include "fxhost/image.h"

#include <vector>

namespace render {

struct SheetLayout {
    int shrink = 1;  // each frame is reduced by this whole factor (box average)
    int thumbWidth = 0;
    int thumbHeight = 0;
    int columns = 0;  // pairs per row
    int rows = 0;
    int width = 0;  // of the whole sheet
    int height = 0;
    // Spacing in sheet pixels.
    int margin = 0;
    int pairGap = 0;   // between the input and the output of one pair
    int columnGap = 0;
    int labelHeight = 0;  // strip under each row of pairs for the frame numbers
    int rowGap = 0;

    // Top-left corner (counted from the sheet's top) of pair `index`'s input thumbnail; the
    // output sits thumbWidth + pairGap further right.
    int PairX(int index) const;
    int PairTop(int index) const;
};

// Frames wider than kSheetThumbMaxWidth are shrunk by the smallest whole factor that fits; the
// number of columns keeps the sheet roughly 16:10. `count` below 1 gives an empty layout.
constexpr int kSheetThumbMaxWidth = 240;
SheetLayout PlanSheet(int frameWidth, int frameHeight, int count);

// The picture at width x height: each new pixel averages, in premultiplied colour (so a
// transparent pixel adds no colour), the old pixels whose centres fall inside it, or takes the
// nearest one when none does. A whole-factor reduction is a plain box average. The input of a
// render is shown stretched to the output's cell, as the plugin stretches it to its viewport.
fxhost::ImageRGBA8 Resample(const fxhost::ImageRGBA8& premultiplied, int width, int height);

struct SheetEntry {
    int frame = 0;
    fxhost::ImageRGBA8 input;   // premultiplied, already shrunk to the layout's thumb size
    fxhost::ImageRGBA8 output;  // premultiplied, same size
};

// The sheet as an opaque picture (row 0 at the bottom, like every ImageRGBA8).
fxhost::ImageRGBA8 ComposeSheet(const SheetLayout& layout, const std::vector<SheetEntry>& entries);

}  // namespace render
