// Files for the tests of tidewash-render's modules: a folder of its own per test and the small
// text and picture files they plant in it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fxhost/png_io.h"
#include "support/temp_dir.h"

namespace orv {
namespace test {

// A folder of its own per test, removed afterwards.
class RenderTempDir : public TempDir {
public:
    RenderTempDir() : TempDir("render_tool_test") {}
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A plain opaque picture of the size.
inline void WriteImage(const std::string& path, int width, int height) {
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(path, fxhost::ImageRGBA8(width, height, 10, 20, 30, 255), &error))
        << error;
}

}  // namespace test
}  // namespace orv
