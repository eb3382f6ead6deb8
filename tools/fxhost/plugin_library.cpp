/*
 * Opens a plugin, finds its two entry points and turns each typed method into a single plugMain
 * call. A request goes in as a 32-bit value or as the address of a record on the caller's stack,
 * funnels through Call(), and comes back as a union that the wrapper reads as a number, float bits
 * or a pointer. Load() has to succeed first; until then Call() answers failure by itself, so the
 * wrappers report failure in their usual form. The handle and both function pointers are set and
 * cleared together, and one object owns them at a time.
 */
#include "fxhost/plugin_library.h"

#include "fxhost/shared_library.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace fxhost {

namespace {

using ffgl::MixedPointer;
using ffgl::MixedValue;

// A pointer answer means failure when it is null or carries the failure code in its low 32
// bits (how a plugin that writes UIntValue = failure looks from here). No real object can sit
// at such an address: it would be odd.
bool IsFailurePointer(const void* pointer) {
    // In a 64-bit process both 0x00000000FFFFFFFF and 0xFFFFFFFFFFFFFFFF count as failure: a
    // plugin that sets just the 32-bit member may leave anything in the upper half, so the mask
    // ignores it.
    const auto bits = reinterpret_cast<std::uintptr_t>(pointer);
    return bits == 0 || (bits & 0xFFFFFFFFu) == 0xFFFFFFFFu;
}

// Big enough for any parameter name or group a host would show.
constexpr FFUInt32 kStringBufferSize = 256;

}  // namespace

// ---- Loading ----------------------------------------------------------------------------------

PluginLibrary::~PluginLibrary() { Unload(); }

// The member initialisers have already made this object empty, so the Unload() inside the
// assignment has no library of its own to release.
PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept { *this = std::move(other); }

// Releases the library held here, then takes over the other's handle and entry points. Exchanging
// them for null leaves the source unloaded, so its destructor cannot close the library a second
// time.
PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
    // Without this test a self-move would unload the very library it is meant to keep.
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        main_ = std::exchange(other.main_, nullptr);
        setLogCallback_ = std::exchange(other.setLogCallback_, nullptr);
        path_ = std::move(other.path_);
        // A moved-from string has an unspecified value; clearing it makes Path() empty on the
        // unloaded source.
        other.path_.clear();
    }
    return *this;
}

// The previous library goes first, so a failed load leaves the object empty and not on the old
// plugin. Members are assigned after both symbols are found, which is why a loaded object has both
// entry points.
bool PluginLibrary::Load(const std::string& path, std::string* error) {
    Unload();
    void* handle = OpenSharedLibrary(path, error);
    if (!handle) {
        return false;
    }
    void* mainSymbol = FindSharedLibrarySymbol(handle, "plugMain");
    void* logSymbol = FindSharedLibrarySymbol(handle, "SetLogCallback");
    if (!mainSymbol || !logSymbol) {
        if (error) {
            std::string missing = !mainSymbol && !logSymbol ? "plugMain and SetLogCallback"
                                  : !mainSymbol             ? "plugMain"
                                                            : "SetLogCallback";
            *error = "'" + path + "' is not an FFGL plugin: it does not export " + missing;
        }
        // The handle is still a local here and Unload() would not see it, so this path has to
        // close it itself.
        CloseSharedLibrary(handle);
        return false;
    }
    handle_ = handle;
    main_ = reinterpret_cast<FF_Main_FuncPtr>(mainSymbol);
    setLogCallback_ = reinterpret_cast<FF_SetLogCallback_FuncPtr>(logSymbol);
    path_ = path;
    return true;
}

// Sends nothing to the plugin, and the destructor, Load() and move assignment all come through
// here. Pointers obtained from the library, such as those from Symbol(), must not be used
// afterwards.
void PluginLibrary::Unload() {
    CloseSharedLibrary(handle_);
    handle_ = nullptr;
    main_ = nullptr;
    setLogCallback_ = nullptr;
    path_.clear();
}

void* PluginLibrary::Symbol(const char* name) const {
    return FindSharedLibrarySymbol(handle_, name);
}

// ---- Raw calls --------------------------------------------------------------------------------

FFMixed PluginLibrary::Call(FFUInt32 code, FFMixed input, FFInstanceID instance) const {
    // With no library loaded the answer is the failure code, which pointer wrappers turn into null
    // or nullopt and float wrappers into a NaN.
    if (!main_) {
        return MixedValue(ffgl::kFailure);
    }
    return main_(code, input, instance);
}

FFUInt32 PluginLibrary::CallValue(FFUInt32 code, FFUInt32 input, FFInstanceID instance) const {
    return Call(code, MixedValue(input), instance).UIntValue;
}

FFUInt32 PluginLibrary::CallPointer(FFUInt32 code, void* input, FFInstanceID instance) const {
    return Call(code, MixedPointer(input), instance).UIntValue;
}

void PluginLibrary::SetLogCallback(PFNLog callback) const {
    if (setLogCallback_) {
        setLogCallback_(callback);
    }
}

