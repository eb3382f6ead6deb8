// A plugin built on the framework that draws its own frame dt instead of a picture, so a test
// can run it through tidewash-render (or any host) and read, from an 8-bit output, exactly the
// frame step the framework's temporal features used. Every pixel holds the frames per second
// that dt stands for: red the whole part, green the fraction in 1/255 steps.
#include <new>

#include "framework/fx_base.h"
#include "host/gl.h"
#include "host/registration.h"
#include "support/fx_probe.h"

namespace {

const char kEffectCode[] = R"(
uniform float probeFrameDt;
void main() {
    float fps = 1.0 / probeFrameDt;
    fragColor = vec4(floor(fps) / 255.0, fract(fps), 0.0, 1.0);
}
)";

class FrameDtProbe : public FXBase {
public:
    FrameDtProbe() {
        SetupEffect(kEffectCode, orv::kNo3D, orv::kPresetFragment, orv::kScopeFullFrame);
    }

protected:
    // Called with the effect program in use, after the frame dt of this frame is known.
    void OnBeforeMainDraw() override {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        const GLint location = glGetUniformLocation(static_cast<GLuint>(program), "probeFrameDt");
        glUniform1f(location, FXBaseProbe(*this).FrameDt());
    }
};

CFFGLPlugin* CreateFrameDtProbe() {
    return new (std::nothrow) FrameDtProbe();
}

const orv::PluginRegistration kRegistration = {
    orv::MakePluginInfo("TFDT", "Frame Dt Probe", 2, 1, ffgl::kTypeEffect),
    {1, 0, "", "", 0, nullptr},
    &CreateFrameDtProbe,
    nullptr,
};

}  // namespace

namespace orv {

const PluginRegistration* GetPluginRegistration() {
    return &kRegistration;
}

}  // namespace orv
