// tidewash-render's alpha conversion (render/pixel_alpha): premultiplied round trips and the
// bound of the straight form's loss.
// Nothing here needs GL or the plugin.
#include "render/pixel_alpha.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using fxhost::ImageRGBA8;
using namespace render;

TEST(RenderAlpha, RoundTripsExactlyInPremultipliedFormAndBoundsStraightLoss) {
    // Every (colour, alpha) pair once.
    ImageRGBA8 straight(256, 256);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            std::uint8_t* p = straight.At(c, a);
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(255 - c);
            p[2] = static_cast<std::uint8_t>(c / 2);
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
    ImageRGBA8 pm = straight;
    Premultiply(&pm);
    ImageRGBA8 back = pm;
    Unpremultiply(&back);
    ImageRGBA8 again = back;
    Premultiply(&again);
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            for (int ch = 0; ch < 3; ++ch) {
                const int s = straight.At(c, a)[ch];
                const int p = pm.At(c, a)[ch];
                ASSERT_EQ(p, static_cast<int>(std::lround(s * a / 255.0)))
                    << "premultiply rounds to nearest, c " << s << " a " << a;
                ASSERT_LE(p, a);
                // Un-premultiplying and premultiplying again gives the same 8-bit value: what
                // the plugin wrote is what a premultiplying reader of the PNG gets back.
                ASSERT_EQ(again.At(c, a)[ch], p) << "c " << s << " a " << a;
                if (a == 0) {
                    ASSERT_EQ(back.At(c, a)[ch], 0) << "no colour under zero alpha";
                } else {
                    // Straight colour is lost only to the 8-bit premultiplied step: half a step
                    // of 1/a, scaled back by 255/a, plus the final rounding.
                    ASSERT_LE(std::abs(back.At(c, a)[ch] - s), 255.0 / (2.0 * a) + 0.5)
                        << "c " << s << " a " << a;
                }
            }
            ASSERT_EQ(back.At(c, a)[3], a);
        }
    }
    // Full alpha is untouched in both directions.
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(back.At(c, 255)[0], c);
        ASSERT_EQ(pm.At(c, 255)[0], c);
    }
}

}  // namespace