// Copies the text at once, so the result stays valid whatever the plugin later does with its own
// buffer, and after Unload(). The instance is null, which limits this helper to global queries.
std::optional<std::string> PluginLibrary::StringOutput(FFUInt32 code, FFUInt32 input) const {
    const void* text = Call(code, MixedValue(input), nullptr).PointerValue;
    if (IsFailurePointer(text)) {
        return std::nullopt;
    }
    return std::string(static_cast<const char*>(text));
}

std::optional<std::string> PluginLibrary::BufferOutput(FFUInt32 code, FFUInt32 index,
                                                       FFInstanceID instance) const {
    // The plugin writes no terminator: the buffer starts zeroed and keeps its last byte.
    char buffer[kStringBufferSize] = {};
    // The plugin gets room for 255 characters; shorter text ends at the first zero left in the
    // buffer, and the buffer is read only after a success answer.
    GetStringStruct request{};
    request.parameterNumber = index;
    request.stringBuffer.address = buffer;
    request.stringBuffer.maxToWrite = kStringBufferSize - 1;
    if (CallPointer(code, &request, instance) != ffgl::kSuccess) {
        return std::nullopt;
    }
    return std::string(buffer);
}

// ---- Global queries ---------------------------------------------------------------------------

const PluginInfoStruct* PluginLibrary::Info() const {
    // The record is not copied: the pointer handed back is the plugin's own and must not outlive
    // the library.
    const void* info = Call(ffgl::kGetInfo, MixedValue(0), nullptr).PointerValue;
    return IsFailurePointer(info) ? nullptr : static_cast<const PluginInfoStruct*>(info);
}

const PluginExtendedInfoStruct* PluginLibrary::ExtendedInfo() const {
    const void* info = Call(ffgl::kGetExtendedInfo, MixedValue(0), nullptr).PointerValue;
    return IsFailurePointer(info) ? nullptr : static_cast<const PluginExtendedInfoStruct*>(info);
}

FFUInt32 PluginLibrary::Initialise() const { return CallValue(ffgl::kInitialiseV2, 0); }

FFUInt32 PluginLibrary::Deinitialise() const { return CallValue(ffgl::kDeinitialise, 0); }

// A failure comes back as 4294967295, not 0, so check for it before using the result as a loop
// bound.
FFUInt32 PluginLibrary::NumParameters() const { return CallValue(ffgl::kGetNumParameters, 0); }

std::optional<std::string> PluginLibrary::ParameterName(FFUInt32 index) const {
    return StringOutput(ffgl::kGetParameterName, index);
}

float PluginLibrary::ParameterDefault(FFUInt32 index) const {
    return BitsToFloat(CallValue(ffgl::kGetParameterDefault, index));
}

FFUInt32 PluginLibrary::ParameterType(FFUInt32 index) const {
    return CallValue(ffgl::kGetParameterType, index);
}

FFUInt32 PluginLibrary::ParameterUsage(FFUInt32 index) const {
    return CallValue(ffgl::kGetParameterUsage, index);
}

std::optional<RangeStruct> PluginLibrary::Range(FFUInt32 index) const {
    GetRangeStruct request{};
    request.parameterNumber = index;
    // The answer carries just success or failure; the range itself is written by the plugin into
    // the request record.
    if (CallPointer(ffgl::kGetRange, &request) != ffgl::kSuccess) {
        return std::nullopt;
    }
    return request.range;
}

FFUInt32 PluginLibrary::NumElements(FFUInt32 index) const {
    return CallValue(ffgl::kGetNumParameterElements, index);
}

std::optional<std::string> PluginLibrary::ElementName(FFUInt32 index, FFUInt32 element) const {
    // Two indices do not fit in the single input value, so they travel in a record and
    // StringOutput() cannot serve here.
    GetParameterElementNameStruct request{index, element};
    const void* text =
        Call(ffgl::kGetParameterElementName, MixedPointer(&request), nullptr).PointerValue;
    if (IsFailurePointer(text)) {
        return std::nullopt;
    }
    return std::string(static_cast<const char*>(text));
}

float PluginLibrary::ElementValue(FFUInt32 index, FFUInt32 element) const {
    GetParameterElementValueStruct request{index, element};
    // The input is a record address but the answer is still float bits, so failure reads as a NaN;
    // test it with isnan, since a NaN compares unequal even to itself.
    return BitsToFloat(CallPointer(ffgl::kGetParameterElementValue, &request));
}

std::optional<std::string> PluginLibrary::ParameterGroup(FFUInt32 index) const {
    return BufferOutput(ffgl::kGetParameterGroup, index, nullptr);
}

std::optional<std::string> PluginLibrary::ShortName() const {
    return StringOutput(ffgl::kGetPluginShortName, 0);
}

FFUInt32 PluginLibrary::PluginCaps(FFUInt32 capability) const {
    return CallValue(ffgl::kGetPluginCaps, capability);
}

// ---- Instance lifecycle -----------------------------------------------------------------------

