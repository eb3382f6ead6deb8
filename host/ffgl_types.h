// The FFGL 2 binary interface: basic types, result values, function and capability codes and
// the record layouts a host passes to plugMain. Every number and layout here must match what
// hosts were compiled against; nothing in this file may change.
#pragma once

#include <cstdint>

#if defined(_WIN32)
// On 32-bit Windows the called function clears the stack, so both sides must agree on this. On
// 64-bit Windows the keyword has no effect.
#define FF_CALL __stdcall
// C linkage keeps the exported name free of C++ mangling, so a host can look it up by its plain
// name.
#define FF_EXPORT extern "C" __declspec(dllexport)
#else
#define FF_CALL
// Keeps the symbol exported even when the build hides symbols by default.
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

typedef std::uint16_t FFUInt16;
typedef std::uint32_t FFUInt32;
typedef std::uint64_t FFUInt64;
// Opaque to the host: it is the pointer InstantiateGL returned, and LiveInstance checks it on each
// instance call.
typedef void* FFInstanceID;

// Four bytes on 32-bit and eight on 64-bit, where UIntValue covers only half. Writing that member
// alone leaves the other half undefined.
typedef union FFMixed {
    FFUInt32 UIntValue;
    void* PointerValue;
} FFMixed;

typedef void(FF_CALL* PFNLog)(char*);

// GL names travel as unsigned 32-bit integers; this header must not pull in a GL header.
typedef unsigned int FFGLuint;

namespace ffgl {

// Result values.
constexpr FFUInt32 kSuccess = 0;
// All bits set, so it is also nonzero: a yes or no answer must be compared with this before it is
// taken as true.
constexpr FFUInt32 kFailure = 0xFFFFFFFFu;
constexpr FFUInt32 kTrue = 1;
constexpr FFUInt32 kFalse = 0;

// Plugin types.
constexpr FFUInt32 kTypeEffect = 0;
constexpr FFUInt32 kTypeSource = 1;
constexpr FFUInt32 kTypeMixer = 2;

// Capability codes (input of get plugin caps).
constexpr FFUInt32 kCapSetTime = 5;
constexpr FFUInt32 kCapMinInputFrames = 10;
constexpr FFUInt32 kCapMaxInputFrames = 11;
// PluginCaps has no case for this one and so reports 0.
constexpr FFUInt32 kCapTopLeftTextureOrientation = 16;

// Parameter types.
constexpr FFUInt32 kParamBoolean = 0;
constexpr FFUInt32 kParamEvent = 1;
constexpr FFUInt32 kParamRed = 2;
constexpr FFUInt32 kParamGreen = 3;
constexpr FFUInt32 kParamBlue = 4;
constexpr FFUInt32 kParamXPos = 5;
constexpr FFUInt32 kParamYPos = 6;
constexpr FFUInt32 kParamStandard = 10;
constexpr FFUInt32 kParamOption = 11;
constexpr FFUInt32 kParamBuffer = 12;
constexpr FFUInt32 kParamInteger = 13;
constexpr FFUInt32 kParamFile = 14;
// Values of this type travel as a text pointer, not as float bits.
constexpr FFUInt32 kParamText = 100;
constexpr FFUInt32 kParamHue = 200;
constexpr FFUInt32 kParamSaturation = 201;
constexpr FFUInt32 kParamBrightness = 202;
constexpr FFUInt32 kParamAlpha = 203;

// Parameter usage and event flags.
constexpr FFUInt32 kUsageStandard = 0;
constexpr FFUInt32 kUsageFFT = 1;
// The flags are single bits and can be combined: a changed name and value together give 0x06.
constexpr FFUInt64 kEventVisibility = 0x01;
constexpr FFUInt64 kEventDisplayName = 0x02;
constexpr FFUInt64 kEventValue = 0x04;

// Function codes.
enum FunctionCode : FFUInt32 {
    kGetInfo = 0,
    kInitialise = 1,  // retired (v1)
    kDeinitialise = 2,
    kProcessFrame = 3,  // retired (v1)
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kInstantiate = 11,    // retired (v1)
    kDeinstantiate = 12,  // retired (v1)
    kGetExtendedInfo = 13,
    kProcessFrameCopy = 14,  // retired (v1)
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    // The numbers jump from 23 to 31. A code in the gap reaches the default case of the dispatcher
    // and fails.
    kGetNumParameterElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialiseV2 = 34,
    kGetParameterElementName = 35,
    kGetParameterElementValue = 36,
    kSetParameterElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileParameterExtensions = 43,
    kGetFileParameterExtension = 44,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumElementSeparators = 47,
    kGetSeparatorElementIndex = 48,
    kEnablePluginCap = 49,
    kGetParameterGroup = 50,
    kGetParameterDisplayName = 51,
};

}  // namespace ffgl

// Records, in natural C alignment, fields in this order.
struct PluginInfoStruct {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    // Four characters fill the field completely and leave no room for a terminator, so it must be
    // read by length. The same holds for a sixteen-character name below.
    char PluginUniqueID[4];
    char PluginName[16];
    FFUInt32 PluginType;
};

struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

// On 64-bit four bytes of padding follow the number, so the value starts at offset 8 and the
// record takes 16 bytes. Packing would break this.
struct SetParameterStruct {
    FFUInt32 ParameterNumber;
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min;
    float max;
};

struct GetRangeStruct {
    FFUInt32 parameterNumber;
    RangeStruct range;
};

// The host owns the memory, and maxToWrite is its size in characters.
struct StringBufferStruct {
    char* address;
    FFUInt32 maxToWrite;
};

// The buffer record is embedded, not pointed to; on 64-bit it starts at offset 8.
struct GetStringStruct {
    FFUInt32 parameterNumber;
    StringBufferStruct stringBuffer;
};

struct GetThumbnailStruct {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};

struct FFGLViewportStruct {
    FFGLuint x, y, width, height;
};

struct FFGLTextureStruct {
    // The image may fill only part of the texture: a width of 1920 in a hardware width of 2048
    // uses coordinates up to 0.9375.
    FFUInt32 Width, Height, HardwareWidth, HardwareHeight;
    FFGLuint Handle;
};

struct ProcessOpenGLStruct {
    FFUInt32 numInputTextures;
    // An array of pointers to records, with numInputTextures entries.
    FFGLTextureStruct** inputTextures;
    FFGLuint HostFBO;
};

struct GetParameterElementNameStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

struct GetParameterElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

struct SetParameterElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    FFMixed NewParameterValue;
};

struct GetSeparatorElementIndexStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 SeparatorIndex;
};

struct GetFileParameterExtensionStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ExtensionNumber;
};

struct ParamEventStruct {
    FFUInt32 ParameterNumber;
    // The 64-bit flags start at offset 8 on 64-bit builds, after four bytes of padding.
    FFUInt64 eventFlags;
};

struct GetParamEventsStruct {
    // The dispatcher writes 0 here and leaves the events array untouched.
    FFUInt32 numEvents;
    ParamEventStruct* events;
};

// The exported entry points.
typedef FFMixed(FF_CALL* FF_Main_FuncPtr)(FFUInt32, FFMixed, FFInstanceID);
typedef void(FF_CALL* FF_SetLogCallback_FuncPtr)(PFNLog);
