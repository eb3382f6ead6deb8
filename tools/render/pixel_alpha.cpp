/*
 * Converts RGBA8 pixels in place between straight and premultiplied alpha with integer arithmetic,
 * leaving the alpha byte as it is.
 */
#include "render/pixel_alpha.h"

#include <algorithm>
#include <cstdint>

namespace render {

void Premultiply(fxhost::ImageRGBA8* image) {
    for (std::size_t i = 0; i + 3 < image->pixels.size(); i += 4) {
        std::uint8_t* p = &image->pixels[i];
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c) {
            // (x + 127) / 255 rounds x / 255 to nearest: x is never a half multiple of 255.
            p[c] = static_cast<std::uint8_t>((p[c] * a + 127u) / 255u);
        }
    }
}

void Unpremultiply(fxhost::ImageRGBA8* image) {
    for (std::size_t i = 0; i + 3 < image->pixels.size(); i += 4) {
        std::uint8_t* p = &image->pixels[i];
        const unsigned a = p[3];
        for (int c = 0; c < 3; ++c) {
            // Colour can exceed its alpha, so the quotient is capped before it is narrowed to 8
            // bits: 200 at alpha 100 gives 510 and becomes 255.
            p[c] = a == 0 ? 0
                          : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2u) / a));
        }
    }
}

}  // namespace render
