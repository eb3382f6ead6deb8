// The stand-in plugin described in fake_plugin.h. Built twice: once complete, once without
// SetLogCallback (FAKE_PLUGIN_NO_LOG_CALLBACK) to test how a host refuses a partial export set.
#include "fake_plugin.h"
#include "host/ffgl_mixed.h"

#include <cstdint>
#include <cstring>
#include <string>

using fakeplugin::FakeCallRecord;
using fakeplugin::FakeInstance;
using fakeplugin::kParameterCount;

namespace {

// One record for the whole library, overwritten by each plugMain call whatever instance it names.
// Tests read it through FakeLastCall.
FakeCallRecord gLastCall;

// The name, display name, type and default tables are parallel: the parameter number indexes all
// of them, so reordering one means reordering the rest. Display names differ from names so a host
// that asks with the wrong function code gets a visibly different string.
const char* const kNames[kParameterCount] = {"Alpha", "Beta", "Gamma"};
const char* const kDisplayNames[kParameterCount] = {"Alpha Shown", "Beta Shown", "Gamma Shown"};
const FFUInt32 kTypes[kParameterCount] = {ffgl::kParamStandard, ffgl::kParamBoolean,
                                          ffgl::kParamOption};
const float kDefaults[kParameterCount] = {0.25f, 1.0f, 0.0f};
// Answered for parameter 2 alone; the element count of 2 is repeated as a literal in Global's
// element cases and must change with these arrays.
const char* const kGammaElements[2] = {"Low", "High"};
const float kGammaValues[2] = {0.0f, 1.0f};

// Both character fields have fixed width: the four-character id has no room for a terminator, and
// the 11-character name is padded with zeros to 16.
PluginInfoStruct gInfo = {2, 1, {'F', 'A', 'K', 'E'},
                          {'F', 'a', 'k', 'e', ' ', 'P', 'l', 'u', 'g', 'i', 'n', 0, 0, 0, 0, 0},
                          ffgl::kTypeEffect};
PluginExtendedInfoStruct gExtendedInfo = {3, 7, "records host calls", "test double", 0, nullptr};

// Backs the pointer returned for kGetParameterDisplay. It is shared by all instances, so a
// returned text holds only until the next such call.
std::string gDisplayText;

FFMixed Value(FFUInt32 value) {
    return ffgl::MixedValue(value);
}

FFMixed Pointer(const void* pointer) {
    return ffgl::MixedPointer(pointer);
}

// Floats cross the interface as their bit pattern in the integer member, not as a converted
// number: 1.0f travels as 0x3F800000, not as 1.
FFUInt32 Bits(float value) {
    return ffgl::FloatToBits(value);
}

float FromBits(FFUInt32 bits) {
    return ffgl::BitsToFloat(bits);
}

// Copies at most maxToWrite characters and no terminator, as the binary interface says.
FFMixed WriteString(const GetStringStruct* request, const char* text) {
    // A zero-length buffer counts as a failure, not as a successful copy of nothing.
    if (!request || request->stringBuffer.maxToWrite == 0 || !request->stringBuffer.address) {
        return Value(ffgl::kFailure);
    }
    const std::size_t length = std::strlen(text);
    // Truncation still reports success: "Alpha Shown" into a buffer of 5 leaves "Alpha", and a
    // buffer of 20 receives 11 characters with the rest untouched.
    const std::size_t count =
        length < request->stringBuffer.maxToWrite ? length : request->stringBuffer.maxToWrite;
    std::memcpy(request->stringBuffer.address, text, count);
    return Value(ffgl::kSuccess);
}

// Answers the calls that arrive without an instance. Codes that belong to an instance fall to the
// default here and fail.
FFMixed Global(FFUInt32 code, FFMixed input) {
    // Read up front for the codes that pass a plain number. For codes that pass a pointer this is
    // just part of the address, so those cases take their index from the request record instead.
    const FFUInt32 index = input.UIntValue;
    const bool validIndex = index < kParameterCount;
    switch (code) {
        case ffgl::kGetInfo: return Pointer(&gInfo);
        case ffgl::kGetExtendedInfo: return Pointer(&gExtendedInfo);
        case ffgl::kInitialiseV2:
        case ffgl::kDeinitialise: return Value(ffgl::kSuccess);
        case ffgl::kGetNumParameters: return Value(kParameterCount);
        case ffgl::kGetParameterName: return Pointer(validIndex ? kNames[index] : nullptr);
        case ffgl::kGetParameterDefault:
            return Value(validIndex ? Bits(kDefaults[index]) : ffgl::kFailure);
        case ffgl::kGetParameterType: return Value(validIndex ? kTypes[index] : ffgl::kFailure);
        case ffgl::kGetParameterUsage: return Value(ffgl::kUsageStandard);
        // One input at least and one at most; any other capability is answered with 0.
        case ffgl::kGetPluginCaps:
            return Value(index == ffgl::kCapMinInputFrames || index == ffgl::kCapMaxInputFrames
                             ? 1u
                             : 0u);
        case ffgl::kGetPluginShortName: return Pointer("FAKE");
        case ffgl::kGetNumParameterElements: return Value(index == 2 ? 2u : 0u);
        case ffgl::kGetParameterElementName: {
            const auto* request = static_cast<const GetParameterElementNameStruct*>(
                input.PointerValue);
            if (!request || request->ParameterNumber != 2 || request->ElementNumber >= 2) {
                return Pointer(nullptr);
            }
            return Pointer(kGammaElements[request->ElementNumber]);
        }
        case ffgl::kGetParameterElementValue: {
            const auto* request = static_cast<const GetParameterElementValueStruct*>(
                input.PointerValue);
            if (!request || request->ParameterNumber != 2 || request->ElementNumber >= 2) {
                return Value(ffgl::kFailure);
            }
            return Value(Bits(kGammaValues[request->ElementNumber]));
        }
        // Parameter 0 gets -1 to 2.5, parameter 1 gets -2 to 3.5 and parameter 2 gets -3 to 4.5.
        case ffgl::kGetRange: {
            auto* request = static_cast<GetRangeStruct*>(input.PointerValue);
            if (!request || request->parameterNumber >= kParameterCount) {
                return Value(ffgl::kFailure);
            }
            // Distinct per parameter so a host that mixes up indices shows it.
            request->range.min = -1.0f - static_cast<float>(request->parameterNumber);
            request->range.max = 2.5f + static_cast<float>(request->parameterNumber);
            return Value(ffgl::kSuccess);
        }
        case ffgl::kGetParameterGroup: {
            const auto* request = static_cast<const GetStringStruct*>(input.PointerValue);
            if (!request || request->parameterNumber >= kParameterCount) {
                return Value(ffgl::kFailure);
            }
            return WriteString(request, request->parameterNumber == 0 ? "Main" : "Extra");
        }
        // Width is tested before height, so a 0 x 0 viewport takes the first failure form. Only a
        // height of 0 with a nonzero width gives the second.
        case ffgl::kInstantiateGL: {
            const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
            if (!viewport || viewport->width == 0) {
                // The usual failure: the code in the low half, the upper half cleared.
                return Value(ffgl::kFailure);
            }
            if (viewport->height == 0) {
                // Also seen from plugins: every bit of the pointer set.
                return Pointer(reinterpret_cast<void*>(~std::uintptr_t{0}));
            }
            // The caller owns the instance from here until it sends kDeinstantiateGL. The viewport
            // is copied, so the host's record need not outlive the call.
            auto* instance = new FakeInstance;
            instance->viewport = *viewport;
            for (FFUInt32 i = 0; i < kParameterCount; ++i) {
                instance->values[i] = kDefaults[i];
            }
            return Pointer(instance);
        }
        default: return Value(ffgl::kFailure);
    }
}

// Handles each code sent with an instance. Library-wide queries such as kGetInfo are not repeated
// here, so they fail when a host passes an instance along with them.
FFMixed ForInstance(FFUInt32 code, FFMixed input, FakeInstance* instance) {
    switch (code) {
        case ffgl::kDeinstantiateGL: delete instance; return Value(ffgl::kSuccess);
        case ffgl::kSetParameter: {
            const auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
            if (!request || request->ParameterNumber >= kParameterCount) {
                return Value(ffgl::kFailure);
            }
            instance->values[request->ParameterNumber] =
                FromBits(request->NewParameterValue.UIntValue);
            return Value(ffgl::kSuccess);
        }
        case ffgl::kGetParameter:
            if (input.UIntValue >= kParameterCount) {
                return Value(ffgl::kFailure);
            }
            return Value(Bits(instance->values[input.UIntValue]));
        case ffgl::kGetParameterDisplay:
            if (input.UIntValue >= kParameterCount) {
                return Pointer(nullptr);
            }
            // std::to_string prints six decimals, so the default of Alpha reads "0.250000".
            gDisplayText = std::to_string(instance->values[input.UIntValue]);
            return Pointer(gDisplayText.c_str());
        case ffgl::kGetParameterDisplayName: {
            const auto* request = static_cast<const GetStringStruct*>(input.PointerValue);
            if (!request || request->parameterNumber >= kParameterCount) {
                return Value(ffgl::kFailure);
            }
            return WriteString(request, kDisplayNames[request->parameterNumber]);
        }
        // Beta alone reports itself hidden, giving a test one parameter that differs from its
        // neighbours.
        case ffgl::kGetParameterVisibility: return Value(input.UIntValue == 1 ? 0u : 1u);
        case ffgl::kSetTime: {
            const auto* seconds = static_cast<const double*>(input.PointerValue);
            if (!seconds) {
                return Value(ffgl::kFailure);
            }
            instance->time = *seconds;
            return Value(ffgl::kSuccess);
        }
        case ffgl::kSetBeatInfo: {
            const auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
            instance->bpm = beat->bpm;
            instance->barPhase = beat->barPhase;
            return Value(ffgl::kSuccess);
        }
        case ffgl::kSetHostInfo: {
            const auto* host = static_cast<const SetHostinfoStruct*>(input.PointerValue);
            // Copies at most 31 characters. The arrays start zeroed and the last byte is never
            // written, so the text stays terminated; strncpy also zero-fills the remainder, so a
            // shorter name leaves no tail of an earlier one.
            std::strncpy(instance->hostName, host->name, sizeof(instance->hostName) - 1);
            std::strncpy(instance->hostVersion, host->version, sizeof(instance->hostVersion) - 1);
            return Value(ffgl::kSuccess);
        }
        case ffgl::kSetSampleRate: instance->sampleRate = input.UIntValue; return Value(0);
        case ffgl::kConnect: ++instance->connects; return Value(ffgl::kSuccess);
        case ffgl::kDisconnect: ++instance->disconnects; return Value(ffgl::kSuccess);
        case ffgl::kResize: {
            const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
            instance->viewport = *viewport;
            return Value(ffgl::kSuccess);
        }
        case ffgl::kGetInputStatus: return Value(input.UIntValue == 0 ? 1u : 0u);
        case ffgl::kProcessOpenGL: {
            const auto* process = static_cast<const ProcessOpenGLStruct*>(input.PointerValue);
            // Counted before the inputs are judged, so a frame refused for having no input still
            // shows up.
            ++instance->processCalls;
            instance->lastInputCount = process->numInputTextures;
            // Texture records are copied by value, the first four at most, while lastInputCount
            // keeps the full number: six inputs give a count of 6 and four records. Entries beyond
            // the current count keep what an earlier frame left.
            for (FFUInt32 i = 0; i < process->numInputTextures && i < 4; ++i) {
                instance->lastInputs[i] = *process->inputTextures[i];
            }
            instance->lastHostFbo = process->HostFBO;
            return Value(process->numInputTextures >= 1 ? ffgl::kSuccess : ffgl::kFailure);
        }
        default: return Value(ffgl::kFailure);
    }
}

}  // namespace

// Records the call before dispatching it, so refused calls are visible too. Only the input value
// itself is kept: a pointer in it may no longer be valid once the host's call has returned, and
// the same goes for the instance after kDeinstantiateGL.
FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    gLastCall.code = code;
    gLastCall.input = input;
    gLastCall.instance = instance;
    ++gLastCall.calls;
    if (instance) {
        return ForInstance(code, input, static_cast<FakeInstance*>(instance));
    }
    return Global(code, input);
}

#ifndef FAKE_PLUGIN_NO_LOG_CALLBACK
static PFNLog gLog = nullptr;

// Passing null clears the callback without sending a message. This call bypasses plugMain, so it
// does not alter the last-call record.
FF_EXPORT void FF_CALL SetLogCallback(PFNLog callback) {
    gLog = callback;
    // Proves to the test that its callback arrived intact.
    if (gLog) {
        // The text lives on the stack for the duration of the call; a callback that wants it later
        // must copy it.
        char text[] = "fake plugin log ready";
        gLog(text);
    }
}
#endif

// Points at the live record, not a snapshot: its contents change with the next plugMain call, so
// copy it to compare two calls.
FF_EXPORT const FakeCallRecord* FakeLastCall() { return &gLastCall; }