FFInstanceID PluginLibrary::Instantiate(const FFGLViewportStruct& viewport) const {
    // The input slot takes a non-const pointer, so the plugin gets a copy and cannot alter the
    // caller's viewport.
    FFGLViewportStruct request = viewport;
    void* instance = Call(ffgl::kInstantiateGL, MixedPointer(&request), nullptr).PointerValue;
    return IsFailurePointer(instance) ? nullptr : instance;
}

FFUInt32 PluginLibrary::Deinstantiate(FFInstanceID instance) const {
    return CallValue(ffgl::kDeinstantiateGL, 0, instance);
}

FFUInt32 PluginLibrary::SetHostInfo(FFInstanceID instance, const char* name,
                                    const char* version) const {
    // The record holds the caller's own string pointers, so both strings must stay alive until the
    // call returns.
    SetHostinfoStruct request{name, version};
    return CallPointer(ffgl::kSetHostInfo, &request, instance);
}

FFUInt32 PluginLibrary::SetSampleRate(FFInstanceID instance, FFUInt32 rate) const {
    return CallValue(ffgl::kSetSampleRate, rate, instance);
}

FFUInt32 PluginLibrary::Connect(FFInstanceID instance) const {
    return CallValue(ffgl::kConnect, 0, instance);
}

FFUInt32 PluginLibrary::Disconnect(FFInstanceID instance) const {
    return CallValue(ffgl::kDisconnect, 0, instance);
}

// ---- Per-frame calls --------------------------------------------------------------------------

FFUInt32 PluginLibrary::SetParameter(FFInstanceID instance, FFUInt32 index, float value) const {
    SetParameterStruct request{};
    request.ParameterNumber = index;
    // The float goes in as its bit pattern, not as a converted number: 0.5 is sent as 0x3F000000,
    // where a plain conversion to integer would send 0.
    request.NewParameterValue = MixedValue(FloatToBits(value));
    return CallPointer(ffgl::kSetParameter, &request, instance);
}

float PluginLibrary::GetParameter(FFInstanceID instance, FFUInt32 index) const {
    return BitsToFloat(CallValue(ffgl::kGetParameter, index, instance));
}

std::optional<std::string> PluginLibrary::ParameterDisplay(FFInstanceID instance,
                                                           FFUInt32 index) const {
    // Same steps as StringOutput(), repeated because this query needs the instance.
    const void* text =
        Call(ffgl::kGetParameterDisplay, MixedValue(index), instance).PointerValue;
    if (IsFailurePointer(text)) {
        return std::nullopt;
    }
    return std::string(static_cast<const char*>(text));
}

std::optional<std::string> PluginLibrary::DisplayName(FFInstanceID instance,
                                                      FFUInt32 index) const {
    return BufferOutput(ffgl::kGetParameterDisplayName, index, instance);
}

FFUInt32 PluginLibrary::ParameterVisibility(FFInstanceID instance, FFUInt32 index) const {
    return CallValue(ffgl::kGetParameterVisibility, index, instance);
}

FFUInt32 PluginLibrary::SetTime(FFInstanceID instance, double seconds) const {
    // A double is wider than the 32-bit value slot, so its address is passed instead.
    double time = seconds;
    return CallPointer(ffgl::kSetTime, &time, instance);
}

FFUInt32 PluginLibrary::SetBeatInfo(FFInstanceID instance, float bpm, float barPhase) const {
    SetBeatinfoStruct request{bpm, barPhase};
    return CallPointer(ffgl::kSetBeatInfo, &request, instance);
}

FFUInt32 PluginLibrary::Resize(FFInstanceID instance, const FFGLViewportStruct& viewport) const {
    FFGLViewportStruct request = viewport;
    return CallPointer(ffgl::kResize, &request, instance);
}

FFUInt32 PluginLibrary::InputStatus(FFInstanceID instance, FFUInt32 input) const {
    return CallValue(ffgl::kGetInputStatus, input, instance);
}

FFUInt32 PluginLibrary::ProcessOpenGL(FFInstanceID instance,
                                      const std::vector<FFGLTextureStruct>& inputs,
                                      FFGLuint hostFbo) const {
    // The record hands out non-const pointers: give the plugin copies, not the caller's.
    std::vector<FFGLTextureStruct> textures = inputs;
    // Pointers are taken once the copies are complete; adding to the textures vector after this
    // could move its elements and leave them dangling. Both vectors end with this function, so the
    // pointers are good only during the call.
    std::vector<FFGLTextureStruct*> pointers;
    pointers.reserve(textures.size());
    for (FFGLTextureStruct& texture : textures) {
        pointers.push_back(&texture);
    }
    ProcessOpenGLStruct request{};
    request.numInputTextures = static_cast<FFUInt32>(pointers.size());
    // With no inputs the plugin sees a count of 0 and a null array, since data() of an empty
    // vector need not be null.
    request.inputTextures = pointers.empty() ? nullptr : pointers.data();
    request.HostFBO = hostFbo;
    return CallPointer(ffgl::kProcessOpenGL, &request, instance);
}

}  // namespace fxhost
