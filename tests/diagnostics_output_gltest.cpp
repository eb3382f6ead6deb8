// Neither diagnostic changes what is rendered, and switched off they cost a frame no GL call.
// Through plugMain of two loads of the built plugin: the library itself with FX_PERF and
// FX_PASS_TIMES absent, and a copy of it (a second file, so the loader gives it state of its
// own) loaded with both set. The same frames through each must give the same bytes.
//
// "No GL call": the diagnostics' only GL surface is the query family (timer queries and
// timestamps). Every entry point of that family is reached through GLEW's function pointers,
// which this binary shares with the plugin; the test swaps them for counting ones.
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
#include "support/gl_test_env.h"
#include "support/pipeline_images.h"
#include "boundary_probes.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- Query call counter ------------------------------------------------------------------------

long gQueryCalls = 0;
std::vector<std::function<void()>> gRestore;

template <int Id, typename R, typename... A>
struct CountingHook {
    static inline R(GLAPIENTRY* original)(A...) = nullptr;
    static R GLAPIENTRY Call(A... args) {
        ++gQueryCalls;
        return original(args...);
    }
};

template <int Id, typename R, typename... A>
void Hook(R(GLAPIENTRY*& slot)(A...)) {
    using H = CountingHook<Id, R, A...>;
    H::original = slot;
    slot = &H::Call;
    gRestore.push_back([&slot] { slot = H::original; });
}

// After the instantiation of each load, whose loader initialises GLEW and so puts the
// driver's pointers back.
void InstallQueryCounters() {
    Hook<0>(__glewGenQueries);
    Hook<1>(__glewDeleteQueries);
    Hook<2>(__glewIsQuery);
    Hook<3>(__glewBeginQuery);
    Hook<4>(__glewEndQuery);
    Hook<5>(__glewQueryCounter);
    Hook<6>(__glewGetQueryiv);
    Hook<7>(__glewGetQueryObjectiv);
    Hook<8>(__glewGetQueryObjectuiv);
    Hook<9>(__glewGetQueryObjecti64v);
    Hook<10>(__glewGetQueryObjectui64v);
    Hook<11>(__glewBeginQueryIndexed);
    Hook<12>(__glewEndQueryIndexed);
    gQueryCalls = 0;
}

void RemoveQueryCounters() {
    for (auto it = gRestore.rbegin(); it != gRestore.rend(); ++it) {
        (*it)();
    }
    gRestore.clear();
}

// ---- Rendering -----------------------------------------------------------------------------------

FFUInt32 IndexOf(const fxhost::PluginLibrary& plugin, const char* name) {
    for (FFUInt32 i = 0; i < plugin.NumParameters(); ++i) {
        if (plugin.ParameterName(i) == std::string(name)) {
            return i;
        }
    }
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

struct Rendered {
    std::vector<fxhost::ImageRGBA8> frames;
    long queryCalls = 0;
    std::string standardError;
};

// 30 frames of a moving picture with most features on: the person scope with edge smoothing,
// the motion reveal, Studio 3D; the last ten at render scale 50 %, through the blit. The query
// calls are counted from the first frame to the end of deinstantiation.
Rendered RenderThrough(const fxhost::PluginLibrary& plugin) {
    Rendered run;
    const int kWidth = 480, kHeight = 24;
    std::string error;
    fxhost::ImageRGBA8 pictures[2] = {orv::test::MakeTestPicture(kWidth, kHeight),
                                      orv::test::MakeTestPicture(kWidth, kHeight)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = pictures[1].At(x, y);
            const std::uint8_t* q = pictures[0].At((x + 8) % kWidth, y);
            for (int c = 0; c < 4; ++c) p[c] = q[c];
        }
    }
    fxhost::HostTexture inputs[2];
    fxhost::OutputFramebuffer output;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(inputs[i].Upload(pictures[i], 0, 0, {0, 0, 0, 0}, &error)) << error;
    }
    EXPECT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    FFInstanceID instance = plugin.Instantiate({0, 0, kWidth, kHeight});
    EXPECT_NE(instance, nullptr);
    if (!instance) return run;
    for (auto [name, value] : {std::pair<const char*, float>{"Scope", 1.0f},
                               {"Motion_Mode", 1.0f}, {"Studio_3D", 0.6f}, {"Amount", 0.8f}}) {
        EXPECT_EQ(plugin.SetParameter(instance, IndexOf(plugin, name), value), ffgl::kSuccess);
    }
    InstallQueryCounters();
    {
        orv::test::OutputCapture capture(stderr);
        for (int frame = 0; frame < 30; ++frame) {
            if (frame == 20) {
                plugin.SetParameter(instance, IndexOf(plugin, "Render_Scale"), 3.0f);
            }
            plugin.SetTime(instance, frame / 60.0);
            output.BindAsHostTarget();
            EXPECT_EQ(plugin.ProcessOpenGL(instance, {inputs[frame % 2].Record()}, output.Fbo()),
                      ffgl::kSuccess);
            run.frames.push_back(output.ReadRGBA8());
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(plugin.Deinstantiate(instance), ffgl::kSuccess);
        run.standardError = capture.Finish();
    }
    run.queryCalls = gQueryCalls;
    RemoveQueryCounters();
    for (auto& input : inputs) input.Release();
    output.Release();
    return run;
}

