// A long show, the frame clock's part: Studio 3D's lumps drift with the frame clock, which
// follows the host time modulo 4096 s with FX_DEMO_CLOCK set. The same still keyed figure is
// played for a few frames a second apart from early (10 s) and late (1300 s, 4000 s) host
// times; what a viewer sees of the lumps (the relit picture's brightness and how much the lumps
// move it from one frame to the next) must be the same late as early.
//
// In-process through orv::Dispatch; the clock switch is read once per process, before the first
// frame, so the test sets it first.
#include "framework/fx_base.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fxhost::ImageRGBA8;

constexpr int kW = 320;
constexpr int kH = 80;
constexpr int kFrames = 8;

// An opaque disc with a soft rim over transparent black, so the relighting has an outline.
ImageRGBA8 Figure() {
    ImageRGBA8 img(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float dx = static_cast<float>(x) - 160.0f;
            const float dy = static_cast<float>(y) - 40.0f;
            const float a = std::fmin(std::fmax((30.0f - std::sqrt(dx * dx + dy * dy)) / 2.0f, 0.0f), 1.0f);
            std::uint8_t* p = img.At(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(a * 200.0f));
            p[1] = static_cast<std::uint8_t>(std::lround(a * (60.0f + static_cast<float>(y))));
            p[2] = static_cast<std::uint8_t>(std::lround(a * 90.0f));
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
    }
    return img;
}

struct LumpStats {
    double brightness = 0.0;  // mean colour code over the frame
    double drift = 0.0;       // mean absolute change of a channel from one frame to the next
};

class Studio3DLongShow : public orv::test::GlTest {
protected:
    static void SetUpTestSuite() {
        // Any value switches the host-driven clock on.
#ifdef _WIN32
        _putenv_s("FX_DEMO_CLOCK", "1");
#else
        setenv("FX_DEMO_CLOCK", "1", 1);
#endif
    }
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

    LumpStats Play(double startTime) {
        LumpStats stats;
        FFInstanceID instance = orv::test::Instantiate({0, 0, kW, kH});
        EXPECT_NE(instance, nullptr);
        if (!instance) return stats;
        EXPECT_EQ(orv::test::SetParam(instance, "Studio_3D", 1.0f), ffgl::kSuccess);
        EXPECT_EQ(orv::test::SetParam(instance, "Scope", 1.0f), ffgl::kSuccess);
        EXPECT_EQ(orv::test::SetParam(instance, "Amount", 0.0f), ffgl::kSuccess);
        std::vector<ImageRGBA8> frames;
        for (int i = 0; i < kFrames; ++i) {
            output_.BindAsHostTarget();
            EXPECT_EQ(orv::test::SetTime(instance, startTime + i), ffgl::kSuccess);
            EXPECT_EQ(orv::test::Process(instance, &input_.Record(), output_.Fbo()), ffgl::kSuccess);
            frames.push_back(output_.ReadRGBA8());
        }
        // The frame clock is the host's, wrapped: the lumps were drawn at the late time.
        EXPECT_FLOAT_EQ(orv::test::EffectOf(instance)->GetClock().time,
                        static_cast<float>(std::fmod(startTime + kFrames - 1, 4096.0)));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fxhost::SetContractDefaults();
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
        // The first frames settle the fields; the lumps are measured on the rest.
        long count = 0;
        double sum = 0.0;
        double drift = 0.0;
        for (int i = 3; i < kFrames; ++i) {
            const auto& now = frames[static_cast<size_t>(i)].pixels;
            const auto& before = frames[static_cast<size_t>(i - 1)].pixels;
            for (size_t k = 0; k < now.size(); ++k) {
                if (k % 4 == 3) continue;
                sum += now[k];
                drift += std::abs(static_cast<int>(now[k]) - static_cast<int>(before[k]));
                ++count;
            }
        }
        stats.brightness = sum / static_cast<double>(count);
        stats.drift = drift / static_cast<double>(count);
        return stats;
    }

    fxhost::HostTexture input_;
    fxhost::OutputFramebuffer output_;
};

TEST_F(Studio3DLongShow, LumpsDriftAlikeEarlyAndLateInTheFrameClock) {
    const double starts[] = {10.0, 1300.0, 4000.0};
    std::vector<LumpStats> rows;
    for (double start : starts) {
        rows.push_back(Play(start));
        std::printf("Studio 3D at %5.0f s: brightness %.3f  drift/frame %.4f\n", start, rows.back().brightness,
                    rows.back().drift);
    }
    ASSERT_GT(rows.front().drift, 0.01) << "the lumps do not move the picture";
    for (size_t r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "start " << starts[r] << " s");
        EXPECT_NEAR(rows.front().brightness, rows[r].brightness, 0.05 * rows.front().brightness);
        EXPECT_NEAR(rows.front().drift, rows[r].drift, 0.3 * rows.front().drift);
    }
}

}  // namespace
