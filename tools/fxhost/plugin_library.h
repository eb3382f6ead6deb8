// The plugin as a host sees it: a shared library with two exported entry points, driven through
// plugMain with the function codes and records of host/ffgl_types.h.
//
// Call() is the raw entry; the typed wrappers below each make one host call and convert the
// answer (float bit patterns, char* outputs, records). None of them checks that a call makes
// sense: a test that wants to see how the plugin answers a bad index or a null instance gets
// the plugin's raw answer through the same wrapper.
//
// Sections: loading; raw calls; global queries; instance lifecycle; per-frame calls.
#pragma once

#include "host/ffgl_mixed.h"

#include <optional>
#include <string>
#include <vector>

namespace fxhost {

// Floats travel as their 32-bit pattern in UIntValue.
using ffgl::BitsToFloat;
using ffgl::FloatToBits;

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();  // Unload()
    PluginLibrary(PluginLibrary&& other) noexcept;
    PluginLibrary& operator=(PluginLibrary&& other) noexcept;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // ---- Loading --------------------------------------------------------------------------

    // Opens the file (symbols resolved now, kept local to it) and finds plugMain and
    // SetLogCallback. On failure nothing stays loaded and `error` says which file and why.
    bool Load(const std::string& path, std::string* error);
    // Closes the library. Call Deinitialise() before: the plugin's prototype lives inside it.
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    const std::string& Path() const { return path_; }
    // Any other exported symbol, or null.
    void* Symbol(const char* name) const;

    // ---- Raw calls ------------------------------------------------------------------------

    FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance) const;
    FFUInt32 CallValue(FFUInt32 code, FFUInt32 input, FFInstanceID instance = nullptr) const;
    FFUInt32 CallPointer(FFUInt32 code, void* input, FFInstanceID instance = nullptr) const;
    void SetLogCallback(PFNLog callback) const;

    // ---- Global queries (answered from the plugin's prototype) -----------------------------

    const PluginInfoStruct* Info() const;
    const PluginExtendedInfoStruct* ExtendedInfo() const;
    FFUInt32 Initialise() const;    // initialise v2 (34)
    FFUInt32 Deinitialise() const;  // 2
    FFUInt32 NumParameters() const;
    std::optional<std::string> ParameterName(FFUInt32 index) const;  // nullopt for null
    float ParameterDefault(FFUInt32 index) const;  // a failure shows as the NaN of 0xFFFFFFFF
    FFUInt32 ParameterType(FFUInt32 index) const;
    FFUInt32 ParameterUsage(FFUInt32 index) const;
    // The range, or nullopt when the call failed.
    std::optional<RangeStruct> Range(FFUInt32 index) const;
    FFUInt32 NumElements(FFUInt32 index) const;
    std::optional<std::string> ElementName(FFUInt32 index, FFUInt32 element) const;
    float ElementValue(FFUInt32 index, FFUInt32 element) const;
    // Parameter group (50) written through a string buffer; nullopt when the call failed.
    std::optional<std::string> ParameterGroup(FFUInt32 index) const;
    std::optional<std::string> ShortName() const;
    FFUInt32 PluginCaps(FFUInt32 capability) const;

    // ---- Instance lifecycle (the instance's GL context current) ----------------------------

    // The new instance, or null when the plugin answered failure.
    FFInstanceID Instantiate(const FFGLViewportStruct& viewport) const;
    FFUInt32 Deinstantiate(FFInstanceID instance) const;
    FFUInt32 SetHostInfo(FFInstanceID instance, const char* name, const char* version) const;
    FFUInt32 SetSampleRate(FFInstanceID instance, FFUInt32 rate) const;
    FFUInt32 Connect(FFInstanceID instance) const;
    FFUInt32 Disconnect(FFInstanceID instance) const;

    // ---- Per-frame calls ------------------------------------------------------------------

    FFUInt32 SetParameter(FFInstanceID instance, FFUInt32 index, float value) const;
    float GetParameter(FFInstanceID instance, FFUInt32 index) const;
    std::optional<std::string> ParameterDisplay(FFInstanceID instance, FFUInt32 index) const;
    // Display name (51) written through a string buffer; nullopt when the call failed.
    std::optional<std::string> DisplayName(FFInstanceID instance, FFUInt32 index) const;
    FFUInt32 ParameterVisibility(FFInstanceID instance, FFUInt32 index) const;
    FFUInt32 SetTime(FFInstanceID instance, double seconds) const;
    FFUInt32 SetBeatInfo(FFInstanceID instance, float bpm, float barPhase) const;
    FFUInt32 Resize(FFInstanceID instance, const FFGLViewportStruct& viewport) const;
    FFUInt32 InputStatus(FFInstanceID instance, FFUInt32 input) const;
    // Hands the textures over in order, with `hostFbo` as the output framebuffer. The caller
    // binds that framebuffer and sets the viewport first, as a host does.
    FFUInt32 ProcessOpenGL(FFInstanceID instance, const std::vector<FFGLTextureStruct>& inputs,
                           FFGLuint hostFbo) const;

private:
    std::optional<std::string> StringOutput(FFUInt32 code, FFUInt32 input) const;
    std::optional<std::string> BufferOutput(FFUInt32 code, FFUInt32 index,
                                            FFInstanceID instance) const;

    void* handle_ = nullptr;
    FF_Main_FuncPtr main_ = nullptr;
    FF_SetLogCallback_FuncPtr setLogCallback_ = nullptr;
    std::string path_;
};

}  // namespace fxhost
