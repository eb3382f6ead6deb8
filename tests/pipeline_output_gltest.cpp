// The frame pipeline as a host sees it, through the built plugin's plugMain only: the output of
// a static input after warm-up against the CPU radial blur, the frames that must fail without
// drawing, and the host's GL context handed back unchanged with every feature switched on.
//
// Sections: host-side helpers; output table; failures; context contract.
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "support/cpu_reference.h"
#include "support/gl_test_env.h"
#include "support/pipeline_images.h"

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using fxhost::ImageRGBA8;
using orv::test::Compare;
using orv::test::ErrorStats;

// ---- Host-side helpers ------------------------------------------------------------------------

using ParamValues = std::vector<std::pair<const char*, float>>;

class PipelineOutput : public orv::test::GlTest {
protected:
    void SetUp() override {
        orv::test::GlTest::SetUp();
        if (HasFatalFailure()) return;
        plugin_ = Plugin();
        ASSERT_NE(plugin_, nullptr) << PluginError();
        for (FFUInt32 i = 0; i < plugin_->NumParameters(); ++i) {
            if (auto name = plugin_->ParameterName(i)) {
                index_[*name] = i;
            }
        }
    }

    // One run of EveryFeatureOnHandsTheHostContextBackUnchanged.
    void EveryFeatureOnRun(bool debris);

    // Sets parameters by their names; a missing name fails the test rather than being skipped.
    void SetParams(FFInstanceID instance, const ParamValues& values) {
        for (const auto& value : values) {
            auto it = index_.find(value.first);
            ASSERT_NE(it, index_.end()) << "no parameter named " << value.first;
            ASSERT_EQ(plugin_->SetParameter(instance, it->second, value.second), ffgl::kSuccess)
                << value.first;
        }
    }

    // `frames` frames of the same input, host time advancing by 1/60 from 0, the host's
    // framebuffer bound with a viewport over all of it. Before the last frame the output is
    // cleared to a colour the effect cannot produce, so a pixel the frame missed shows.
    void RenderStatic(FFInstanceID instance, const FFGLTextureStruct& input,
                      const fxhost::OutputFramebuffer& output, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1) {
                output.Clear(0.0f, 1.0f, 0.0f, 1.0f);
            }
            ASSERT_EQ(plugin_->SetTime(instance, i / 60.0), ffgl::kSuccess);
            output.BindAsHostTarget();
            ASSERT_EQ(plugin_->ProcessOpenGL(instance, {input}, output.Fbo()), ffgl::kSuccess)
                << "frame " << i;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    fxhost::PluginLibrary* plugin_ = nullptr;
    std::map<std::string, FFUInt32> index_;
};

// The effect's parameters of a table row, as the CPU reference takes them.
orv::cpuref::TidewashParams ReferenceParams(const ParamValues& values) {
    orv::cpuref::TidewashParams p;
    const std::map<std::string, float*> fields = {
        {"Amount", &p.amount}, {"Center_X", &p.centerX}, {"Center_Y", &p.centerY},
        {"Glow", &p.glow},     {"Warm", &p.warm},         {"Volume_3D", &p.volume3D},
        {"Mix", &p.mix}};
    for (const auto& value : values) {
        auto it = fields.find(value.first);
        if (it != fields.end()) {
            *it->second = value.second;
        }
    }
    return p;
}

// ---- Output table -----------------------------------------------------------------------------

enum class Expected {
    CpuBlur,  // the CPU radial blur of the picture (without any fill area)
    Input,    // the input picture itself, code for code
};

struct OutputCase {
    const char* name;
    int pictureWidth, pictureHeight;
    unsigned hardwareWidth, hardwareHeight;  // 0: the picture's size
    int viewportWidth, viewportHeight;
    bool transparent;  // all-zero input instead of the test picture
    ParamValues params;
    Expected expected;
    double maxError, meanError;  // in 8-bit codes
};

// Tolerances, in 8-bit codes:
// - Blur rows, 3 max / 0.5 mean: the GPU sums 20 bilinear taps of an 8-bit texture whose
//   filter weights llvmpipe keeps to 8 fractional bits, divides by the summed alpha, warms,
//   adds the glow and rounds once to 8 bits. The rounding alone is up to 0.5 and 0.25 on
//   average; the weights add a little on steep parts of the alpha ramp. A wrong tap position,
//   a wrong centre, a missing clamp or a half-texel shift moves whole regions by far more.
//   Measured on llvmpipe: at most 1.2 codes, 0.21 on average, in every blur row.
// - Identity rows, 0: Amount 0 puts all taps on the texel centre and Mix 0 returns the input
//   sample; the unpremultiply and premultiply in float change no 8-bit code.
// - Transparent input, 0: nothing can come out of nothing.
const double kBlurMax = 3.0;
const double kBlurMean = 0.5;

