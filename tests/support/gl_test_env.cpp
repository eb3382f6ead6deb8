#include "support/gl_test_env.h"

#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"

#include <GL/glew.h>

#include <memory>

namespace orv {
namespace test {

// Both singletons are leaked on purpose: destroying the context or unloading the plugin from a
// static destructor would run after gtest has reported, in an order no test controls.
fxhost::GlContext* SharedGlContext(std::string* error) {
    static std::string failure;
    static fxhost::GlContext* context = fxhost::GlContext::Create(&failure).release();
    if (!context && error) {
        *error = "no headless GL context: " + failure;
    }
    return context;
}

namespace {

// After the last test, with the binary's instances ended, GL goes before exit() runs: a driver
// thread still at work then crashes the process after every test has passed.
class GlShutdown : public ::testing::Environment {
public:
    void TearDown() override { fxhost::GlContext::Shutdown(); }
};

[[maybe_unused]] ::testing::Environment* const kGlShutdown =
    ::testing::AddGlobalTestEnvironment(new GlShutdown);

}  // namespace

fxhost::PluginLibrary* SharedPlugin(std::string* error) {
#ifdef ORV_PLUGIN_PATH
    static std::string failure;
    static fxhost::PluginLibrary* plugin = [] {
        auto* library = new fxhost::PluginLibrary;
        if (!library->Load(ORV_PLUGIN_PATH, &failure)) {
            delete library;
            return static_cast<fxhost::PluginLibrary*>(nullptr);
        }
        return library;
    }();
    if (!plugin && error) {
        *error = failure;
    }
    return plugin;
#else
    if (error) {
        *error = "this test binary was built without a plugin (ORV_PLUGIN_PATH is not defined)";
    }
    return nullptr;
#endif
}

void GlTest::SetUp() {
    std::string error;
    context_ = SharedGlContext(&error);
    ASSERT_NE(context_, nullptr) << error;
    ASSERT_TRUE(context_->MakeCurrent(&error)) << error;
    // Whatever an earlier test left behind (a failed assertion skips its clean-up) must not
    // leak into this one.
    fxhost::TakeGlErrors();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fxhost::SetContractDefaults();
    ASSERT_EQ(fxhost::TakeGlErrors(), "") << "resetting the shared context raised GL errors";
}

void GlTest::TearDown() {
    // Only if SetUp got as far as a context: otherwise its failure already says why.
    if (context_ && context_->IsCurrent()) {
        EXPECT_EQ(fxhost::TakeGlErrors(), "") << "the test left GL errors behind";
    }
}

fxhost::PluginLibrary* GlTest::Plugin() { return SharedPlugin(&pluginError_); }

}  // namespace test
}  // namespace orv
