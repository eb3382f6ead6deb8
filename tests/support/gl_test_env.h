// The shared GL fixture of a test binary: one headless context for every test of the binary
// (shader compiles are slow on llvmpipe, so nothing is compiled twice for want of a context),
// and the built plugin, loaded the first time a test asks for it.
//
//   class MyTest : public orv::test::GlTest {};
//   TEST_F(MyTest, Renders) {
//       fxhost::PluginLibrary* plugin = Plugin();
//       ASSERT_NE(plugin, nullptr) << PluginError();
//       ...
//   }
//
// Every test starts with the shared context current, in the default state the host promises
// the plugin, framebuffer 0 bound and no pending GL error; a test that leaves a GL error behind
// fails.
#pragma once

#include "fxhost/gl_context.h"
#include "fxhost/plugin_library.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace test {

// The binary's context, created on first use and kept to the end of the process. Null with the
// reason in `error` when it cannot be created.
fxhost::GlContext* SharedGlContext(std::string* error);

// The plugin this binary was built against (ORV_PLUGIN_PATH), loaded on first use and kept
// loaded. Null with the reason in `error`, also when the binary was built without a plugin.
fxhost::PluginLibrary* SharedPlugin(std::string* error);

class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fxhost::GlContext& Context() const { return *context_; }
    fxhost::PluginLibrary* Plugin();
    const std::string& PluginError() const { return pluginError_; }

private:
    fxhost::GlContext* context_ = nullptr;
    std::string pluginError_;
};

}  // namespace test
}  // namespace orv
