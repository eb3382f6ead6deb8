// Mix is the wet/dry control: its dry side is the host's own input where the pixel is. Inertia
// displaces only what the effect reads for its wet side, edge smoothing steadies only that, and
// Studio 3D relights only that, so Mix 0 gives the input exactly, whatever the body, the key or
// the render scale do, and Mix 1 is untouched by where the dry side is read.
//
// The first clip is a keyed figure (an opaque disc over a transparent background) that moves
// sideways several pixels a frame, with Inertia 2 driving the spring hard. The second is a keyed
// figure that stands but whose soft edge flickers, as a key made by background subtraction does.
//
// "Before" frames come from the same plugin with the dry side read elsewhere (at the displaced
// position, or from the steadied input), as it used to be: the test stands between the plugin
// and the driver and hands the driver the program text with that one expression put back.
// Nothing in the plugin is changed for the test.
#include "framework/fx_base.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "host/gl_loader.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fxhost::ImageRGBA8;

constexpr int kW = 256;
constexpr int kH = 64;
constexpr int kFrames = 24;
constexpr int kStep = 3;  // pixels per frame

// The wrapper's read of the dry side, and the former ones put in its place.
const char kDryNow[] = "texture(fxHostInput, clamp(uv0, 0.0, 1.0) * maxUV)";
const char kDryDisplaced[] = "texture(fxHostInput, fxUV)";
const char kDrySteadied[] = "srcPM(uv0)";
const char* gDryBefore = kDryDisplaced;

// ---- Handing the driver the former text ----------------------------------------------------------

bool gRewrite = false;
int gRewritten = 0;
PFNGLSHADERSOURCEPROC gRealShaderSource = nullptr;

void GLAPIENTRY RewritingShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                      const GLint* lengths) {
    if (gRewrite && count == 1 && strings && strings[0] && std::strstr(strings[0], kDryNow)) {
        std::string text = lengths && lengths[0] >= 0 ? std::string(strings[0], static_cast<size_t>(lengths[0]))
                                                      : std::string(strings[0]);
        for (size_t at = text.find(kDryNow); at != std::string::npos; at = text.find(kDryNow, at)) {
            text.replace(at, sizeof kDryNow - 1, gDryBefore);
        }
        ++gRewritten;
        const GLchar* rewritten[] = {text.c_str()};
        gRealShaderSource(shader, 1, rewritten, nullptr);
        return;
    }
    gRealShaderSource(shader, count, strings, lengths);
}

// While alive, every program built from the effect's text reads the dry side displaced. The
// plugin's loader runs glewInit on the first instantiation and would put the driver's pointer
// back, so the loader runs first.
class FormerDrySide {
public:
    explicit FormerDrySide(const char* former = kDryDisplaced) {
        gDryBefore = former;
        orv::EnsureGLLoaded();
        gRealShaderSource = __glewShaderSource;
        __glewShaderSource = RewritingShaderSource;
        gRewrite = true;
        gRewritten = 0;
    }
    ~FormerDrySide() {
        __glewShaderSource = gRealShaderSource;
        gRewrite = false;
    }
    FormerDrySide(const FormerDrySide&) = delete;
    FormerDrySide& operator=(const FormerDrySide&) = delete;
    int Rewritten() const { return gRewritten; }
};

// ---- The clip ------------------------------------------------------------------------------------

// Straight colour r, g, b at coverage a as premultiplied 8-bit codes.
void PutPremultiplied(std::uint8_t* p, float r, float g, float b, float a) {
    p[0] = static_cast<std::uint8_t>(std::lround(r * a * 255.0f));
    p[1] = static_cast<std::uint8_t>(std::lround(g * a * 255.0f));
    p[2] = static_cast<std::uint8_t>(std::lround(b * a * 255.0f));
    p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
}

// Frame i: an opaque disc with a colour gradient, its centre kStep pixels further right each
// frame, over transparent black; a soft one-pixel rim. Premultiplied.
ImageRGBA8 KeyedFigure(int i) {
    ImageRGBA8 img(kW, kH);
    const float cx = 60.0f + static_cast<float>(kStep * i);
    const float cy = 30.0f;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            const float a = std::clamp(22.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            const float r = 0.3f + 0.6f * static_cast<float>(x) / kW;
            const float g = 0.2f + 0.7f * static_cast<float>(y) / kH;
            const float b = 0.5f + 0.4f * std::sin(0.2f * static_cast<float>(x + y));
            PutPremultiplied(img.At(x, y), r, g, b, a);
        }
    }
    return img;
}

