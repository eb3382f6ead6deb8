// The frame pipeline's alternative paths, in-process through orv::Dispatch so the frame's own
// record (FXBaseProbe: the last frame, the buffers, the scaled output slot) can be read next to the
// output: a render scale below 1 renders at the internal size and enlarges into the host
// framebuffer; big outputs move the inertia low-pass onto the field grid; a lazily built program
// that fails is not tried again until the GL release, and the frame is still complete; frames
// without Studio 3D and reveal draw with a lean variant of the effect program, pixel for pixel as
// the full program would (at Mix 1 within one code).
//
// Sections: helpers; render scale; big output; failing lazily built programs; lean variant and
// the first frame.
#include "embedded_shaders.h"
#include "framework/fx_base.h"
#include "framework/pipeline/shared_targets.h"
#include "host/gl_loader.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "support/cpu_reference.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"
#include "support/pipeline_images.h"
#include "support/shader_source_watch.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using fxhost::ImageRGBA8;
using orv::test::Compare;
using orv::test::EffectOf;
using orv::test::ErrorStats;
using orv::test::ShaderSourceWatch;

// ---- Helpers ----------------------------------------------------------------------------------

using ParamValues = std::vector<std::pair<const char*, float>>;

// Tolerances of the blur against the CPU reference, in 8-bit codes; see the output table of
// pipeline_output_gltest for the reasoning (20 bilinear taps of an 8-bit texture, one rounding).
const double kBlurMax = 3.0;
const double kBlurMean = 0.5;

class PipelinePaths : public orv::test::GlTest {
protected:
    FFInstanceID Create(const FFGLViewportStruct& viewport, const ParamValues& params) {
        FFInstanceID instance = orv::test::Instantiate(viewport);
        EXPECT_NE(instance, nullptr);
        if (!instance) return nullptr;
        for (const auto& param : params) {
            EXPECT_EQ(orv::test::SetParam(instance, param.first, param.second), ffgl::kSuccess)
                << param.first;
        }
        return instance;
    }

    // Static frames with host time advancing by 1/60; the host viewport is the whole output
    // unless `viewport` says otherwise. The output is cleared to opaque green before the last
    // frame, so a pixel that frame missed shows.
    void Render(FFInstanceID instance, const FFGLTextureStruct& input,
                const fxhost::OutputFramebuffer& output, int frames,
                const GLint* viewport = nullptr) {
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1) output.Clear(0.0f, 1.0f, 0.0f, 1.0f);
            output.BindAsHostTarget();
            if (viewport) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            ASSERT_EQ(orv::test::SetTime(instance, i / 60.0), ffgl::kSuccess);
            ASSERT_EQ(orv::test::Process(instance, &input, output.Fbo()), ffgl::kSuccess)
                << "frame " << i;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fxhost::SetContractDefaults();
    }
};

// The bilinear enlargement of `small` over a width x height output, as the blit's linear filter
// makes it: output pixel centres sample `small` at (x + 0.5) / width.
orv::cpuref::Image Enlarge(const orv::cpuref::Image& small, int width, int height) {
    orv::cpuref::Image out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.Set(x, y, small.Sample((x + 0.5f) / width, (y + 0.5f) / height));
        }
    }
    return out;
}

// ---- Render scale -----------------------------------------------------------------------------

