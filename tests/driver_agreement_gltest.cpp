// Every GL driver draws the same picture. The demo set (every setting of `./dev.sh demo`: the
// same clip, size and frames) is rendered through plugMain on Mesa's llvmpipe and on zink over
// lavapipe, a second implementation with its own compiler (SPIR-V, then LLVM with other
// choices of fused multiply-adds), and every frame of both must agree within one 8-bit step,
// premultiplied, as the plugin writes it. A driver can only be chosen before GL is loaded, so
// each driver renders in a child process of this binary (the DemoFrames case, which does
// nothing unless ORV_DRIVER_FRAMES_OUT names a folder), writing its raw frames and the name of
// its renderer; the parent compares. It runs both drivers itself, so the suite's second run
// on zink leaves it out.
//
// Sections: the child's frames; finding lavapipe; the comparison.
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
#include "render/demo_clip.h"
#include "render/demo_set.h"
#include "render/plugin_host.h"
#include "render/render_run.h"
#include "support/gl_test_env.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFrameBytes = render::kDemoSetWidth * render::kDemoSetHeight * 4;

// ---- The child's frames -------------------------------------------------------------------------

class DemoFrames : public orv::test::GlTest {};

// Every demo setting, every frame, as the render tool's demo set runs them (the same host
// calls in the same order), into <folder>/<setting>.rgba: the premultiplied RGBA8 frames one
// after the other, row 0 at the bottom. <folder>/renderer holds GL_RENDERER.
TEST_F(DemoFrames, RenderEverySettingIntoTheFolderNamedByTheParent) {
    const char* folder = std::getenv("ORV_DRIVER_FRAMES_OUT");
    if (!folder) GTEST_SKIP() << "only as the child of DriverAgreement";
    std::ofstream(fs::path(folder) / "renderer")
        << reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    render::PluginHost host;
    std::string error;
    ASSERT_TRUE(host.Load(ORV_PLUGIN_PATH, &error)) << error;
    for (const render::DemoRun& run : render::DemoSet()) {
        SCOPED_TRACE(run.name);
        ASSERT_TRUE(host.Instantiate(render::kDemoSetWidth, render::kDemoSetHeight, &error))
            << error;
        std::vector<render::ResolvedSetting> settings;
        for (const std::string& assignment : run.settings) {
            const render::ResolveResult r = render::ResolveSetting(host.Parameters(), assignment);
            ASSERT_TRUE(r.setting.has_value()) << assignment;
            settings.push_back(*r.setting);
        }
        fxhost::OutputFramebuffer output;
        fxhost::HostTexture texture;
        ASSERT_TRUE(output.Create(render::kDemoSetWidth, render::kDemoSetHeight,
                                  fxhost::ColorFormat::kRGBA8, &error))
            << error;
        std::ofstream frames(fs::path(folder) / (run.name + ".rgba"), std::ios::binary);
        const std::vector<render::ResolvedSetting> none;
        for (int frame = 0; frame < render::kDemoSetFrames; ++frame) {
            const fxhost::ImageRGBA8 picture = render::DrawDemoFrame(
                run.clip, frame, render::kDemoSetWidth, render::kDemoSetHeight);
            ASSERT_TRUE(texture.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) << error;
            render::FrameCall call;
            call.seconds = render::HostSeconds(frame, 30.0);
            call.bpm = 120.0;
            call.barPhase = render::BarPhase(call.seconds, 120.0);
            call.changes = frame == 0 ? &settings : &none;
            ASSERT_TRUE(host.RenderFrame(call, texture.Record(), output, &error)) << error;
            const fxhost::ImageRGBA8 result = output.ReadRGBA8();
            ASSERT_EQ(result.pixels.size(), static_cast<std::size_t>(kFrameBytes));
            frames.write(reinterpret_cast<const char*>(result.pixels.data()), kFrameBytes);
        }
        ASSERT_TRUE(frames.good());
        texture.Release();
        output.Release();
        host.Deinstantiate();
    }
}

// ---- Finding lavapipe ---------------------------------------------------------------------------

// The lavapipe driver's manifest for the Vulkan loader: ORV_LAVAPIPE_ICD, else the first
// lvp_icd.*.json in the loader's system folders. Empty when there is none.
std::string LavapipeManifest() {
    if (const char* given = std::getenv("ORV_LAVAPIPE_ICD")) return given;
    for (const char* folder : {"/usr/share/vulkan/icd.d", "/etc/vulkan/icd.d",
                               "/usr/local/share/vulkan/icd.d"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lvp_icd.", 0) == 0 && entry.path().extension() == ".json") {
                return entry.path().string();
            }
        }
    }
    return {};
}