TEST_F(PipelineOutput, StaticInputAfterWarmUpMatchesTheCpuRadialBlur) {
    // Most rows use a wide, short picture: the physics passes cost most of a frame on llvmpipe
    // and run on a 480-wide grid whose height follows the viewport's aspect.
    const std::vector<OutputCase> cases = {
        {"defaults", 320, 72, 0, 0, 320, 72, false, {}, Expected::CpuBlur, kBlurMax, kBlurMean},
        {"Amount 0 without glow and warmth gives the input back", 320, 72, 0, 0, 320, 72, false,
         {{"Amount", 0.0f}, {"Glow", 0.0f}, {"Warm", 0.0f}}, Expected::Input, 0.0, 0.0},
        {"Mix 0 gives the input back exactly", 320, 72, 0, 0, 320, 72, false,
         {{"Mix", 0.0f}, {"Amount", 1.0f}}, Expected::Input, 0.0, 0.0},
        {"strong blur, full glow and warmth", 320, 72, 0, 0, 320, 72, false,
         {{"Amount", 1.0f}, {"Glow", 1.0f}, {"Warm", 1.0f}}, Expected::CpuBlur, kBlurMax,
         kBlurMean},
        {"half mix", 320, 72, 0, 0, 320, 72, false, {{"Mix", 0.5f}, {"Amount", 0.8f}},
         Expected::CpuBlur, kBlurMax, kBlurMean},
        {"centre on the left edge", 320, 72, 0, 0, 320, 72, false,
         {{"Center_X", 0.0f}, {"Center_Y", 0.3f}, {"Amount", 1.0f}}, Expected::CpuBlur, kBlurMax,
         kBlurMean},
        {"centre in the top-right corner", 320, 72, 0, 0, 320, 72, false,
         {{"Center_X", 1.0f}, {"Center_Y", 1.0f}, {"Amount", 1.0f}}, Expected::CpuBlur, kBlurMax,
         kBlurMean},
        {"fully transparent input", 320, 72, 0, 0, 320, 72, true, {{"Amount", 1.0f}},
         Expected::CpuBlur, 0.0, 0.0},
        // The fill area is magenta: any tap that leaves the picture shows as a large error,
        // because the expected image is the blur of the picture alone.
        {"input texture larger than its picture", 320, 180, 512, 256, 320, 180, false,
         {{"Amount", 1.0f}}, Expected::CpuBlur, kBlurMax, kBlurMean},
        {"odd viewport over a 16:9 picture", 320, 180, 0, 0, 333, 177, false, {},
         Expected::CpuBlur, kBlurMax, kBlurMean},
    };

    // One instance outlives the rows, so the program cache keeps every program built and each
    // row's instance finds its shaders compiled.
    const FFGLViewportStruct keeperViewport{0, 0, 320, 72};
    FFInstanceID keeper = plugin_->Instantiate(keeperViewport);
    ASSERT_NE(keeper, nullptr);

    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const ImageRGBA8 picture = c.transparent
                                       ? ImageRGBA8(c.pictureWidth, c.pictureHeight)
                                       : orv::test::MakeTestPicture(c.pictureWidth, c.pictureHeight);
        fxhost::HostTexture input;
        ASSERT_TRUE(input.Upload(picture, c.hardwareWidth, c.hardwareHeight, {255, 0, 255, 255},
                                 &error))
            << error;
        fxhost::OutputFramebuffer output;
        ASSERT_TRUE(output.Create(static_cast<unsigned>(c.viewportWidth),
                                  static_cast<unsigned>(c.viewportHeight),
                                  fxhost::ColorFormat::kRGBA8, &error))
            << error;

        const FFGLViewportStruct viewport{0, 0, static_cast<FFGLuint>(c.viewportWidth),
                                          static_cast<FFGLuint>(c.viewportHeight)};
        FFInstanceID instance = plugin_->Instantiate(viewport);
        ASSERT_NE(instance, nullptr);
        SetParams(instance, c.params);
        RenderStatic(instance, input.Record(), output, 6);
        const ImageRGBA8 result = output.ReadRGBA8();
        EXPECT_EQ(plugin_->Deinstantiate(instance), ffgl::kSuccess);
        input.Release();
        output.Release();
        if (HasFatalFailure()) break;

        ErrorStats stats;
        if (c.expected == Expected::Input) {
            const orv::test::ExactDiff diff = orv::test::CompareExact(result, picture);
            EXPECT_EQ(diff.differing, 0) << "first at (" << diff.firstX << ", " << diff.firstY
                                         << "), largest difference " << diff.maxDelta;
            stats.max = diff.maxDelta;
            stats.mean = static_cast<double>(diff.differing) / (4.0 * picture.width * picture.height);
        } else {
            // The reference samples the picture alone; maxUV 1 because its image is the picture.
            const orv::cpuref::Image expected =
                orv::test::ExpectedBlur(orv::test::ToReference(picture), 1.0f, 1.0f,
                                        c.viewportWidth, c.viewportHeight,
                                        ReferenceParams(c.params));
            stats = Compare(result, expected);
        }
        EXPECT_LE(stats.max, c.maxError) << stats;
        EXPECT_LE(stats.mean, c.meanError) << stats;
        // The measured figures, for the record.
        std::cout << "[ figures  ] " << c.name << ": " << stats << std::endl;
    }

    EXPECT_EQ(plugin_->Deinstantiate(keeper), ffgl::kSuccess);
}

