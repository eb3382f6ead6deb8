// A stand-in effect for tidewash-render's error path: it loads, initialises and describes one
// parameter like any effect, then refuses every instantiation, as a plugin does whose shaders
// do not build on the host's GL.
#include "host/ffgl_types.h"

#include <cstring>

namespace {

FFMixed Value(FFUInt32 value) {
    FFMixed result;
    result.PointerValue = nullptr;
    result.UIntValue = value;
    return result;
}

FFMixed Pointer(const void* pointer) {
    FFMixed result;
    result.PointerValue = const_cast<void*>(pointer);
    return result;
}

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
            return Pointer(&info);
        case ffgl::kInitialiseV2:
        case ffgl::kDeinitialise:
            return Value(ffgl::kSuccess);
        case ffgl::kGetNumParameters:
            return Value(1);
        case ffgl::kGetParameterName:
            return input.UIntValue == 0 ? Pointer(name) : Pointer(nullptr);
        case ffgl::kGetParameterType:
            return Value(input.UIntValue == 0 ? ffgl::kParamStandard : ffgl::kFailure);
        case ffgl::kInstantiateGL:
            return Value(ffgl::kFailure);
        default:
            return Value(ffgl::kFailure);
    }
}

FF_EXPORT void FF_CALL SetLogCallback(PFNLog) {}