TEST_F(PipelinePaths, RenderScaleBelowOneRendersSmallAndEnlargesToTheWholeViewport) {
    struct Case {
        const char* name;
        float renderScale;  // option value
        int width, height;  // viewport and picture
        orv::Destination destination;
        orv::Size internal;
    };
    const std::vector<Case> cases = {
        {"50%", 3.0f, 320, 72, orv::Destination::ScaledOutput, {160, 36}},
        {"75% of an odd size", 2.0f, 333, 71, orv::Destination::ScaledOutput, {250, 53}},
        {"Full", 1.0f, 320, 72, orv::Destination::HostFramebuffer, {320, 72}},
        {"Auto on a small output", 0.0f, 320, 72, orv::Destination::HostFramebuffer, {320, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const ImageRGBA8 picture = orv::test::MakeTestPicture(c.width, c.height);
        const orv::cpuref::Image reference = orv::test::ToReference(picture);
        fxhost::HostTexture input;
        ASSERT_TRUE(input.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) << error;
        fxhost::OutputFramebuffer output;
        ASSERT_TRUE(output.Create(c.width, c.height, fxhost::ColorFormat::kRGBA8, &error)) << error;
        const FFGLViewportStruct viewport{0, 0, static_cast<FFGLuint>(c.width),
                                          static_cast<FFGLuint>(c.height)};
        FFInstanceID instance = Create(viewport, {{"Render_Scale", c.renderScale}});
        ASSERT_NE(instance, nullptr);
        const FXBase* effect = EffectOf(instance);
        Render(instance, input.Record(), output, 6);
        if (HasFatalFailure()) return;

        const orv::FrameContext& frame = FXBaseProbe(*effect).LastFrame();
        EXPECT_EQ(frame.destination, c.destination);
        EXPECT_EQ(frame.internal.size, c.internal);
        const orv::SharedTarget* record = FXBaseProbe(*effect).ScaledOutputSlot().record;
        const ImageRGBA8 result = output.ReadRGBA8();
        if (c.destination == orv::Destination::ScaledOutput) {
            EXPECT_EQ(frame.destinationSize, c.internal);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->target.width(), c.internal.width);
            EXPECT_EQ(record->target.height(), c.internal.height);

            // The main pass, at the internal size: the CPU blur over the small grid.
            ImageRGBA8 small;
            ASSERT_TRUE(fxhost::ReadTextureRGBA8(record->target.texture(), c.internal.width,
                                                 c.internal.height, &small, &error))
                << error;
            const orv::cpuref::Image smallExpected = orv::test::ExpectedBlur(
                reference, 1.0f, 1.0f, c.internal.width, c.internal.height, {});
            const ErrorStats mainPass = Compare(small, smallExpected);
            EXPECT_LE(mainPass.max, kBlurMax) << mainPass;
            EXPECT_LE(mainPass.mean, kBlurMean) << mainPass;

            // The whole frame: that small blur, enlarged bilinearly over the full viewport.
            // Against the CPU chain, the intermediate 8-bit target adds up to half a code before
            // the enlargement, which only averages it: the blur tolerance still holds.
            const ErrorStats whole = Compare(result, Enlarge(smallExpected, c.width, c.height));
            EXPECT_LE(whole.max, kBlurMax) << whole;
            EXPECT_LE(whole.mean, kBlurMean) << whole;
            // The blit alone, against the enlargement of what the main pass really wrote: only
            // the filtering and the final rounding are left. llvmpipe filters 8-bit textures in
            // 8-bit fixed point, which can land one code off the exact mix (measured: 1.00001),
            // and the rounding adds half a code. A misplaced or shifted enlargement is off by
            // many codes on the disc's rim.
            const ErrorStats blit =
                Compare(result, Enlarge(orv::test::ToReference(small), c.width, c.height));
            EXPECT_LE(blit.max, 1.5) << blit;
            std::cout << "[ figures  ] " << c.name << ": main pass " << mainPass << "; frame "
                      << whole << "; blit " << blit << std::endl;
        } else {
            EXPECT_EQ(frame.destinationSize, (orv::Size{c.width, c.height}));
            EXPECT_EQ(record, nullptr);
            const ErrorStats whole = Compare(
                result, orv::test::ExpectedBlur(reference, 1.0f, 1.0f, c.width, c.height, {}));
            EXPECT_LE(whole.max, kBlurMax) << whole;
            EXPECT_LE(whole.mean, kBlurMean) << whole;
        }
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
        EXPECT_EQ(orv::SharedTargetCount(), 0u);
        input.Release();
        output.Release();
    }
}

// ---- Big output -------------------------------------------------------------------------------

TEST_F(PipelinePaths, BigOutputStartsOnePixelAboveFourMillion) {
    // The host viewport decides the internal size; the host framebuffer behind it is small,
    // so llvmpipe shades only the pixels that land in it (GL clips the viewport to the
    // framebuffer) and a 4-megapixel frame costs what a small one does.
    struct Case {
        const char* name;
        int width, height;
        bool big;
    };
    const std::vector<Case> cases = {
        {"exactly 4,000,000 pixels", 4000, 1000, false},
        {"4,001,000 pixels", 4001, 1000, true},
    };
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(400, 100), 0, 0, {0, 0, 0, 0}, &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(64, 64, fxhost::ColorFormat::kRGBA8, &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFInstanceID instance = Create(
            {0, 0, static_cast<FFGLuint>(c.width), static_cast<FFGLuint>(c.height)},
            {{"Render_Scale", 1.0f}});
        ASSERT_NE(instance, nullptr);
        const FXBase* effect = EffectOf(instance);
        const GLint viewport[4] = {0, 0, c.width, c.height};
        Render(instance, input.Record(), output, 1, viewport);
        if (HasFatalFailure()) return;

        const orv::FrameContext& frame = FXBaseProbe(*effect).LastFrame();
        EXPECT_EQ(frame.internal.size, (orv::Size{c.width, c.height}));
        EXPECT_EQ(frame.bigOutput, c.big);
        EXPECT_EQ(frame.destination, orv::Destination::HostFramebuffer);
        if (c.big) {
            // The low-pass ran on the field grid: its target holds (Dm, 0, 1), and Dm is 0
            // on the first frame, where the spring has not been driven yet.
            const FXBaseProbe::BufferView buffers = FXBaseProbe(*effect).Buffers();
            ASSERT_NE(buffers.inertiaField, 0u);
            fxhost::ImageRGBA32F field;
            ASSERT_TRUE(fxhost::ReadTextureRGBA32F(buffers.inertiaField, buffers.fieldSize.width,
                                                   buffers.fieldSize.height, &field, &error))
                << error;
            long wrong = 0;
            for (std::size_t i = 0; i < field.pixels.size(); i += 4) {
                if (field.pixels[i] != 0.0f || field.pixels[i + 1] != 0.0f ||
                    field.pixels[i + 2] != 0.0f || field.pixels[i + 3] != 1.0f) {
                    ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
        // The frame was drawn over the part of the viewport the framebuffer holds.
        const ImageRGBA8 result = output.ReadRGBA8();
        long untouched = 0;
        for (int y = 0; y < result.height; ++y) {
            for (int x = 0; x < result.width; ++x) {
                const std::uint8_t* p = result.At(x, y);
                if (p[0] == 0 && p[1] == 255 && p[2] == 0 && p[3] == 255) ++untouched;
            }
        }
        EXPECT_EQ(untouched, 0);
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    }
    input.Release();
    output.Release();
}

// ---- Failing lazily built programs ------------------------------------------------------------
//
// The copy and reveal programs are built on first need, inside a frame. To make one fail, the
// test stands between the plugin and the driver (support/shader_source_watch.h).


TEST_F(PipelinePaths, FailingLazilyBuiltProgramIsNotRetriedUntilGlReleaseAndTheFrameCompletes) {
    struct Case {
        const char* name;
        const char* fragment;
        ParamValues params;
    };
    const std::vector<Case> cases = {
        // Without the copy program the 50% frame renders straight into the host framebuffer.
        // Its program has the blend's function put in after the version line: the rest of the
        // file is watched.
        {"copy program", std::strchr(orv::shaders::passes_copy_frag, '\n') + 1,
         {{"Render_Scale", 3.0f}}},
        // Without the reveal program the stabilisation still runs and the wrapper's reveal
        // blend must show the effect unchanged.
        {"reveal program", orv::shaders::passes_reveal_frag, {{"Motion_Mode", 1.0f}}},
    };
    const int kWidth = 320;
    const int kHeight = 72;
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    std::string error;
    const ImageRGBA8 picture = orv::test::MakeTestPicture(kWidth, kHeight);
    const orv::cpuref::Image expected = orv::test::ExpectedBlur(
        orv::test::ToReference(picture), 1.0f, 1.0f, kWidth, kHeight, {});
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    // Holds the effect and framework programs in the cache across the GL release below, so
    // only the program under test is built again. It never renders, so it never builds the
    // copy or reveal program itself.
    FFInstanceID keeper = Create(viewport, {});
    ASSERT_NE(keeper, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFInstanceID instance = Create(viewport, c.params);
        ASSERT_NE(instance, nullptr);
        FXBase* effect = EffectOf(instance);
        ShaderSourceWatch watch(c.fragment, true);

        Render(instance, input.Record(), output, 6);
        if (HasFatalFailure()) return;
        EXPECT_EQ(watch.Submissions(), 1) << "built once, then never tried again";
        const orv::FrameContext& frame = FXBaseProbe(*effect).LastFrame();
        EXPECT_EQ(frame.destination, orv::Destination::HostFramebuffer);
        EXPECT_EQ(frame.destinationSize, (orv::Size{kWidth, kHeight}));
        EXPECT_EQ(FXBaseProbe(*effect).ScaledOutputSlot().record, nullptr);
        EXPECT_EQ(orv::SharedTargetCount(), 0u);
        if (c.fragment == orv::shaders::passes_reveal_frag) {
            EXPECT_TRUE(frame.revealOn);
            const FXBaseProbe::BufferView buffers = FXBaseProbe(*effect).Buffers();
            EXPECT_NE(buffers.stabilisedInput, 0u) << "stabilisation must still run";
            EXPECT_EQ(buffers.revealField, 0u) << "no reveal pair without its program";
        }
        // Complete, full size: the blur over the whole viewport.
        const ErrorStats stats = Compare(output.ReadRGBA8(), expected);
        EXPECT_LE(stats.max, kBlurMax) << stats;
        EXPECT_LE(stats.mean, kBlurMean) << stats;
        EXPECT_EQ(fxhost::TakeGlErrors(), "");

        // The GL release clears the failure: after a new GL setup, the next frame builds the
        // program again, and this time it builds.
        watch.SetBreaking(false);
        effect->GlRelease();
        ASSERT_TRUE(effect->GlSetup(viewport));
        Render(instance, input.Record(), output, 1);
        if (HasFatalFailure()) return;
        EXPECT_EQ(watch.Submissions(), 2);
        if (c.fragment != orv::shaders::passes_reveal_frag) {
            EXPECT_EQ(FXBaseProbe(*effect).LastFrame().destination, orv::Destination::ScaledOutput);
        } else {
            EXPECT_NE(FXBaseProbe(*effect).Buffers().revealField, 0u);
        }
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    }
    EXPECT_EQ(orv::test::Deinstantiate(keeper), ffgl::kSuccess);
    input.Release();
    output.Release();
}

// ---- Lean variant -----------------------------------------------------------------------------

// Every frame equals the same frame of `expected`, byte for byte.
void ExpectSameFrames(const std::vector<ImageRGBA8>& frames,
                      const std::vector<ImageRGBA8>& expected) {
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].pixels == expected[i].pixels) << "frame " << i;
    }
}

// Renders `count` frames of a test picture that drifts `step` pixels per frame (at most 6 steps),
// so the mask, motion and physics move, 1/60 s apart; `beforeFrame(i)` runs just before frame i is
// processed, with the output bound as the host target and its whole size as the viewport.
std::vector<ImageRGBA8> RenderDriftingClip(FFInstanceID instance, fxhost::HostTexture& input,
                                           fxhost::OutputFramebuffer& output, int count,
                                           const std::function<void(int)>& beforeFrame,
                                           int step = 1) {
    const int width = static_cast<int>(output.Width());
    const int height = static_cast<int>(output.Height());
    const ImageRGBA8 picture = orv::test::MakeTestPicture(width + 6 * step, height);
    std::string error;
    std::vector<ImageRGBA8> frames;
    for (int i = 0; i < count; ++i) {
        ImageRGBA8 shifted(width, height);
        for (int y = 0; y < height; ++y) {
            std::memcpy(shifted.At(0, y), picture.At((i % 7) * step, y),
                        static_cast<std::size_t>(width) * 4);
        }
        EXPECT_TRUE(input.Upload(shifted, 0, 0, {0, 0, 0, 0}, &error)) << error;
        output.BindAsHostTarget();
        beforeFrame(i);
        EXPECT_EQ(orv::test::SetTime(instance, i / 60.0), ffgl::kSuccess);
        EXPECT_EQ(orv::test::Process(instance, &input.Record(), output.Fbo()), ffgl::kSuccess);
        frames.push_back(output.ReadRGBA8());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fxhost::SetContractDefaults();
    return frames;
}
//
// With Studio 3D at 0 and no reveal, the main pass draws with a variant of the effect program
// compiled without those two steps. GL setup builds it, so no frame stalls on a compile. It
// must give the very frames the full program gives: the full program is forced by making the
// variant fail to build, which also shows that its failure fails nothing else and that it is
// not tried again.

TEST_F(PipelinePaths, LeanVariantDrawsTheSameFramesAsTheFullProgram) {
    const int kWidth = 320;
    const int kHeight = 72;
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    std::string error;
    // Inertia and the person scope stay on: the variant keeps everything but Studio 3D and
    // the reveal, and a moving key would show a difference there too.
    const ParamValues params = {{"Scope", 1.0f}, {"Amount", 0.8f}, {"Studio_3D", 0.001f}};
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;

    auto renderClip = [&](FFInstanceID instance) {
        return RenderDriftingClip(instance, input, output, 6, [](int) {});
    };

    std::vector<ImageRGBA8> full;
    {
        // First, while no instance holds the variant in the program cache.
        ShaderSourceWatch watch("#define FX_LEAN 1", true);
        FFInstanceID instance = Create(viewport, params);
        ASSERT_NE(instance, nullptr) << "a failed variant must not fail the instance";
        EXPECT_EQ(watch.Submissions(), 1) << "the variant is tried at GL setup";
        EXPECT_FALSE(FXBaseProbe(*EffectOf(instance)).LeanVariantReady());
        full = renderClip(instance);
        EXPECT_EQ(watch.Submissions(), 1) << "the failed variant is not tried again";
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    }
    ShaderSourceWatch watch("#define FX_LEAN 1", false);
    FFInstanceID instance = Create(viewport, params);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(watch.Submissions(), 1) << "the variant is built at GL setup";
    EXPECT_TRUE(FXBaseProbe(*EffectOf(instance)).LeanVariantReady());
    const std::vector<ImageRGBA8> lean = renderClip(instance);
    EXPECT_EQ(watch.Submissions(), 1) << "no frame builds the variant again";
    ExpectSameFrames(lean, full);

    // Studio 3D above 0.001 needs the full program again: no further variant build, and the
    // frame differs from the lean one.
    ASSERT_EQ(orv::test::SetParam(instance, "Studio_3D", 0.5f), ffgl::kSuccess);
    const std::vector<ImageRGBA8> relit = renderClip(instance);
    EXPECT_EQ(watch.Submissions(), 1);
    EXPECT_FALSE(relit.back().pixels == lean.back().pixels);
    EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    input.Release();
    output.Release();
}

// Two parameters of the effect choose a lean variant by their value. It relights by Volume_3D,
// so the lean variant GL setup builds is compiled without the relighting, and the one with it
// is built on the first lean frame that relights. It blends over its input by Mix, so GL
// setup's variant has Mix 1 compiled in and never reads the input's side of the blend, and the
// one with Mix a uniform is built on the first lean frame below 1. Either parameter turned
// away and back mid-clip must give the full program's frames with both lean variants, or with
// the full program standing in when the second one fails to build: the same frames, except
// that at Mix 1 they may be one code apart, since mix(a, b, 1.0) may round to a neighbour of b
// on a renderer that computes it as a + (b - a).
TEST_F(PipelinePaths, ParameterChosenLeanVariantsDrawTheFullProgramsFrames) {
    const int kWidth = 320;
    const int kHeight = 72;
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    const ParamValues params = {{"Scope", 1.0f}, {"Amount", 0.8f}};
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    std::string error;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;

    struct Switch {
        const char* param;
        std::vector<float> values;  // one per frame
        float setupValue;           // the value GL setup's variant is built for
        int changedFrame;           // a frame whose value must change the picture
        int toleranceAtSetupValue;  // largest difference from the full program there
        bool (*secondReady)(const orv::MainPassView&);
    };
    const Switch switches[] = {
        {"Volume_3D", {0.0f, 0.0f, 0.6f, 0.6f, 0.001f, 0.0f, 1.0f}, 0.0f, 3, 0,
         [](const orv::MainPassView& v) { return v.relitLeanReady; }},
        {"Mix", {1.0f, 1.0f, 0.5f, 0.5f, 1.0f, 0.999f, 0.0f, 1.0f}, 1.0f, 3, 1,
         [](const orv::MainPassView& v) { return v.blendedLeanReady; }},
    };
    for (const Switch& sw : switches) {
        SCOPED_TRACE(sw.param);
        auto renderClip = [&](FFInstanceID instance, const std::vector<float>& values) {
            return RenderDriftingClip(
                instance, input, output, static_cast<int>(values.size()), [&](int i) {
                    EXPECT_EQ(orv::test::SetParam(instance, sw.param, values[i]),
                              ffgl::kSuccess);
                });
        };

        // The full program: every lean variant fails to build.
        std::vector<ImageRGBA8> full;
        std::vector<ImageRGBA8> unchanged;
        {
            ShaderSourceWatch watch("#define FX_LEAN 1", true);
            FFInstanceID instance = Create(viewport, params);
            ASSERT_NE(instance, nullptr);
            full = renderClip(instance, sw.values);
            unchanged =
                renderClip(instance, std::vector<float>(sw.values.size(), sw.setupValue));
            EXPECT_EQ(watch.Submissions(), 1) << "only GL setup tries a lean variant, once";
            EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
        }
        ASSERT_EQ(full.size(), sw.values.size());
        // Without this the clip could not tell the parameter's work from its absence.
        EXPECT_FALSE(full[sw.changedFrame].pixels == unchanged[sw.changedFrame].pixels)
            << sw.param << " " << sw.values[sw.changedFrame] << " changed nothing";

        for (bool secondFails : {false, true}) {
            SCOPED_TRACE(secondFails ? "second lean variant fails" : "both lean variants");
            ShaderSourceWatch watch("#define FX_LEAN 1", false);
            FFInstanceID instance = Create(viewport, params);
            ASSERT_NE(instance, nullptr);
            EXPECT_EQ(watch.Submissions(), 1) << "GL setup builds one lean variant";
            EXPECT_TRUE(FXBaseProbe(*EffectOf(instance)).LeanVariantReady());
            EXPECT_FALSE(sw.secondReady(FXBaseProbe(*EffectOf(instance)).MainPass()));
            watch.SetBreaking(secondFails);
            const std::vector<ImageRGBA8> frames = renderClip(instance, sw.values);
            EXPECT_EQ(watch.Submissions(), 2) << "built on first need, never again";
            EXPECT_EQ(sw.secondReady(FXBaseProbe(*EffectOf(instance)).MainPass()), !secondFails);
            ASSERT_EQ(frames.size(), full.size());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                ASSERT_EQ(frames[i].pixels.size(), full[i].pixels.size());
                int largest = 0;
                for (std::size_t k = 0; k < full[i].pixels.size(); ++k) {
                    largest = std::max(
                        largest, std::abs(int(frames[i].pixels[k]) - int(full[i].pixels[k])));
                }
                EXPECT_LE(largest, sw.values[i] == sw.setupValue ? sw.toleranceAtSetupValue : 0)
                    << "frame " << i << ", " << sw.param << " " << sw.values[i];
            }
            EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
        }
    }
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    input.Release();
    output.Release();
}

// Where the input is the whole texture and clamps to its own edge, the lean variants leave the
// clamp of every input read to that; otherwise the variant that clamps in the shader is built
// on the first frame that needs it. With the blur's centre far off the picture most reads land
// outside it, so the two forms are compared where the clamp matters: every kind of input must
// give the full program's frames, bit for bit. Mix stays just below 1, so that the variants
// compared differ from the full program in nothing but the clamp (Mix 1 compiled in may round
// differently); the variant with it a uniform is built on the first frame, and the watched
// text tells which form it has.
TEST_F(PipelinePaths, InputSamplingChoosesALeanVariantWithTheFullProgramsFrames) {
    const int kWidth = 320;
    const int kHeight = 72;
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    const ParamValues params = {
        {"Amount", 1.0f}, {"Center_X", 2.5f}, {"Center_Y", -1.0f}, {"Mix", 0.999f}};
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    std::string error;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;

    struct Case {
        const char* name;
        unsigned hardwareWidth, hardwareHeight;  // 0: the picture's size
        GLint minFilter, magFilter, wrap;
        bool edgeSampled;  // the lean variant that leaves the clamp to the sampling serves
    };
    const Case cases[] = {
        {"linear, clamped to the edge", 0, 0, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, true},
        {"nearest, clamped to the edge", 0, 0, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, true},
        {"repeating", 0, 0, GL_LINEAR, GL_LINEAR, GL_REPEAT, false},
        {"mirrored", 0, 0, GL_NEAREST, GL_NEAREST, GL_MIRRORED_REPEAT, false},
        {"minifying and magnifying differ", 0, 0, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, false},
        {"larger texture", 400, 100, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto renderClip = [&](FFInstanceID instance) {
            std::vector<ImageRGBA8> frames;
            const ImageRGBA8 picture = orv::test::MakeTestPicture(kWidth + 6, kHeight);
            for (int i = 0; i < 4; ++i) {
                ImageRGBA8 shifted(kWidth, kHeight);
                for (int y = 0; y < kHeight; ++y) {
                    std::memcpy(shifted.At(0, y), picture.At(i, y),
                                static_cast<std::size_t>(kWidth) * 4);
                }
                // Outside the picture a larger texture holds magenta, which a read there shows.
                EXPECT_TRUE(input.Upload(shifted, c.hardwareWidth, c.hardwareHeight,
                                         {255, 0, 255, 255}, &error))
                    << error;
                glBindTexture(GL_TEXTURE_2D, input.Handle());
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.minFilter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.magFilter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.wrap);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.wrap);
                glBindTexture(GL_TEXTURE_2D, 0);
                output.BindAsHostTarget();
                EXPECT_EQ(orv::test::SetTime(instance, i / 60.0), ffgl::kSuccess);
                EXPECT_EQ(orv::test::Process(instance, &input.Record(), output.Fbo()),
                          ffgl::kSuccess);
                frames.push_back(output.ReadRGBA8());
            }
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            fxhost::SetContractDefaults();
            return frames;
        };

        std::vector<ImageRGBA8> full;
        {
            ShaderSourceWatch watch("#define FX_LEAN 1", true);
            FFInstanceID instance = Create(viewport, params);
            ASSERT_NE(instance, nullptr);
            full = renderClip(instance);
            EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
        }
        // GL setup's variant leaves the clamp to the sampling; so does the first frame's, or not.
        ShaderSourceWatch watch("#define FX_EDGE_SAMPLED_INPUT 1", false);
        FFInstanceID instance = Create(viewport, params);
        ASSERT_NE(instance, nullptr);
        const std::vector<ImageRGBA8> frames = renderClip(instance);
        EXPECT_EQ(watch.Submissions(), c.edgeSampled ? 2 : 1);
        ExpectSameFrames(frames, full);
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    }
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    input.Release();
    output.Release();
}