// ---- Failures ---------------------------------------------------------------------------------

TEST_F(PipelineOutput, FrameWithoutInputFailsAndLeavesTheFramebufferUntouched) {
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(160, 32), 0, 0, {0, 0, 0, 0}, &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(160, 32, fxhost::ColorFormat::kRGBA8, &error)) << error;
    FFInstanceID instance = plugin_->Instantiate({0, 0, 160, 32});
    ASSERT_NE(instance, nullptr);

    output.Clear(0.2f, 0.4f, 0.6f, 1.0f);
    const ImageRGBA8 cleared = output.ReadRGBA8();

    // A host record with no input at all, one whose first pointer is null, and one that claims
    // an input but hands no array.
    FFGLTextureStruct* nullFirst[1] = {nullptr};
    struct Case {
        const char* name;
        ProcessOpenGLStruct record;
    };
    const std::vector<Case> cases = {
        {"zero inputs", {0, nullptr, output.Fbo()}},
        {"null first input", {1, nullFirst, output.Fbo()}},
        {"count without an array", {1, nullptr, output.Fbo()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fxhost::SetContractDefaults();
        output.BindAsHostTarget();
        const fxhost::GlStateSnapshot before = fxhost::Capture();
        ProcessOpenGLStruct record = c.record;
        EXPECT_EQ(plugin_->CallPointer(ffgl::kProcessOpenGL, &record, instance), ffgl::kFailure);
        EXPECT_EQ(fxhost::Diff(before, fxhost::Capture()), "");
        EXPECT_EQ(fxhost::TakeGlErrors(), "");
        const orv::test::ExactDiff diff = orv::test::CompareExact(output.ReadRGBA8(), cleared);
        EXPECT_EQ(diff.differing, 0) << "drawn at (" << diff.firstX << ", " << diff.firstY << ")";
    }

    // The failures left nothing behind that stops the next real frame.
    output.BindAsHostTarget();
    EXPECT_EQ(plugin_->ProcessOpenGL(instance, {input.Record()}, output.Fbo()), ffgl::kSuccess);
    EXPECT_GT(orv::test::CompareExact(output.ReadRGBA8(), cleared).differing, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(plugin_->Deinstantiate(instance), ffgl::kSuccess);
    input.Release();
    output.Release();
}

TEST_F(PipelineOutput, OddHostRecordsRenderSafelyAndKeepTheContract) {
    // Records no sane host sends, but nothing stops one from sending: each must give a result
    // code without a crash, a GL error or a changed context.
    struct Case {
        const char* name;
        FFGLViewportStruct pluginViewport;
        GLint hostViewport[4];
        float renderScale;
        FFUInt32 width, height, hardwareWidth, hardwareHeight;  // of the input record
    };
    const std::vector<Case> cases = {
        {"allocated size 0", {0, 0, 64, 16}, {0, 0, 64, 16}, 0.0f, 64, 16, 0, 0},
        {"picture larger than its allocation", {0, 0, 64, 16}, {0, 0, 64, 16}, 0.0f, 128, 32, 64,
         16},
        {"host viewport of 0 x 0", {0, 0, 64, 16}, {0, 0, 0, 0}, 0.0f, 64, 16, 64, 16},
        {"host viewport of 0 x 0 at 50%", {0, 0, 64, 16}, {0, 0, 0, 0}, 3.0f, 64, 16, 64, 16},
        // The field grid counts a zero plugin viewport as 1 x 1: 480 x 480.
        {"plugin viewport of 0 x 0", {0, 0, 0, 0}, {0, 0, 64, 16}, 0.0f, 64, 16, 64, 16},
    };
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(64, 16), 0, 0, {0, 0, 0, 0}, &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(64, 16, fxhost::ColorFormat::kRGBA8, &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFInstanceID instance = plugin_->Instantiate(c.pluginViewport);
        ASSERT_NE(instance, nullptr);
        SetParams(instance, {{"Render_Scale", c.renderScale}});
        FFGLTextureStruct record = input.Record();
        record.Width = c.width;
        record.Height = c.height;
        record.HardwareWidth = c.hardwareWidth;
        record.HardwareHeight = c.hardwareHeight;
        for (int frame = 0; frame < 2; ++frame) {
            fxhost::SetContractDefaults();
            output.BindAsHostTarget();
            glViewport(c.hostViewport[0], c.hostViewport[1], c.hostViewport[2], c.hostViewport[3]);
            const fxhost::GlStateSnapshot before = fxhost::Capture();
            EXPECT_EQ(plugin_->ProcessOpenGL(instance, {record}, output.Fbo()), ffgl::kSuccess);
            EXPECT_EQ(fxhost::Diff(before, fxhost::Capture()), "");
            EXPECT_EQ(fxhost::TakeGlErrors(), "");
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(plugin_->Deinstantiate(instance), ffgl::kSuccess);
    }
    input.Release();
    output.Release();
}

TEST_F(PipelineOutput, OutOfRangeValuesStillGiveValidPremultipliedOutput) {
    // A host may send any finite value (a controller mapped to the wrong range); the plugin
    // keeps it. Whatever the parameters, a float framebuffer must receive finite, valid
    // premultiplied colour: 0..1 and r, g, b at most a. The steps after the effect (Studio 3D,
    // the motion reveal) scale by their parameter, so they are the ones to push.
    const std::vector<std::pair<const char*, ParamValues>> cases = {
        {"Studio 3D huge", {{"Studio_3D", 1.0e30f}}},
        {"Studio 3D far below", {{"Studio_3D", -50.0f}}},
        {"Studio 3D a little above", {{"Studio_3D", 3.0f}, {"Scope", 1.0f}}},
        {"Studio 3D at its maximum", {{"Studio_3D", 1.0f}, {"Scope", 1.0f}}},
        {"reveal huge", {{"Motion_Mode", 1.0f}, {"Motion", 1.0e30f}}},
        {"reveal negative", {{"Motion_Mode", 1.0f}, {"Motion", -1.0e30f}}},
        {"everything huge",
         {{"Amount", 1.0e30f}, {"Glow", 1.0e30f}, {"Warm", -1.0e30f}, {"Volume_3D", 1.0e30f},
          {"Mix", 1.0e30f}, {"Inertia", 1.0e30f}, {"Motion_Mode", 1.0f}, {"Motion", 3.0e38f},
          {"Motion_Sens", 1.0e30f}, {"Motion_Decay", 1.0e30f}, {"Studio_3D", 3.0e38f},
          {"Edge_Smooth", -1.0e30f}, {"Luma_Key", 1.0e30f}}},
    };
    const int kWidth = 96;
    const int kHeight = 16;
    std::string error;
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA32F, &error)) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        FFInstanceID instance = plugin_->Instantiate({0, 0, kWidth, kHeight});
        ASSERT_NE(instance, nullptr);
        SetParams(instance, c.second);
        // A moving picture, so the motion and physics fields and the reveal have work.
        for (int frame = 0; frame < 4; ++frame) {
            ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(kWidth - 8 * frame, kHeight), kWidth,
                                     kHeight, {0, 0, 0, 0}, &error))
                << error;
            ASSERT_EQ(plugin_->SetTime(instance, frame / 60.0), ffgl::kSuccess);
            output.BindAsHostTarget();
            ASSERT_EQ(plugin_->ProcessOpenGL(instance, {input.Record()}, output.Fbo()),
                      ffgl::kSuccess);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const fxhost::ImageRGBA32F image = output.ReadRGBA32F();
        int bad = 0;
        std::string first;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float* p = image.At(x, y);
                bool valid = std::isfinite(p[3]) && p[3] >= 0.0f && p[3] <= 1.0f;
                for (int ch = 0; ch < 3; ++ch) {
                    valid = valid && std::isfinite(p[ch]) && p[ch] >= 0.0f && p[ch] <= p[3];
                }
                if (!valid && bad++ == 0) {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") = " +
                            std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                            std::to_string(p[2]) + " " + std::to_string(p[3]);
                }
            }
        }
        EXPECT_EQ(bad, 0) << "invalid texels, the first at " << first;
        EXPECT_EQ(plugin_->Deinstantiate(instance), ffgl::kSuccess);
    }
    input.Release();
    output.Release();
}