// Frame i: a standing keyed figure whose soft edge flickers, as a key made by background
// subtraction does: the rim's coverage moves by up to two pixels from frame to frame, noisily
// along the outline, and its colour varies across the body. Premultiplied.
ImageRGBA8 FlickeringKey(int i) {
    ImageRGBA8 img(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - 128.0f;
            const float dy = static_cast<float>(y) + 0.5f - 32.0f;
            // A hash of the pixel and the frame, 0..1.
            std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                              static_cast<std::uint32_t>(y) * 19349663u ^
                              static_cast<std::uint32_t>(i) * 83492791u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const float noise = static_cast<float>(h & 0xFFFFu) / 65535.0f;
            const float edge = 24.0f - std::sqrt(dx * dx * 0.25f + dy * dy) + 2.0f * (noise - 0.5f);
            const float a = std::clamp(edge / 3.0f, 0.0f, 1.0f);
            const float r = 0.35f + 0.5f * static_cast<float>(x) / kW;
            const float g = 0.25f + 0.6f * static_cast<float>(y) / kH;
            const float b = 0.55f + 0.35f * std::cos(0.15f * static_cast<float>(x - y));
            PutPremultiplied(img.At(x, y), r, g, b, a);
        }
    }
    return img;
}

int MaxCodeDifference(const ImageRGBA8& a, const ImageRGBA8& b) {
    int worst = 0;
    for (size_t k = 0; k < a.pixels.size(); ++k) {
        worst = std::max(worst, std::abs(static_cast<int>(a.pixels[k]) - static_cast<int>(b.pixels[k])));
    }
    return worst;
}

class MixDrySide : public orv::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        std::string error;
        ASSERT_TRUE(output_.Create(kW, kH, fxhost::ColorFormat::kRGBA8, &error)) << error;
    }
    void TearDown() override {
        input_.Release();
        output_.Release();
        GlTest::TearDown();
    }

    using Params = std::vector<std::pair<const char*, float>>;

    // The clip through a new instance with these parameters, 1/60 s apart.
    std::vector<ImageRGBA8> Render(const Params& params, ImageRGBA8 (*clip)(int)) {
        std::vector<ImageRGBA8> frames;
        FFInstanceID instance = orv::test::Instantiate({0, 0, kW, kH});
        EXPECT_NE(instance, nullptr);
        if (!instance) return frames;
        for (const auto& p : params) {
            EXPECT_EQ(orv::test::SetParam(instance, p.first, p.second), ffgl::kSuccess) << p.first;
        }
        std::string error;
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_TRUE(input_.Upload(clip(i), 0, 0, {0, 0, 0, 0}, &error)) << error;
            output_.BindAsHostTarget();
            EXPECT_EQ(orv::test::SetTime(instance, i / 60.0), ffgl::kSuccess);
            EXPECT_EQ(orv::test::Process(instance, &input_.Record(), output_.Fbo()), ffgl::kSuccess);
            frames.push_back(output_.ReadRGBA8());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fxhost::SetContractDefaults();
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
        return frames;
    }

    fxhost::HostTexture input_;
    fxhost::OutputFramebuffer output_;
};

// The moving figure with the spring driven hard. Edge smoothing is off here: the flickering
// key below is its case.
std::vector<std::pair<const char*, float>> MovingParams(float mix) {
    return {{"Mix", mix}, {"Amount", 0.8f}, {"Inertia", 2.0f}, {"Scope", 1.0f}, {"Edge_Smooth", 0.0f}};
}

