// A stand-in effect for tidewash-render's error path: it loads, initialises and describes one
// parameter like any effect, then refuses every instantiation, as a plugin does whose shaders
// do not build on the host's GL.
#include "host/ffgl_mixed.h"

#include <cstring>

namespace {

using ffgl::MixedPointer;
using ffgl::MixedValue;

PluginInfoStruct MakeInfo() {
    PluginInfoStruct info{};
    info.APIMajorVersion = 2;
    info.APIMinorVersion = 1;
    std::memcpy(info.PluginUniqueID, "RFSE", 4);
    std::memcpy(info.PluginName, "Refusing Effect", 15);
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
        case ffgl::kInstantiateGL:
            return MixedValue(ffgl::kFailure);
        default:
            return MixedValue(ffgl::kFailure);
    }
}

FF_EXPORT void FF_CALL SetLogCallback(PFNLog) {}
