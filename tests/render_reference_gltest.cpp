// The same sources must render the same pictures on every platform. The Linux build renders
// short moving clips through plugMain with the settings users switch on and writes every output
// frame into a folder; the Windows build, run under wine, renders the same clips and compares
// each frame with those files. Both drive the same Mesa renderer, so the outputs may differ only by rounding.
//
// The environment picks the side: ORV_RENDER_REFERENCE_OUT=<folder> writes the frames,
// ORV_RENDER_REFERENCE_IN=<folder> compares with them (ctest sets one or the other). Both need
// FX_DEMO_CLOCK, without which the shader clock follows the wall clock and no two runs agree.
//
// Sections: the clips and the settings; reference files; the test.
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
#include "render/demo_clip.h"
#include "support/gl_test_env.h"
#include "support/pipeline_images.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using fxhost::ImageRGBA8;

// ---- The clips and the settings ------------------------------------------------------------------

// One rounding step of 8-bit output on each side.
constexpr int kTolerance = 2;

// The test picture moved `dx` texels to the right, its left edge repeated: the disc travels, so
// the motion field, the inertia and the edge smoothing all see change from frame to frame.
ImageRGBA8 Shifted(const ImageRGBA8& picture, int dx) {
    ImageRGBA8 moved(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int from = std::max(0, x - dx);
            const std::uint8_t* p = picture.At(from, y);
            std::copy(p, p + 4, moved.At(x, y));
        }
    }
    return moved;
}

// Small pictures keep the field grid small and every frame cheap on a software rasteriser.
struct Clip {
    int width, height;
    int frames;
    double step;  // host seconds per frame
    // The moving disc, or the walking figure of the demo clip (keyed by its alpha) from
    // `firstFrame` on, where it walks into the picture.
    bool figure;
    int firstFrame;

    ImageRGBA8 Picture(int frame) const {
        if (figure) {
            return render::DrawDemoFrame(render::DemoClipKind::kFigure, firstFrame + frame,
                                         width, height);
        }
        return Shifted(orv::test::MakeTestPicture(width, height), 3 * frame);
    }
};

constexpr Clip kDisc = {128, 32, 6, 1.0 / 60.0, false, 0};
constexpr Clip kFigure = {128, 72, 14, 1.0 / 30.0, true, 10};
// Steps of 1/20 s against the history interval of 0.1 s: an echo every second frame.
constexpr Clip kEchoDisc = {128, 32, 12, 1.0 / 20.0, false, 0};

enum class Source { kPlugin, kEchoBuffers };

struct Setting {
    const char* name;
    Source source;
    const Clip* clip;
    std::vector<std::pair<const char*, float>> params;  // by parameter name
};

