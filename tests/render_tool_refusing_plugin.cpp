// Stand-in effects for the tools' error paths. Each loads, initialises and describes one
// parameter like any effect; then, built as it is, it refuses every instantiation, as a plugin
// does whose shaders do not build on the host's GL (tidewash-render's test). Built with
// STAND_IN_FAILS_FRAMES it instantiates, draws its first frames (a flat colour) and fails every
// frame after them, as a plugin does whose GPU work starts going wrong mid-show (tidewash-live's).
#include "host/ffgl_mixed.h"

#ifdef STAND_IN_FAILS_FRAMES
#include <GL/gl.h>
#endif

#include <cstring>

namespace {

using ffgl::MixedPointer;
using ffgl::MixedValue;

#ifdef STAND_IN_FAILS_FRAMES
constexpr char kName[] = "Failing Effect";
constexpr int kGoodFrames = 3;  // frames drawn before the failures start
int g_frames = 0;
int g_instance = 0;  // its address is the instance
#else
constexpr char kName[] = "Refusing Effect";
#endif

PluginInfoStruct MakeInfo() {
    PluginInfoStruct info{};
    info.APIMajorVersion = 2;
    info.APIMinorVersion = 1;
    std::memcpy(info.PluginUniqueID, "RFSE", 4);
    std::memcpy(info.PluginName, kName, sizeof(kName) - 1);
    info.PluginType = ffgl::kTypeEffect;
    return info;
}

}  // namespace

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 code, FFMixed input, FFInstanceID) {
    static const PluginInfoStruct info = MakeInfo();
    static char name[] = "Level";
    switch (code) {
        case ffgl::kGetInfo:
            return MixedPointer(&info);
        case ffgl::kInitialiseV2:
        case ffgl::kDeinitialise:
            return MixedValue(ffgl::kSuccess);
        case ffgl::kGetNumParameters:
            return MixedValue(1);
        case ffgl::kGetParameterName:
            return input.UIntValue == 0 ? MixedPointer(name) : MixedPointer(nullptr);
        case ffgl::kGetParameterType:
            return MixedValue(input.UIntValue == 0 ? ffgl::kParamStandard : ffgl::kFailure);
#ifdef STAND_IN_FAILS_FRAMES
        case ffgl::kInstantiateGL:
            g_frames = 0;
            return MixedPointer(&g_instance);
        case ffgl::kDeinstantiateGL:
            return MixedValue(ffgl::kSuccess);
        case ffgl::kProcessOpenGL:
            if (++g_frames > kGoodFrames) {
                return MixedValue(ffgl::kFailure);
            }
            // The host's framebuffer is bound: a flat, opaque green.
            glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            return MixedValue(ffgl::kSuccess);
#else
        case ffgl::kInstantiateGL:
            return MixedValue(ffgl::kFailure);
#endif
        default:
            return MixedValue(ffgl::kFailure);
    }
}

FF_EXPORT void FF_CALL SetLogCallback(PFNLog) {}
