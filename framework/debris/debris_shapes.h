// The nine shapes a debris piece is drawn as, named once: the material table picks one, the
// unit builds one render program per shape, and the debris shaders compare against the same
// names, which DebrisShaderHeader writes from this list.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

enum DebrisShape : std::int32_t {
    kShapeFragment = 0,  // irregular fragment
    kShapePolygon,       // cut polygon with a polished edge
    kShapeLeaf,          // leaf with a midrib
    kShapeDroplet,       // small clear sphere stretched along its travel
    kShapeCloud,         // three soft lobes
    kShapeLightPoint,    // light point with a cross flare
    kShapeSpark,         // streak cooling from white to red
    kShapeGrain,         // round grain
    kShapePixel,         // blinking square snapped to a grid
};
constexpr int kDebrisShapes = kShapePixel + 1;

// The GLSL name of each shape, in the order above: `const int fxShapeFragment = 0;` and so on.
constexpr const char* kDebrisShapeNames[kDebrisShapes] = {
    "fxShapeFragment", "fxShapePolygon", "fxShapeLeaf",  "fxShapeDroplet", "fxShapeCloud",
    "fxShapeLightPoint", "fxShapeSpark", "fxShapeGrain", "fxShapePixel",
};

// `text` with the shape names and the shared debris header (`common`: camera, light, hash)
// right after its #version line, as WithDefine places a switch.
std::string WithDebrisHeader(const std::string& text, const std::string& common);

}  // namespace orv
