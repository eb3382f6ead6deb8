// Debris with Scope "Full Frame": the mask has no outline, so no piece spawns and none shows.
// Once no piece can be alive, the frame leaves every debris pass out; the output must be the
// very frame the effect draws without debris, before the passes stop and after, and the clock
// and counter go on as if the passes had run. With an outline back, the passes run at once.
//
// In-process through orv::Dispatch, so the instance's debris record can be read.
#include "framework/fx_base.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using fxhost::ImageRGBA8;
using orv::test::EffectOf;

// Wide and short: the field grid is always 480 wide, so its height follows the aspect ratio.
constexpr int kW = 384;
constexpr int kH = 24;
// At 1/15 s a frame, the passes stop after 4.7 s of debris time: frame 71 or so.
constexpr int kFrames = 78;

// A keyed figure over a transparent background, with colour everywhere it shows.
ImageRGBA8 Figure() {
    ImageRGBA8 img(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float dx = static_cast<float>(x) - 190.0f;
            const float dy = static_cast<float>(y) - 12.0f;
            const float a = std::fmin(std::fmax(10.0f - std::sqrt(dx * dx + dy * dy), 0.0f), 1.0f);
            std::uint8_t* p = img.At(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(a * (60.0f + static_cast<float>(x) * 0.5f)));
            p[1] = static_cast<std::uint8_t>(std::lround(a * (40.0f + static_cast<float>(y) * 8.0f)));
            p[2] = static_cast<std::uint8_t>(std::lround(a * 150.0f));
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
    }
    return img;
}

class DebrisQuiet : public orv::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        std::string error;
        ASSERT_TRUE(output_.Create(kW, kH, fxhost::ColorFormat::kRGBA8, &error)) << error;
        ASSERT_TRUE(input_.Upload(Figure(), 0, 0, {0, 0, 0, 0}, &error)) << error;
    }
    void TearDown() override {
        input_.Release();
        output_.Release();
        GlTest::TearDown();
    }

    FFInstanceID Create(const std::vector<std::pair<const char*, float>>& params) {
        FFInstanceID instance = orv::test::Instantiate({0, 0, kW, kH});
        EXPECT_NE(instance, nullptr);
        for (const auto& p : params) {
            EXPECT_EQ(orv::test::SetParam(instance, p.first, p.second), ffgl::kSuccess) << p.first;
        }
        return instance;
    }

    // Frame `i` of the clip, host time i / 15 s.
    ImageRGBA8 Frame(FFInstanceID instance, int i) {
        output_.BindAsHostTarget();
        EXPECT_EQ(orv::test::SetTime(instance, i / 15.0), ffgl::kSuccess);
        EXPECT_EQ(orv::test::Process(instance, &input_.Record(), output_.Fbo()), ffgl::kSuccess);
        ImageRGBA8 frame = output_.ReadRGBA8();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fxhost::SetContractDefaults();
        return frame;
    }

    fxhost::HostTexture input_;
    fxhost::OutputFramebuffer output_;
};

TEST_F(DebrisQuiet, FullFrameSkipsTheDebrisPassesOnceNoPieceCanBeAliveAndDrawsTheSameFrames) {
    struct Case {
        const char* name;
        float renderScale;  // option value: 1 Full, 3 50%
    };
    const Case cases[] = {{"full size", 1.0f}, {"half render scale", 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFInstanceID debris = Create({{"Material", 9.0f}, {"Debris", 1.0f}, {"Render_Scale", c.renderScale}});
        FFInstanceID plain = Create({{"Material", 0.0f}, {"Render_Scale", c.renderScale}});
        ASSERT_NE(debris, nullptr);
        ASSERT_NE(plain, nullptr);
        int firstSkipped = -1;
        int lastSide = -1;
        for (int i = 0; i < kFrames; ++i) {
            const ImageRGBA8 withDebris = Frame(debris, i);
            const ImageRGBA8 without = Frame(plain, i);
            EXPECT_TRUE(withDebris.pixels == without.pixels) << "frame " << i;
            const orv::DebrisView view = FXBaseProbe(*EffectOf(debris)).Debris();
            // Every frame counts, skipped or run: the random sequence goes on unchanged.
            EXPECT_EQ(view.frameCounter, static_cast<std::uint32_t>(i + 1)) << "frame " << i;
            if (view.skippedFrames > 0 && firstSkipped < 0) {
                firstSkipped = i;
            }
            if (firstSkipped >= 0) {
                EXPECT_EQ(view.skippedFrames, static_cast<std::uint32_t>(i - firstSkipped + 1)) << "frame " << i;
                EXPECT_EQ(view.side, lastSide) << "a skipped frame flipped the sides, frame " << i;
            }
            lastSide = view.side;
        }
        // 0.5 s for the fields to settle and 4.2 s for the longest-lived piece, at 1/15 s.
        EXPECT_GE(firstSkipped, 70);
        EXPECT_LE(firstSkipped, 73);
        const float clock = FXBaseProbe(*EffectOf(debris)).Debris().clock;
        EXPECT_NEAR(clock, (kFrames - 1) / 15.0f + 1.0f / 60.0f, 1e-3f) << "the clock went on";

        // An outline again: the very next frame runs the passes.
        EXPECT_EQ(orv::test::SetParam(debris, "Scope", 1.0f), ffgl::kSuccess);
        Frame(debris, kFrames);
        const orv::DebrisView after = FXBaseProbe(*EffectOf(debris)).Debris();
        EXPECT_EQ(after.skippedFrames, static_cast<std::uint32_t>(kFrames - firstSkipped));
        EXPECT_NE(after.side, lastSide);
        EXPECT_EQ(orv::test::Deinstantiate(debris), ffgl::kSuccess);
        EXPECT_EQ(orv::test::Deinstantiate(plain), ffgl::kSuccess);
    }
}

TEST_F(DebrisQuiet, PersonScopeNeverSkips) {
    FFInstanceID debris = Create({{"Material", 9.0f}, {"Debris", 1.0f}, {"Scope", 1.0f}});
    ASSERT_NE(debris, nullptr);
    for (int i = 0; i < kFrames; ++i) {
        Frame(debris, i);
    }
    const orv::DebrisView view = FXBaseProbe(*EffectOf(debris)).Debris();
    EXPECT_EQ(view.skippedFrames, 0u);
    EXPECT_EQ(view.frameCounter, static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(orv::test::Deinstantiate(debris), ffgl::kSuccess);
}

}  // namespace
