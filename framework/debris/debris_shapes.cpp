/*
 * Turns the shape list into GLSL constants, numbered by array index to match the enum.
 */
#include "framework/debris/debris_shapes.h"

#include "framework/pipeline/program_builder.h"

namespace orv {

std::string WithDebrisHeader(const std::string& text, const std::string& common) {
    std::string header;
    for (int shape = 0; shape < kDebrisShapes; ++shape) {
        header += "const int " + std::string(kDebrisShapeNames[shape]) + " = " +
                  std::to_string(shape) + ";\n";
    }
    // The constants go first, so `common` can use them.
    return WithLines(text, header + common);
}

}  // namespace orv