TEST_F(MixDrySide, MixZeroIsTheInputOnEveryFrameAndMixOneIsAsBefore) {
    auto Render = [this](float mix) { return MixDrySide::Render(MovingParams(mix), KeyedFigure); };
    std::vector<ImageRGBA8> beforeDry;
    std::vector<ImageRGBA8> beforeWet;
    {
        FormerDrySide former;
        beforeDry = Render(0.0f);
        beforeWet = Render(1.0f);
        EXPECT_GT(former.Rewritten(), 0) << "the program text no longer holds the dry expression";
    }
    const std::vector<ImageRGBA8> dry = Render(0.0f);
    const std::vector<ImageRGBA8> wet = Render(1.0f);
    ASSERT_EQ(dry.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(wet.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(beforeDry.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(beforeWet.size(), static_cast<size_t>(kFrames));

    int worstBefore = 0;
    int worstDry = 0;
    int worstWet = 0;
    int identicalWet = 0;
    long wetChannelsChanged = 0;
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        const ImageRGBA8 input = KeyedFigure(i);
        const int dryDiff = MaxCodeDifference(dry[static_cast<size_t>(i)], input);
        const int wetDiff = MaxCodeDifference(wet[static_cast<size_t>(i)], beforeWet[static_cast<size_t>(i)]);
        EXPECT_LE(dryDiff, 1);
        EXPECT_LE(wetDiff, 1);
        worstBefore = std::max(worstBefore, MaxCodeDifference(beforeDry[static_cast<size_t>(i)], input));
        worstDry = std::max(worstDry, dryDiff);
        worstWet = std::max(worstWet, wetDiff);
        identicalWet += wetDiff == 0 ? 1 : 0;
        for (size_t k = 0; k < wet[static_cast<size_t>(i)].pixels.size(); ++k) {
            wetChannelsChanged += wet[static_cast<size_t>(i)].pixels[k] != beforeWet[static_cast<size_t>(i)].pixels[k];
        }
    }
    // Mix 1 is the wet side whatever the dry one is, but mix(dry, wet, 1) may round to a code
    // next to the wet value depending on the dry one.
    std::printf("Mix 0 against the input, worst code: before %d, now %d; Mix 1 against before: worst %d, "
                "%d of %d frames identical, %ld of %ld channels changed\n",
                worstBefore, worstDry, worstWet, identicalWet, kFrames, wetChannelsChanged,
                static_cast<long>(kW) * kH * 4 * kFrames);
    // Without this the clip would not show what the dry side is read through.
    EXPECT_GT(worstBefore, 32) << "Inertia 2 did not move the former dry picture";
    EXPECT_FALSE(wet.back().pixels == dry.back().pixels) << "Mix 1 drew the input";
}

// The flickering key at Mix 0 with edge smoothing at its default: the dry side is the host's
// input, colour and alpha, with Studio 3D relighting only the wet side, with the reveal, and at
// Render Scale "50%", where the enlarging pass lays the result over the input at full size.
// With the former dry side, the steadied input, the same frames stray by several codes.
TEST_F(MixDrySide, MixZeroIsTheFlickeringKeyedInputWithEdgeSmoothingStudio3DAndHalfScale) {
    struct Case {
        const char* name;
        Params params;
    };
    const Case cases[] = {
        {"edge smoothing", {}},
        {"Studio 3D 1", {{"Studio_3D", 1.0f}}},
        {"Render Scale 50%", {{"Render_Scale", 3.0f}}},
        {"Studio 3D 1 at Render Scale 50%", {{"Studio_3D", 1.0f}, {"Render_Scale", 3.0f}}},
        {"the motion reveal", {{"Motion_Mode", 1.0f}}},
    };
    const Params common = {{"Mix", 0.0f}, {"Scope", 1.0f}, {"Amount", 0.8f}, {"Inertia", 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params params = common;
        params.insert(params.end(), c.params.begin(), c.params.end());
        const std::vector<ImageRGBA8> frames = Render(params, FlickeringKey);
        ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
        int worst = 0;
        for (int i = 0; i < kFrames; ++i) {
            const int diff = MaxCodeDifference(frames[static_cast<size_t>(i)], FlickeringKey(i));
            EXPECT_LE(diff, 1) << "frame " << i;
            worst = std::max(worst, diff);
        }
        std::printf("%s: Mix 0 against the input, worst code %d\n", c.name, worst);
        // The same settings at Mix 1 draw the effect: the case shows something.
        Params wet = params;
        wet.push_back({"Mix", 1.0f});
        EXPECT_GT(MaxCodeDifference(Render(wet, FlickeringKey).back(), FlickeringKey(kFrames - 1)), 16);
    }
    // The fixture shows the fault it guards against: read from the steadied input, the dry side
    // strays from the host's.
    FormerDrySide former(kDrySteadied);
    const std::vector<ImageRGBA8> steadied = Render(common, FlickeringKey);
    EXPECT_GT(former.Rewritten(), 0);
    int worstSteadied = 0;
    for (int i = 0; i < kFrames; ++i) {
        worstSteadied = std::max(worstSteadied, MaxCodeDifference(steadied[static_cast<size_t>(i)], FlickeringKey(i)));
    }
    std::printf("Mix 0 from the steadied input, worst code %d\n", worstSteadied);
    EXPECT_GT(worstSteadied, 4);
}

}  // namespace
