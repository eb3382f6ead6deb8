// The envelope rule for faster forms of the field passes and the main pass. The flow window of
// the physics pass is ill-conditioned: moving each of its tap positions by one float ulp already
// moves the output of a clip with strong inertia by a few codes. A faster form is accepted when,
// on the same clips, both its largest and its mean difference from the form as written are no
// larger than that one-ulp spread, measured in the same run. This test measures both and holds
// the plugin to it. The forms as written draw with the full effect program (its lean variants
// made to fail to build, support/shader_source_watch.h), which reads the input's side of the
// blend by Mix at every pixel; the plugin's lean variant at Mix 1 has the 1 compiled in instead
// (and leaves the clamp of input reads to the input's sampling, which reads the same texels).
// The flow window's form is chosen through the test seam of the physics unit
// (SetFlowWindowFormForTests, read at GL setup):
//   kSignalTaps          the window reading the signal at every tap, as the algorithm is
//                        written;
//   kSignalTapsUlpUp/Down the same with every tap position one ulp higher or lower: the
//                        spread is the wider of the two;
//   kGradients           what the plugin runs: differences worked out once per texel, read
//                        in one read per tap away from the frame's edges;
//   kGradientsWholeField the same differences read with the border samplers everywhere, which
//                        the split into interior and edges must match to the last bit.
// The exact form is sensitive mostly to where its filtered reads land: reading the gradients
// anywhere but at its own tap positions, or the mask field by texel fetch instead of a filtered
// read at uv, measured up to 25/255 here (physics.frag keeps them), and so did gradients
// clamped at the frame's edge on a clip whose mask touches it (hence its border samplers).
// In-process through orv::Dispatch, since the seam is not reachable through the plugin's ABI.
//
// Sections: clips; measurement; the rule.
#include "framework/passes/physics.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "render/demo_clip.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"
#include "support/shader_source_watch.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using fxhost::ImageRGBA8;
using orv::FlowWindowForm;

// ---- Clips --------------------------------------------------------------------------------------

constexpr int kWidth = 320;
constexpr int kHeight = 180;  // the field grid is 480 x 270 at this aspect, as at 1920 x 1080
// Enough for the figure to walk in and stop (the spring's lag and overshoot) in the demo clip.
constexpr int kFrames = 44;

using ParamValues = std::vector<std::pair<const char*, float>>;

// A photograph-like picture, larger than the output: smooth shading, a few soft shapes and
// fine grain, all opaque; a clip pans across it.
ImageRGBA8 Photograph(int width, int height) {
    ImageRGBA8 image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            double r = 0.35 + 0.3 * v + 0.15 * std::sin(u * 7.0 + v * 3.0);
            double g = 0.3 + 0.25 * std::sin(u * 4.0 - v * 5.0 + 1.0) * std::cos(v * 2.0);
            double b = 0.45 - 0.25 * v + 0.1 * std::cos(u * 11.0);
            // Soft round shapes: heads, lamps, leaves.
            const double shapes[][3] = {{0.3, 0.55, 0.08}, {0.62, 0.4, 0.12}, {0.85, 0.7, 0.05}};
            for (const auto& s : shapes) {
                const double d = std::hypot(u - s[0], (v - s[1]) * height / width);
                const double k = 1.0 / (1.0 + std::exp((d - s[2]) * 120.0));
                r += 0.4 * k;
                g += 0.3 * k;
                b -= 0.2 * k;
            }
            // Grain from a fixed hash.
            const std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^
                                    (static_cast<std::uint32_t>(y) * 19349663u);
            const double grain = (static_cast<double>((h * 2654435761u) >> 24) / 255.0 - 0.5) * 0.08;
            auto code = [&](double c) {
                return static_cast<std::uint8_t>(std::clamp(c + grain, 0.0, 1.0) * 255.0 + 0.5);
            };
            std::uint8_t* p = image.At(x, y);
            p[0] = code(r);
            p[1] = code(g);
            p[2] = code(b);
            p[3] = 255;
        }
    }
    return image;
}

struct Clip {
    const char* name;
    ParamValues params;
    // The input picture of frame i.
    std::function<ImageRGBA8(int)> frame;
};

std::vector<Clip> Clips() {
    using render::DemoClipKind;
    auto demo = [](DemoClipKind kind) {
        return [kind](int i) { return render::DrawDemoFrame(kind, i, kWidth, kHeight); };
    };
    static const ImageRGBA8 photo = Photograph(kWidth + 3 * kFrames, kHeight);
    auto panning = [](int i) {
        ImageRGBA8 view(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            std::copy(photo.At(3 * i, y), photo.At(3 * i, y) + 4 * kWidth, view.At(0, y));
        }
        return view;
    };
    return {
        // The demo's inertia run.
        {"demo inertia", {{"Inertia", 2.0f}, {"Scope", 1.0f}, {"Mask_Source", 1.0f},
                          {"Amount", 1.0f}, {"Glow", 0.6f}}, demo(DemoClipKind::kBackdrop)},
        {"figure at Inertia 2", {{"Inertia", 2.0f}, {"Scope", 1.0f}},
         demo(DemoClipKind::kFigure)},
        {"backdrop at the defaults", {}, demo(DemoClipKind::kBackdrop)},
        // Keyed by its luma, so the mask has edges that move and touch the frame's edges.
        {"panning photograph", {{"Inertia", 2.0f}, {"Scope", 1.0f}, {"Mask_Source", 1.0f},
                                {"Luma_Key", 0.55f}}, panning},
    };
}

