// The plugin driven in-process: the same function codes and records a host sends through
// plugMain, handed to orv::Dispatch of the statically linked framework, so a test can also look
// at the FXBase behind an instance (through support/fx_probe.h). Link orvfx.
#pragma once

#include "framework/fx_base.h"
#include "host/dispatcher.h"
#include "host/ffgl_mixed.h"

#include <cstdint>
#include <cstring>

namespace orv {
namespace test {

using ffgl::MixedPointer;
using ffgl::MixedValue;

// Null when the plugin refused.
inline FFInstanceID Instantiate(const FFGLViewportStruct& viewport) {
    FFGLViewportStruct request = viewport;
    void* instance = Dispatch(ffgl::kInstantiateGL, MixedPointer(&request), nullptr).PointerValue;
    return reinterpret_cast<std::uintptr_t>(instance) == ffgl::kFailure ? nullptr : instance;
}

inline FFUInt32 Deinstantiate(FFInstanceID instance) {
    return Dispatch(ffgl::kDeinstantiateGL, MixedValue(0), instance).UIntValue;
}

// The host index of a parameter name, or kFailure.
inline FFUInt32 ParamIndex(const char* name) {
    const FFUInt32 count = Dispatch(ffgl::kGetNumParameters, MixedValue(0), nullptr).UIntValue;
    for (FFUInt32 i = 0; i < count; ++i) {
        const char* candidate = static_cast<const char*>(
            Dispatch(ffgl::kGetParameterName, MixedValue(i), nullptr).PointerValue);
        if (candidate && std::strcmp(candidate, name) == 0) {
            return i;
        }
    }
    return ffgl::kFailure;
}

inline FFUInt32 SetParam(FFInstanceID instance, const char* name, float value) {
    const FFUInt32 index = ParamIndex(name);
    if (index == ffgl::kFailure) {
        return ffgl::kFailure;
    }
    SetParameterStruct request{};
    request.ParameterNumber = index;
    std::memcpy(&request.NewParameterValue.UIntValue, &value, sizeof(value));
    return Dispatch(ffgl::kSetParameter, MixedPointer(&request), instance).UIntValue;
}

inline FFUInt32 SetTime(FFInstanceID instance, double seconds) {
    return Dispatch(ffgl::kSetTime, MixedPointer(&seconds), instance).UIntValue;
}

inline FFUInt32 SetBeatInfo(FFInstanceID instance, float bpm, float barPhase) {
    SetBeatinfoStruct request{bpm, barPhase};
    return Dispatch(ffgl::kSetBeatInfo, MixedPointer(&request), instance).UIntValue;
}

inline FFUInt32 Resize(FFInstanceID instance, const FFGLViewportStruct& viewport) {
    FFGLViewportStruct request = viewport;
    return Dispatch(ffgl::kResize, MixedPointer(&request), instance).UIntValue;
}

// One frame over `input` (null for a record without inputs) into the host framebuffer `fbo`,
// which the caller has bound with its viewport set, as a host does.
inline FFUInt32 Process(FFInstanceID instance, const FFGLTextureStruct* input, unsigned fbo) {
    FFGLTextureStruct copy{};
    FFGLTextureStruct* inputs[1] = {&copy};
    ProcessOpenGLStruct record{};
    if (input) {
        copy = *input;
        record.numInputTextures = 1;
        record.inputTextures = inputs;
    }
    record.HostFBO = fbo;
    return Dispatch(ffgl::kProcessOpenGL, MixedPointer(&record), instance).UIntValue;
}

// The framework object behind an instance id handed out by Instantiate.
inline FXBase* EffectOf(FFInstanceID instance) {
    return dynamic_cast<FXBase*>(static_cast<CFFGLPlugin*>(instance));
}

}  // namespace test
}  // namespace orv
