// The thumbnail a host shows is the built-in picture (effects/tidewash/thumbnail.rgba); it must
// be the frame the plugin draws today. The test renders that frame through the plugin's entry points,
// as the thumbnail target does, and holds the picture the plugin answers to it: a change of the
// look fails here until the picture is made again (cmake --build build --target thumbnail).
#include "effects/tidewash/thumbnail.h"
#include "fxhost/plugin_library.h"
#include "render/contact_sheet.h"
#include "render/demo_clip.h"
#include "support/gl_test_env.h"
#include "thumbnail/thumbnail_render.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Thumbnail : public orv::test::GlTest {};

TEST_F(Thumbnail, TheBuiltInPictureIsAFreshRenderOfItsFrameThroughThePlugin) {
    std::vector<unsigned char> built;
    FFUInt32 width = 0;
    FFUInt32 height = 0;
    {
        fxhost::PluginLibrary plugin;
        std::string error;
        ASSERT_TRUE(plugin.Load(ORV_PLUGIN_PATH, &error)) << error;
        GetThumbnailStruct size{0, 0, nullptr};
        ASSERT_EQ(plugin.CallPointer(ffgl::kGetThumbnail, &size), ffgl::kSuccess);
        width = size.width;
        height = size.height;
        ASSERT_EQ(width, orv::kThumbnailWidth);
        ASSERT_EQ(height, orv::kThumbnailHeight);
        built.assign(static_cast<std::size_t>(width) * height * 4, 0);
        GetThumbnailStruct fill{width, height, built.data()};
        ASSERT_EQ(plugin.CallPointer(ffgl::kGetThumbnail, &fill), ffgl::kSuccess);
    }
    std::vector<unsigned char> fresh;
    std::string error;
    ASSERT_TRUE(thumbnail::RenderThumbnail(ORV_PLUGIN_PATH, static_cast<int>(width),
                                           static_cast<int>(height), &fresh, &error))
        << error;
    ASSERT_EQ(fresh.size(), built.size());

    // The frame draws no hashed noise (no Studio 3D, no debris), so it is the same on every
    // driver up to rounding: a channel may land one or two codes away where a driver fuses or
    // orders the blur's 20-sample sum differently, or its texture filter rounds otherwise, and
    // the three-times oversampled average can carry that one code further. Past 3 codes, or a
    // mean above a third of a code, the look itself has changed.
    int worst = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < built.size(); ++i) {
        const int d = std::abs(static_cast<int>(built[i]) - static_cast<int>(fresh[i]));
        worst = std::max(worst, d);
        sum += d;
    }
    const double mean = sum / static_cast<double>(built.size());
    std::printf("thumbnail against a fresh render: worst %d codes, mean %.4f\n", worst, mean);
    EXPECT_LE(worst, 3) << "the look changed: make the thumbnail again";
    EXPECT_LE(mean, 1.0 / 3.0) << "the look changed: make the thumbnail again";

    // The effect at work: the picture is not the plain input frame.
    const fxhost::ImageRGBA8 input = render::Resample(
        render::DrawDemoFrame(render::DemoClipKind::kBackdrop, 40, 3 * static_cast<int>(width),
                              3 * static_cast<int>(height)),
        static_cast<int>(width), static_cast<int>(height));
    long changed = 0;
    for (FFUInt32 y = 0; y < height; ++y) {
        for (FFUInt32 x = 0; x < width; ++x) {
            const unsigned char* p = &built[(static_cast<std::size_t>(y) * width + x) * 4];
            const std::uint8_t* q = input.At(static_cast<int>(x), static_cast<int>(height - 1 - y));
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
        }
    }
    EXPECT_GT(changed, static_cast<long>(width * height / 20)) << "the blur shows too little";
}

}  // namespace