// Each lean variant holds only the inertia path of its output size class: the low-pass read
// from the field grid for big outputs, the nine taps for the others. The variant for big
// outputs is built on the first big lean frame. A clip that goes from big to small and back,
// with the spring driven hard, must give the full program's frames with it, and with the full
// program standing in when it fails to build. The big viewport lies around the small
// framebuffer, so only the middle of the 4-megapixel frame is shaded.
TEST_F(PipelinePaths, BigOutputLeanVariantDrawsTheFullProgramsFrames) {
    const int kWidth = 320;
    const int kHeight = 72;
    const GLint big[4] = {-800, -250, 4001, 1000};
    const std::vector<bool> bigFrames = {true,  true,  true, true, false,
                                         false, true, true, true, true};
    const int count = static_cast<int>(bigFrames.size());
    std::string error;
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;

    auto renderClip = [&](FFInstanceID instance) {
        return RenderDriftingClip(
            instance, input, output, count,
            [&](int i) {
                if (bigFrames[i]) glViewport(big[0], big[1], big[2], big[3]);
            },
            8);
    };
    auto create = [&](float inertia) {
        return Create({0, 0, kWidth, kHeight},
                      {{"Scope", 1.0f}, {"Amount", 0.8f}, {"Inertia", inertia}});
    };

    // The full program: every lean variant fails to build.
    std::vector<ImageRGBA8> full;
    std::vector<ImageRGBA8> still;
    {
        ShaderSourceWatch watch("#define FX_LEAN 1", true);
        for (float inertia : {2.0f, 0.0f}) {
            FFInstanceID instance = create(inertia);
            ASSERT_NE(instance, nullptr);
            (inertia > 0.0f ? full : still) = renderClip(instance);
            EXPECT_TRUE(FXBaseProbe(*EffectOf(instance)).LastFrame().bigOutput);
            EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
        }
        EXPECT_EQ(watch.Submissions(), 2) << "only GL setup tries a lean variant";
    }
    ASSERT_EQ(full.size(), bigFrames.size());
    // Without this the clip could not tell one inertia path from the other.
    EXPECT_FALSE(full[5].pixels == still[5].pixels) << "Inertia 2 moved nothing (small)";
    EXPECT_FALSE(full.back().pixels == still.back().pixels) << "Inertia 2 moved nothing (big)";

    struct Case {
        const char* name;
        const char* watched;  // lean texts counted (and broken when `bigFails`)
        bool bigFails;
        int builds;
        bool bigReady;
    };
    const Case cases[] = {
        {"big lean variant built", "#define FX_LEAN 1", false, 2, true},
        {"big lean variant fails", "#define FX_INERTIA_PRE 1", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderSourceWatch watch(c.watched, c.bigFails);
        FFInstanceID instance = create(2.0f);
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(FXBaseProbe(*EffectOf(instance)).LeanVariantReady());
        const std::vector<ImageRGBA8> frames = renderClip(instance);
        EXPECT_EQ(watch.Submissions(), c.builds) << "built on the first big frame, never again";
        EXPECT_EQ(FXBaseProbe(*EffectOf(instance)).MainPass().bigLeanReady, c.bigReady);
        ExpectSameFrames(frames, full);
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    }
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    input.Release();
    output.Release();
}

TEST_F(PipelinePaths, FirstFrameAtDefaultSettingsCompilesNothing) {
    // Dropping the effect on a clip must not stall the render thread on a shader compile: every
    // program a default frame uses is built at GL setup. No other instance is alive here, so a
    // program built during the frame could not come from the cache unseen.
    const FFGLViewportStruct viewport{0, 0, 320, 72};
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(320, 72), 0, 0, {0, 0, 0, 0}, &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(320, 72, fxhost::ColorFormat::kRGBA8, &error)) << error;
    FFInstanceID instance = Create(viewport, {});
    ASSERT_NE(instance, nullptr);
    {
        ShaderSourceWatch everyText("", false);
        Render(instance, input.Record(), output, 1);
        EXPECT_EQ(everyText.Submissions(), 0) << "shader texts compiled during the first frame";
    }
    EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    input.Release();
    output.Release();
}

}  // namespace
