// Pictures in memory, as the host hands them to GL and reads them back.
//
// Row 0 is the BOTTOM row, like a GL texture and glReadPixels, so an image can be uploaded or
// compared with a read-back without flipping. Files on disk are top row first; png_io flips at
// that boundary and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fxhost {

// 8 bits per channel, RGBA interleaved, rows packed without padding.
struct ImageRGBA8 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    ImageRGBA8() = default;
    ImageRGBA8(int w, int h, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0,
               std::uint8_t a = 0)
        : width(w), height(h) {
        pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = a;
        }
    }

    // First of the four channels of texel (x, y), y counted from the bottom.
    std::uint8_t* At(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) * 4];
    }
    const std::uint8_t* At(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) * 4];
    }
};

// 32-bit float per channel, same layout and origin as ImageRGBA8.
struct ImageRGBA32F {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;  // width * height * 4

    ImageRGBA32F() = default;
    ImageRGBA32F(int w, int h, float r = 0.0f, float g = 0.0f, float b = 0.0f, float a = 0.0f)
        : width(w), height(h) {
        pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
            pixels[i + 3] = a;
        }
    }

    float* At(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) * 4];
    }
    const float* At(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) * 4];
    }
};

}  // namespace fxhost
