// The same sources must render the same pictures on every platform. The Linux build renders a
// short moving clip through plugMain with several settings and writes every output frame into a
// folder; the Windows build, run under wine, renders the same clip and compares each frame with
// those files. Both drive the same Mesa renderer, so the outputs may differ only by rounding.
//
// The environment picks the side: ORV_RENDER_REFERENCE_OUT=<folder> writes the frames,
// ORV_RENDER_REFERENCE_IN=<folder> compares with them (ctest sets one or the other). Both need
// FX_DEMO_CLOCK, without which the shader clock follows the wall clock and no two runs agree.
//
// Sections: the clip; reference files; the test.
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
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

// ---- The clip ---------------------------------------------------------------------------------

// Wide and short: the field grid stays small and every frame cheap on a software rasteriser.
constexpr int kWidth = 128;
constexpr int kHeight = 32;
constexpr int kFrames = 6;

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

struct Setting {
    const char* name;
    std::vector<std::pair<const char*, float>> params;  // by parameter name
};

// The main paths of the frame: the defaults; person scope with the motion reveal; Studio 3D and
// the body relighting; the luma key at half render scale with its enlarging blit.
const std::vector<Setting>& Settings() {
    static const std::vector<Setting> settings = {
        {"defaults", {}},
        {"person_motion", {{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Amount", 0.8f}}},
        {"studio3d", {{"Studio_3D", 1.0f}, {"Volume_3D", 0.7f}, {"Center_X", 0.3f}}},
        {"luma_half_scale",
         {{"Mask_Source", 1.0f}, {"Scope", 1.0f}, {"Render_Scale", 3.0f}, {"Glow", 0.9f}}},
    };
    return settings;
}

// ---- Reference files -----------------------------------------------------------------------------

// Raw RGBA8, bottom row first, exactly kWidth x kHeight: nothing to parse, nothing to convert.
std::string FramePath(const std::string& folder, const Setting& setting, int frame) {
    return folder + "/" + setting.name + "_" + std::to_string(frame) + ".rgba";
}

bool WriteFrame(const std::string& path, const ImageRGBA8& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    return static_cast<bool>(out);
}

bool ReadFrame(const std::string& path, ImageRGBA8* image) {
    std::ifstream in(path, std::ios::binary);
    *image = ImageRGBA8(kWidth, kHeight);
    in.read(reinterpret_cast<char*>(image->pixels.data()),
            static_cast<std::streamsize>(image->pixels.size()));
    // Exactly the expected size: a shorter or longer file is from another clip.
    return static_cast<bool>(in) && in.peek() == std::char_traits<char>::eof();
}

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// ---- The test ---------------------------------------------------------------------------------

class RenderReference : public orv::test::GlTest {};

TEST_F(RenderReference, ClipMatchesTheReferenceFramesOfEverySetting) {
    const char* writeFolder = Environment("ORV_RENDER_REFERENCE_OUT");
    const char* readFolder = Environment("ORV_RENDER_REFERENCE_IN");
    ASSERT_TRUE((writeFolder != nullptr) != (readFolder != nullptr))
        << "set exactly one of ORV_RENDER_REFERENCE_OUT and ORV_RENDER_REFERENCE_IN";
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr)
        << "FX_DEMO_CLOCK must be set: with the wall clock no two renders agree";

    fxhost::PluginLibrary* plugin = Plugin();
    ASSERT_NE(plugin, nullptr) << PluginError();
    std::map<std::string, FFUInt32> index;
    for (FFUInt32 i = 0; i < plugin->NumParameters(); ++i) {
        if (auto name = plugin->ParameterName(i)) {
            index[*name] = i;
        }
    }

    std::string error;
    const ImageRGBA8 picture = orv::test::MakeTestPicture(kWidth, kHeight);
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    const FFGLViewportStruct viewport = {0, 0, kWidth, kHeight};

    for (const Setting& setting : Settings()) {
        SCOPED_TRACE(setting.name);
        FFInstanceID instance = plugin->Instantiate(viewport);
        ASSERT_NE(instance, nullptr);
        for (const auto& param : setting.params) {
            ASSERT_EQ(index.count(param.first), 1u) << "no parameter named " << param.first;
            EXPECT_EQ(plugin->SetParameter(instance, index[param.first], param.second),
                      ffgl::kSuccess);
        }
        for (int frame = 0; frame < kFrames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            fxhost::HostTexture input;
            ASSERT_TRUE(input.Upload(Shifted(picture, 3 * frame), 0, 0, {0, 0, 0, 0}, &error))
                << error;
            output.Clear(0, 0, 0, 0);
            EXPECT_EQ(plugin->SetTime(instance, 1.0 + frame / 60.0), ffgl::kSuccess);
            output.BindAsHostTarget();
            EXPECT_EQ(plugin->ProcessOpenGL(instance, {input.Record()}, output.Fbo()),
                      ffgl::kSuccess);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            input.Release();
            const ImageRGBA8 rendered = output.ReadRGBA8();
            // Two empty pictures would match as well: the clip is mostly opaque, so must be
            // the effect over it.
            EXPECT_GT(rendered.At(kWidth / 2, kHeight / 2)[3], 200);

            const std::string path =
                FramePath(writeFolder ? writeFolder : readFolder, setting, frame);
            if (writeFolder) {
                EXPECT_TRUE(WriteFrame(path, rendered)) << "cannot write " << path;
                continue;
            }
            ImageRGBA8 reference;
            ASSERT_TRUE(ReadFrame(path, &reference))
                << "no " << kWidth << " x " << kHeight << " reference frame at " << path;
            const orv::test::ExactDiff diff = orv::test::CompareExact(rendered, reference);
            EXPECT_LE(diff.maxDelta, kTolerance)
                << diff.differing << " channels differ, the first at (" << diff.firstX << ", "
                << diff.firstY << ")";
        }
        EXPECT_EQ(plugin->Deinstantiate(instance), ffgl::kSuccess);
    }
    output.Release();
}

}  // namespace