// ---- Context contract -------------------------------------------------------------------------

TEST_F(PipelineOutput, HostSamplerObjectsLeaveThePictureAsItIs) {
    // A host that leaves sampler objects bound (nearest filtering, repeating edges) on the units
    // the passes read their own targets from: the frame reads them with their own filtering
    // and edge rules, so the picture is the one a host without sampler objects gets.
    const ParamValues params = {
        {"Scope", 1.0f}, {"Studio_3D", 0.5f}, {"Motion_Mode", 1.0f}, {"Amount", 1.0f}};
    const FFGLViewportStruct viewport{0, 0, 320, 72};
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(320, 72), 320, 72, {255, 0, 255, 255},
                             &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(320, 72, fxhost::ColorFormat::kRGBA8, &error)) << error;
    GLuint hostSampler = 0;
    glGenSamplers(1, &hostSampler);
    glSamplerParameteri(hostSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(hostSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(hostSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(hostSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);

    ImageRGBA8 pictures[2];
    for (int withSamplers = 0; withSamplers < 2; ++withSamplers) {
        for (GLuint unit = 1; unit < 16; ++unit) {
            glBindSampler(unit, withSamplers ? hostSampler : 0);
        }
        FFInstanceID instance = plugin_->Instantiate(viewport);
        ASSERT_NE(instance, nullptr);
        SetParams(instance, params);
        RenderStatic(instance, input.Record(), output, 4);
        pictures[withSamplers] = output.ReadRGBA8();
        EXPECT_EQ(plugin_->Deinstantiate(instance), ffgl::kSuccess);
        GLint stillBound = 0;
        glActiveTexture(GL_TEXTURE5);
        glGetIntegerv(GL_SAMPLER_BINDING, &stillBound);
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(static_cast<GLuint>(stillBound), withSamplers ? hostSampler : 0u);
    }
    for (GLuint unit = 1; unit < 16; ++unit) {
        glBindSampler(unit, 0);
    }
    glDeleteSamplers(1, &hostSampler);
    const orv::test::ExactDiff diff = orv::test::CompareExact(pictures[1], pictures[0]);
    EXPECT_EQ(diff.differing, 0) << "first at (" << diff.firstX << ", " << diff.firstY
                                 << "), largest difference " << diff.maxDelta;
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    input.Release();
    output.Release();
}

TEST_F(PipelineOutput, EveryFeatureOnHandsTheHostContextBackUnchanged) {
    // Person scope with a luma key (stabilisation stage), motion reveal, Studio 3D and a 50%
    // render scale (scaled output target and blit), all at once; then the same with debris on
    // (the effect target instead of the scaled output, and the debris passes ending the frame
    // in the host's framebuffer). The input texture larger than its picture; the host's
    // viewport not at the framebuffer's origin.
    for (const bool debris : {false, true}) {
        SCOPED_TRACE(debris ? "debris on" : "debris off");
        EveryFeatureOnRun(debris);
    }
}

void PipelineOutput::EveryFeatureOnRun(bool debris) {
    const int kFboWidth = 400;
    const int kFboHeight = 120;
    const FFGLViewportStruct viewport{24, 16, 320, 64};
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(320, 64), 512, 128, {255, 0, 255, 255},
                             &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kFboWidth, kFboHeight, fxhost::ColorFormat::kRGBA8, &error))
        << error;

    GLuint hostSampler = 0;
    glGenSamplers(1, &hostSampler);
    fxhost::SetContractDefaults();
    // GL setup clears the targets it makes: the host's clear colour comes back as it was.
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    const fxhost::GlStateSnapshot beforeSetup = fxhost::Capture();
    FFInstanceID instance = plugin_->Instantiate(viewport);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(fxhost::Diff(beforeSetup, fxhost::Capture()), "");
    SetParams(instance, {{"Scope", 1.0f},
                         {"Mask_Source", 1.0f},
                         {"Motion_Mode", 1.0f},
                         {"Studio_3D", 0.5f},
                         {"Render_Scale", 3.0f}});
    if (debris) {
        SetParams(instance, {{"Material", 2.0f}, {"Debris", 1.0f}});
    }
    EXPECT_EQ(fxhost::TakeGlErrors(), "");

    // Enough frames for every warm-up counter to run out, so the temporal passes run in their
    // steady form too; the picture changes a little every frame so the reveal has work.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        const ImageRGBA8 moved = orv::test::MakeTestPicture(320 - 4 * frame, 64);
        ImageRGBA8 picture(320, 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < moved.width; ++x) {
                for (int ch = 0; ch < 4; ++ch) picture.At(x, y)[ch] = moved.At(x, y)[ch];
            }
        }
        ASSERT_TRUE(input.Upload(picture, 512, 128, {255, 0, 255, 255}, &error)) << error;
        output.Clear(0.0f, 1.0f, 0.0f, 1.0f);

        fxhost::SetContractDefaults();
        output.BindAsHostTarget();
        glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                   static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
        // The host's own state, each at a value other than its default, which the plugin must
        // give back as it found it: a scissor box, with the test off as the pipeline needs it
        // (the physics pass scissors its draws), a clear colour (passes clear their targets),
        // sampler objects on units the passes read with samplers of their own and on units
        // past them, and a read framebuffer of its own.
        glScissor(3, 5, 7, 9);
        glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
        for (const GLuint unit : {1u, 5u, 6u, 15u, 16u}) {
            glBindSampler(unit, hostSampler);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        ASSERT_EQ(plugin_->SetTime(instance, frame / 60.0), ffgl::kSuccess);
        const fxhost::GlStateSnapshot before = fxhost::Capture();
        ASSERT_EQ(fxhost::Diff(fxhost::ContractDefaultsLike(before), before), "");
        EXPECT_EQ(plugin_->ProcessOpenGL(instance, {input.Record()}, output.Fbo()), ffgl::kSuccess);
        const fxhost::GlStateSnapshot after = fxhost::Capture();
        EXPECT_EQ(fxhost::Diff(before, after), "");
        EXPECT_EQ(fxhost::TakeGlErrors(), "");

        // The frame covers the host's viewport and nothing outside it.
        const ImageRGBA8 image = output.ReadRGBA8();
        long untouchedInside = 0;
        long touchedOutside = 0;
        for (int y = 0; y < kFboHeight; ++y) {
            for (int x = 0; x < kFboWidth; ++x) {
                const std::uint8_t* p = image.At(x, y);
                const bool clearColour = p[0] == 0 && p[1] == 255 && p[2] == 0 && p[3] == 255;
                const bool inside = x >= static_cast<int>(viewport.x) &&
                                    x < static_cast<int>(viewport.x + viewport.width) &&
                                    y >= static_cast<int>(viewport.y) &&
                                    y < static_cast<int>(viewport.y + viewport.height);
                if (inside && clearColour) ++untouchedInside;
                if (!inside && !clearColour) ++touchedOutside;
            }
        }
        EXPECT_EQ(untouchedInside, 0);
        EXPECT_EQ(touchedOutside, 0);
    }

    fxhost::SetContractDefaults();
    const fxhost::GlStateSnapshot beforeRelease = fxhost::Capture();
    EXPECT_EQ(plugin_->Deinstantiate(instance), ffgl::kSuccess);
    EXPECT_EQ(fxhost::Diff(beforeRelease, fxhost::Capture()), "");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint unit = 0; unit < 32; ++unit) {
        glBindSampler(unit, 0);
    }
    glDeleteSamplers(1, &hostSampler);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    input.Release();
    output.Release();
}

}  // namespace