class DiagnosticsOutput : public orv::test::GlTest {};

TEST_F(DiagnosticsOutput, BothOnRenderTheSameBytesAndBothOffMakeNoQueryCall) {
    // A private home, so the perf log's folders point nowhere that belongs to the user.
    const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                       ("orv_diagnostics_home_" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "Documents");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    setenv("FX_DEMO_CLOCK", "1", 1);  // the shader clock follows host time: frames repeat

    unsetenv("FX_PERF");
    unsetenv("FX_PASS_TIMES");
    fxhost::PluginLibrary plain;
    std::string error;
    ASSERT_TRUE(plain.Load(ORV_PLUGIN_PATH, &error)) << error;
    ASSERT_EQ(plain.Initialise(), ffgl::kSuccess);
    const Rendered off = RenderThrough(plain);

    const std::filesystem::path copy = home / "OrviTidewash-diagnostics.so";
    std::filesystem::copy_file(ORV_PLUGIN_PATH, copy);
    setenv("FX_PASS_TIMES", "", 1);  // read when the copy loads
    setenv("FX_PERF", "0", 1);       // read at the copy's first frame
    fxhost::PluginLibrary timed;
    ASSERT_TRUE(timed.Load(copy.string(), &error)) << error;
    ASSERT_EQ(timed.Initialise(), ffgl::kSuccess);
    const Rendered on = RenderThrough(timed);
    unsetenv("FX_PERF");
    unsetenv("FX_PASS_TIMES");

    EXPECT_EQ(off.queryCalls, 0) << "query calls with both diagnostics off";
    EXPECT_EQ(off.standardError, "");
    // The counter is live, and both diagnostics ran: timestamps, timer queries, the line.
    EXPECT_GT(on.queryCalls, 30 * 8);
    EXPECT_EQ(on.standardError.rfind("passes ms: stab ", 0), 0u) << on.standardError;

    ASSERT_EQ(off.frames.size(), 30u);
    ASSERT_EQ(on.frames.size(), 30u);
    // Not a trivial picture: consecutive frames of the moving input differ.
    EXPECT_GT(orv::test::CompareExact(off.frames[1], off.frames[0]).differing, 1000);
    for (std::size_t i = 0; i < off.frames.size(); ++i) {
        const orv::test::ExactDiff diff = orv::test::CompareExact(on.frames[i], off.frames[i]);
        EXPECT_EQ(diff.differing, 0) << "frame " << i;
    }
    timed.Unload();
    std::filesystem::remove_all(home);
}

}  // namespace
