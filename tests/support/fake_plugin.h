// A stand-in plugin for testing the host library without GL or the real effect: it records
// what arrived through each call, so a test can see exactly what the host marshalled. The
// instance handle it returns is a FakeInstance*, readable by the test that loaded it.
#pragma once

#include "host/ffgl_types.h"

#include <vector>

namespace fakeplugin {

// Three parameters: 0 "Alpha" standard, 1 "Beta" boolean, 2 "Gamma" option with two elements.
constexpr FFUInt32 kParameterCount = 3;

struct FakeInstance {
    FFGLViewportStruct viewport{};
    float values[kParameterCount] = {};
    double time = -1.0;
    float bpm = 0.0f;
    float barPhase = 0.0f;
    char hostName[32] = {};
    char hostVersion[32] = {};
    FFUInt32 sampleRate = 0;
    int connects = 0;
    int disconnects = 0;
    FFUInt32 processCalls = 0;
    FFUInt32 lastInputCount = 0;
    FFGLTextureStruct lastInputs[4] = {};
    FFGLuint lastHostFbo = 0;
};

// What the plugin saw last, across all calls (read through the exported FakeLastCall).
struct FakeCallRecord {
    FFUInt32 code = 0xFFFFFFFFu;
    FFMixed input{};
    FFInstanceID instance = nullptr;
    unsigned calls = 0;
};

using FakeLastCallFn = const FakeCallRecord* (*)();

}  // namespace fakeplugin