// ---- Measurement --------------------------------------------------------------------------------

// How the main pass draws: with the lean variant the plugin builds, or with the full program.
enum class MainForm { kLean, kAsWritten };

// Frames of one clip drawn by a fresh instance built with `form`.
std::vector<ImageRGBA8> RenderClip(const Clip& clip, FlowWindowForm form, MainForm main) {
    orv::SetFlowWindowFormForTests(form);
    std::optional<orv::test::ShaderSourceWatch> watch;
    if (main == MainForm::kAsWritten) watch.emplace("#define FX_LEAN 1", true);
    std::vector<ImageRGBA8> frames;
    std::string error;
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    EXPECT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    FFInstanceID instance = orv::test::Instantiate({0, 0, kWidth, kHeight});
    EXPECT_NE(instance, nullptr);
    if (instance != nullptr) {
        for (const auto& [name, value] : clip.params) {
            EXPECT_EQ(orv::test::SetParam(instance, name, value), ffgl::kSuccess) << name;
        }
        for (int i = 0; i < kFrames; ++i) {
            EXPECT_TRUE(input.Upload(clip.frame(i), 0, 0, {0, 0, 0, 0}, &error)) << error;
            output.BindAsHostTarget();
            EXPECT_EQ(orv::test::SetTime(instance, i / 30.0), ffgl::kSuccess);
            EXPECT_EQ(orv::test::Process(instance, &input.Record(), output.Fbo()), ffgl::kSuccess);
            frames.push_back(output.ReadRGBA8());
        }
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    }
    orv::SetFlowWindowFormForTests(FlowWindowForm::kGradients);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fxhost::SetContractDefaults();
    input.Release();
    output.Release();
    return frames;
}

// Over every channel of every pixel of every frame, in 8-bit codes.
struct Difference {
    int largest = 0;
    double mean = 0.0;
};

std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << "largest " << d.largest << "/255, mean " << d.mean << "/255";
}

Difference Between(const std::vector<ImageRGBA8>& a, const std::vector<ImageRGBA8>& b) {
    Difference d;
    EXPECT_EQ(a.size(), b.size());
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t f = 0; f < a.size() && f < b.size(); ++f) {
        EXPECT_EQ(a[f].pixels.size(), b[f].pixels.size());
        for (std::size_t i = 0; i < a[f].pixels.size() && i < b[f].pixels.size(); ++i) {
            const int delta = std::abs(int(a[f].pixels[i]) - int(b[f].pixels[i]));
            d.largest = std::max(d.largest, delta);
            sum += delta;
            ++count;
        }
    }
    d.mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    return d;
}

// ---- The rule -----------------------------------------------------------------------------------

class FlowEnvelope : public orv::test::GlTest {};

TEST_F(FlowEnvelope, FasterFormsStayWithinTheOneUlpSpreadOfTheFormsAsWritten) {
    for (const Clip& clip : Clips()) {
        SCOPED_TRACE(clip.name);
        const auto asWritten = [&](FlowWindowForm form) {
            return RenderClip(clip, form, MainForm::kAsWritten);
        };
        const std::vector<ImageRGBA8> exact = asWritten(FlowWindowForm::kSignalTaps);
        const Difference up = Between(exact, asWritten(FlowWindowForm::kSignalTapsUlpUp));
        const Difference down = Between(exact, asWritten(FlowWindowForm::kSignalTapsUlpDown));
        const std::vector<ImageRGBA8> fast =
            RenderClip(clip, FlowWindowForm::kGradients, MainForm::kLean);
        ASSERT_EQ(exact.size(), static_cast<std::size_t>(kFrames));
        // Either way is one ulp; the envelope is the wider of the two, figure by figure.
        const Difference spread{std::max(up.largest, down.largest), std::max(up.mean, down.mean)};
        std::cout << "[ envelope ] " << clip.name << ": one ulp up " << up << "; down " << down
                  << "\n";
        // Each faster form on its own, and the plugin as a whole.
        const Difference gradients = Between(exact, asWritten(FlowWindowForm::kGradients));
        const Difference blend =
            Between(exact, RenderClip(clip, FlowWindowForm::kSignalTaps, MainForm::kLean));
        const Difference faster = Between(exact, fast);
        std::cout << "[ envelope ] " << clip.name << ": one-ulp spread " << spread
                  << "; gradient form " << gradients << "; lean variant, Mix 1 compiled in "
                  << blend << "; both " << faster << "\n";
        for (const Difference& d : {gradients, blend, faster}) {
            EXPECT_LE(d.largest, spread.largest);
            EXPECT_LE(d.mean, spread.mean);
        }
        // The interior's one read per tap is the same filtered value as the edge program's
        // three: not a faster form under the rule but the same one.
        const Difference split =
            Between(fast, RenderClip(clip, FlowWindowForm::kGradientsWholeField, MainForm::kLean));
        EXPECT_EQ(split.largest, 0) << "interior and edges against the whole field: " << split;
        // The clip must move the flow at all, or the comparison says nothing: the spread of a
        // still clip, and the inertia of a still body, would be zero.
        EXPECT_GT(spread.largest, 0) << "the clip does not exercise the flow window";
    }
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
}

}  // namespace