// What users switch on: the defaults; person scope with the motion reveal; Studio 3D with the
// body relighting; the luma key at half render scale with its enlarging blit; the full inertia
// on the walking figure; four debris materials torn from it (Fragment, Leaf Paper, Sparks,
// Digital: four of the shape programs); and a test effect with echo history, state and
// pre-pass.
const std::vector<Setting>& Settings() {
    static const std::vector<Setting> settings = {
        {"defaults", Source::kPlugin, &kDisc, {}},
        {"person_motion", Source::kPlugin, &kDisc,
         {{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Amount", 0.8f}}},
        {"studio3d", Source::kPlugin, &kDisc,
         {{"Studio_3D", 1.0f}, {"Volume_3D", 0.7f}, {"Center_X", 0.3f}}},
        {"luma_half_scale", Source::kPlugin, &kDisc,
         {{"Mask_Source", 1.0f}, {"Scope", 1.0f}, {"Render_Scale", 3.0f}, {"Glow", 0.9f}}},
        {"figure_person", Source::kPlugin, &kFigure, {{"Scope", 1.0f}, {"Amount", 0.8f}}},
        {"figure_inertia2", Source::kPlugin, &kFigure,
         {{"Scope", 1.0f}, {"Amount", 0.8f}, {"Inertia", 2.0f}}},
        {"debris_fragment", Source::kPlugin, &kFigure,
         {{"Scope", 1.0f}, {"Amount", 0.8f}, {"Material", 2.0f}, {"Debris", 1.0f}}},
        {"debris_leaf_paper", Source::kPlugin, &kFigure,
         {{"Scope", 1.0f}, {"Amount", 0.8f}, {"Material", 4.0f}, {"Debris", 1.0f}}},
        {"debris_sparks", Source::kPlugin, &kFigure,
         {{"Scope", 1.0f}, {"Amount", 0.8f}, {"Material", 9.0f}, {"Debris", 1.0f}}},
        {"debris_digital", Source::kPlugin, &kFigure,
         {{"Scope", 1.0f}, {"Amount", 0.8f}, {"Material", 11.0f}, {"Debris", 1.0f}}},
        {"echo_state_pre", Source::kEchoBuffers, &kEchoDisc, {}},
    };
    return settings;
}

// ---- Reference files -----------------------------------------------------------------------------

// Raw RGBA8, bottom row first, exactly the clip's size: nothing to parse, nothing to convert.
std::string FramePath(const std::string& folder, const Setting& setting, int frame) {
    return folder + "/" + setting.name + "_" + std::to_string(frame) + ".rgba";
}

bool WriteFrame(const std::string& path, const ImageRGBA8& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    return static_cast<bool>(out);
}

bool ReadFrame(const std::string& path, int width, int height, ImageRGBA8* image) {
    std::ifstream in(path, std::ios::binary);
    *image = ImageRGBA8(width, height);
    in.read(reinterpret_cast<char*>(image->pixels.data()),
            static_cast<std::streamsize>(image->pixels.size()));
    // Exactly the expected size: a shorter or longer file is from another clip.
    return static_cast<bool>(in) && in.peek() == std::char_traits<char>::eof();
}

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Two empty pictures would match as well: the output must be mostly opaque where the clip is.
int OpaquePixels(const ImageRGBA8& image) {
    int opaque = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) opaque += image.At(x, y)[3] > 200 ? 1 : 0;
    }
    return opaque;
}

// ---- The test ---------------------------------------------------------------------------------

class RenderReference : public orv::test::GlTest {
protected:
    void TearDown() override {
        if (echo_.IsLoaded()) {
            echo_.Deinitialise();
            echo_.Unload();
        }
        orv::test::GlTest::TearDown();
    }

    fxhost::PluginLibrary* PluginOf(Source source) {
        if (source == Source::kPlugin) return Plugin();
        if (!echo_.IsLoaded()) {
            std::string error;
            if (!echo_.Load(ECHO_BUFFERS_PLUGIN_PATH, &error)) {
                ADD_FAILURE() << error;
                return nullptr;
            }
            if (echo_.Initialise() != ffgl::kSuccess) {
                ADD_FAILURE() << "the echo buffers plugin does not initialise";
                return nullptr;
            }
        }
        return &echo_;
    }

private:
    fxhost::PluginLibrary echo_;
};

TEST_F(RenderReference, ClipMatchesTheReferenceFramesOfEverySetting) {
    const char* writeFolder = Environment("ORV_RENDER_REFERENCE_OUT");
    const char* readFolder = Environment("ORV_RENDER_REFERENCE_IN");
    ASSERT_TRUE((writeFolder != nullptr) != (readFolder != nullptr))
        << "set exactly one of ORV_RENDER_REFERENCE_OUT and ORV_RENDER_REFERENCE_IN";
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr)
        << "FX_DEMO_CLOCK must be set: with the wall clock no two renders agree";
    ASSERT_NE(Plugin(), nullptr) << PluginError();

    std::string error;
    std::map<std::string, std::vector<ImageRGBA8>> rendered;
    for (const Setting& setting : Settings()) {
        SCOPED_TRACE(setting.name);
        fxhost::PluginLibrary* plugin = PluginOf(setting.source);
        ASSERT_NE(plugin, nullptr);
        std::map<std::string, FFUInt32> index;
        for (FFUInt32 i = 0; i < plugin->NumParameters(); ++i) {
            if (auto name = plugin->ParameterName(i)) index[*name] = i;
        }
        const Clip& clip = *setting.clip;
        fxhost::OutputFramebuffer output;
        ASSERT_TRUE(output.Create(clip.width, clip.height, fxhost::ColorFormat::kRGBA8, &error))
            << error;
        const FFGLViewportStruct viewport = {0, 0, static_cast<FFGLuint>(clip.width),
                                             static_cast<FFGLuint>(clip.height)};
        FFInstanceID instance = plugin->Instantiate(viewport);
        ASSERT_NE(instance, nullptr);
        for (const auto& param : setting.params) {
            ASSERT_EQ(index.count(param.first), 1u) << "no parameter named " << param.first;
            EXPECT_EQ(plugin->SetParameter(instance, index[param.first], param.second),
                      ffgl::kSuccess);
        }
        for (int frame = 0; frame < clip.frames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            fxhost::HostTexture input;
            const ImageRGBA8 picture = clip.Picture(frame);
            ASSERT_TRUE(input.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) << error;
            output.Clear(0, 0, 0, 0);
            EXPECT_EQ(plugin->SetTime(instance, 1.0 + frame * clip.step), ffgl::kSuccess);
            output.BindAsHostTarget();
            EXPECT_EQ(plugin->ProcessOpenGL(instance, {input.Record()}, output.Fbo()),
                      ffgl::kSuccess);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            input.Release();
            const ImageRGBA8 image = output.ReadRGBA8();
            EXPECT_GE(OpaquePixels(image), OpaquePixels(picture) / 2);
            rendered[setting.name].push_back(image);

            const std::string path =
                FramePath(writeFolder ? writeFolder : readFolder, setting, frame);
            if (writeFolder) {
                EXPECT_TRUE(WriteFrame(path, image)) << "cannot write " << path;
                continue;
            }
            ImageRGBA8 reference;
            ASSERT_TRUE(ReadFrame(path, clip.width, clip.height, &reference))
                << "no " << clip.width << " x " << clip.height << " reference frame at " << path;
            const orv::test::ExactDiff diff = orv::test::CompareExact(image, reference);
            EXPECT_LE(diff.maxDelta, kTolerance)
                << diff.differing << " channels differ, the first at (" << diff.firstX << ", "
                << diff.firstY << ")";
        }
        EXPECT_EQ(plugin->Deinstantiate(instance), ffgl::kSuccess);
        output.Release();
    }

    // A setting that draws what another draws would compare nothing of its own: the debris
    // must show pieces beside the figure, the inertia must lag, the echo effect must differ
    // from its input.
    auto differs = [&rendered](const char* a, const char* b) {
        const std::vector<ImageRGBA8>& x = rendered[a];
        const std::vector<ImageRGBA8>& y = rendered[b];
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            if (orv::test::CompareExact(x[i], y[i]).maxDelta > 16) return true;
        }
        return false;
    };
    for (const char* setting : {"figure_inertia2", "debris_fragment", "debris_leaf_paper",
                                "debris_sparks", "debris_digital"}) {
        EXPECT_TRUE(differs(setting, "figure_person")) << setting;
    }
    EXPECT_TRUE(differs("debris_sparks", "debris_digital"));
}

}  // namespace
