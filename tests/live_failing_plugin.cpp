// A stand-in effect for the live host's fault handling: it loads, initialises, describes one
// parameter and instantiates like any effect, draws its first frames (a flat colour), then fails
// every frame after them, as a plugin does whose GPU work starts going wrong mid-show.
#include "host/ffgl_mixed.h"

#include <GL/gl.h>

#include <cstring>

namespace {

using ffgl::MixedPointer;
using ffgl::MixedValue;

// Frames drawn before the failures start.
constexpr int kGoodFrames = 3;

PluginInfoStruct MakeInfo() {
    PluginInfoStruct info{};
    info.APIMajorVersion = 2;
    info.APIMinorVersion = 1;
    std::memcpy(info.PluginUniqueID, "FAIL", 4);
    std::memcpy(info.PluginName, "Failing Effect", 14);
    info.PluginType = ffgl::kTypeEffect;
    return info;
}

int g_frames = 0;
int g_instance = 0;  // its address is the instance

}  // namespace

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 code, FFMixed input, FFInstanceID) {
    static const PluginInfoStruct info = MakeInfo();
    static char name[] = "Level";
    switch (code) {
        case ffgl::kGetInfo:
            return MixedPointer(&info);
        case ffgl::kInitialiseV2:
        case ffgl::kDeinitialise:
        case ffgl::kDeinstantiateGL:
            return MixedValue(ffgl::kSuccess);
        case ffgl::kGetNumParameters:
            return MixedValue(1);
        case ffgl::kGetParameterName:
            return input.UIntValue == 0 ? MixedPointer(name) : MixedPointer(nullptr);
        case ffgl::kGetParameterType:
            return MixedValue(input.UIntValue == 0 ? ffgl::kParamStandard : ffgl::kFailure);
        case ffgl::kInstantiateGL:
            g_frames = 0;
            return MixedPointer(&g_instance);
        case ffgl::kProcessOpenGL:
            if (++g_frames > kGoodFrames) {
                return MixedValue(ffgl::kFailure);
            }
            // The host's framebuffer is bound: a flat, opaque green.
            glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            return MixedValue(ffgl::kSuccess);
        default:
            return MixedValue(ffgl::kFailure);
    }
}

FF_EXPORT void FF_CALL SetLogCallback(PFNLog) {}