// ---- The comparison -----------------------------------------------------------------------------

struct Driver {
    const char* name;
    const char* rendererStart;  // what its GL_RENDERER must begin with
    std::vector<std::string> env;
};

TEST(DriverAgreement, EveryDemoSettingDrawsTheSameOnLlvmpipeAndZinkWithinOneStep) {
    const std::string manifest = LavapipeManifest();
    if (manifest.empty()) {
        if (std::getenv("ORV_REQUIRE_ZINK")) FAIL() << "no lavapipe (mesa-vulkan-drivers)";
        GTEST_SKIP() << "no lavapipe: install mesa-vulkan-drivers";
    }
    orv::test::TempDir scratch("drivers");
    // The Vulkan window-system layer asks for a runtime folder even when nothing has a window,
    // and puts socket names under it, which must stay short.
    const fs::path runtime =
        fs::temp_directory_path() / ("orv-runtime-" + std::to_string(::getpid()));
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    struct RemoveRuntime {
        fs::path path;
        ~RemoveRuntime() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removeRuntime{runtime};
    const std::vector<std::string> common = {
        "FX_DEMO_CLOCK=1", "LIBGL_ALWAYS_SOFTWARE=1",
        // Compiled afresh on each side, so neither reads the other's (or an old build's) code.
        "MESA_SHADER_CACHE_DISABLE=true"};
    const std::vector<Driver> drivers = {
        {"llvmpipe", "llvmpipe", {"MESA_LOADER_DRIVER_OVERRIDE=", "GALLIUM_DRIVER="}},
        {"zink", "zink",
         {"MESA_LOADER_DRIVER_OVERRIDE=zink", "VK_ICD_FILENAMES=" + manifest,
          "XDG_RUNTIME_DIR=" + runtime.string()}},
    };
    std::vector<orv::test::StartedTool> started;
    for (const Driver& driver : drivers) {
        const fs::path folder = scratch.Root() / driver.name;
        fs::create_directories(folder);
        std::vector<std::string> env = common;
        env.insert(env.end(), driver.env.begin(), driver.env.end());
        env.push_back("ORV_DRIVER_FRAMES_OUT=" + folder.string());
        // Each child's output files in its own folder: StartTool names them the same.
        started.push_back(orv::test::StartTool("/proc/self/exe", {"--gtest_filter=DemoFrames.*"},
                                               folder, {}, env));
        ASSERT_TRUE(started.back().failure.empty()) << started.back().failure;
    }
    for (std::size_t d = 0; d < drivers.size(); ++d) {
        const orv::test::ToolRun run = orv::test::FinishTool(started[d]);
        ASSERT_EQ(run.exitCode, 0) << drivers[d].name << ":\n" << run.out << run.err;
        const std::string renderer =
            orv::test::ReadFile((scratch.Root() / drivers[d].name / "renderer").string());
        ASSERT_EQ(renderer.rfind(drivers[d].rendererStart, 0), 0u)
            << drivers[d].name << " ran on " << renderer;
    }

    for (const render::DemoRun& run : render::DemoSet()) {
        const std::string a =
            orv::test::ReadFile((scratch.Root() / "llvmpipe" / (run.name + ".rgba")).string());
        const std::string b =
            orv::test::ReadFile((scratch.Root() / "zink" / (run.name + ".rgba")).string());
        const std::size_t expected = static_cast<std::size_t>(kFrameBytes) * render::kDemoSetFrames;
        ASSERT_EQ(a.size(), expected) << run.name;
        ASSERT_EQ(b.size(), expected) << run.name;
        int worst = 0;
        int worstFrame = -1;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int d = std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) -
                                   static_cast<int>(static_cast<unsigned char>(b[i])));
            differing += d != 0 ? 1 : 0;
            if (d > worst) {
                worst = d;
                worstFrame = static_cast<int>(i / kFrameBytes);
            }
        }
        std::printf("%-18s largest difference %d/255 (frame %d), %zu of %zu channels differ\n",
                    run.name.c_str(), worst, worstFrame, differing, a.size());
        EXPECT_LE(worst, 1) << run.name << ": frame " << worstFrame;
    }
}

}  // namespace
