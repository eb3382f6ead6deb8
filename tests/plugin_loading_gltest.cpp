// Loading and unloading the built plugin as a host does when it scans and rescans its plugin
// folder, through the platform's loader (dlopen, LoadLibrary). After the last close the library
// is gone from the process, and loading it again gives a plugin that works from scratch. A library that cannot leave (GNU-unique symbols on Linux, a reference it
// keeps on itself on Windows) stays mapped, and a host could not pick up a new build, or free
// the plugin's memory, without a restart.
#include "boundary_probes.h"
#include "fxhost/gl_state.h"
#include "fxhost/plugin_library.h"
#include "fxhost/shared_library.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <string>

namespace {

using orv::test::DescribeAdded;
using orv::test::ProbeGlObjects;

class PluginLoading : public orv::test::GlTest {};

TEST_F(PluginLoading, AMissingFileFailsWithItsNameAndTheLoadersReason) {
    fxhost::PluginLibrary plugin;
    std::string error;
    EXPECT_FALSE(plugin.Load("NoSuchPlugin.dll", &error));
    EXPECT_FALSE(plugin.IsLoaded());
    EXPECT_NE(error.find("'NoSuchPlugin.dll'"), std::string::npos) << error;
    // The loader's own words follow the name; a bare "cannot load" helps nobody.
    EXPECT_GT(error.size(), std::string("cannot load plugin 'NoSuchPlugin.dll': ").size())
        << error;
    EXPECT_FALSE(fxhost::IsSharedLibraryLoaded("NoSuchPlugin.dll"));
}

TEST_F(PluginLoading, UnloadedPluginLeavesTheProcessAndLoadsAgainFromScratch) {
    std::string error;
    orv::test::HostFrame frame;
    ASSERT_TRUE(frame.Create(96, 24, 96, 24, &error)) << error;
    const orv::test::GlObjects start = ProbeGlObjects();
    const FFGLViewportStruct viewport = {0, 0, 96, 24};

    // Twice: the second load must find no state left from the first (its GL loader, its
    // program cache, its prototype all start again).
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("load " + std::to_string(round));
        // The sanitizer build keeps closed libraries mapped on purpose (see shared_library.h);
        // unloading is checked by the other builds.
        if (!fxhost::kClosedLibrariesStayMapped) {
            ASSERT_FALSE(fxhost::IsSharedLibraryLoaded(ORV_PLUGIN_PATH));
        }
        fxhost::PluginLibrary plugin;
        ASSERT_TRUE(plugin.Load(ORV_PLUGIN_PATH, &error)) << error;
        EXPECT_TRUE(fxhost::IsSharedLibraryLoaded(ORV_PLUGIN_PATH));

        ASSERT_EQ(plugin.Initialise(), ffgl::kSuccess);
        EXPECT_EQ(plugin.NumParameters(), 22u);
        FFInstanceID instance = plugin.Instantiate(viewport);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(plugin.SetTime(instance, 1.0), ffgl::kSuccess);
        frame.output.Clear(0, 0, 0, 0);
        frame.output.BindAsHostTarget();
        EXPECT_EQ(plugin.ProcessOpenGL(instance, frame.Inputs(), frame.output.Fbo()),
                  ffgl::kSuccess);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(frame.output.ReadRGBA8().At(48, 12)[3], 255) << "the frame drew nothing";
        EXPECT_EQ(plugin.Deinstantiate(instance), ffgl::kSuccess);
        EXPECT_EQ(plugin.Deinitialise(), ffgl::kSuccess);
        EXPECT_EQ(DescribeAdded(start, ProbeGlObjects()), "") << "left behind by the plugin";

        plugin.Unload();
        if (!fxhost::kClosedLibrariesStayMapped) {
            EXPECT_FALSE(fxhost::IsSharedLibraryLoaded(ORV_PLUGIN_PATH))
                << "the plugin stayed loaded after its last close";
        }
    }
    frame.Release();
}

}  // namespace
