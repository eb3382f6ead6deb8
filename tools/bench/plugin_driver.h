// The host calls the bench makes, for either copy of the plugin: the built library through its
// exported entry (fxhost::PluginLibrary), or the same code linked into this process (the
// dispatcher behind that entry). Both take the same records and codes, so one driver serves both.
#pragma once

#include "fxhost/framebuffer.h"
#include "host/ffgl_types.h"

#include <functional>
#include <string>
#include <utility>

namespace bench {

using EntryPoint = std::function<FFMixed(FFUInt32 code, FFMixed input, FFInstanceID instance)>;

// Initialise (v2) and deinitialise: once per copy of the plugin, before and after its instances.
bool InitialisePlugin(const EntryPoint& entry, std::string* error);
void DeinitialisePlugin(const EntryPoint& entry);

// One effect instance at a fixed output size, driven the way a host drives it every frame: set
// the time, bind the output framebuffer with its viewport, process OpenGL.
class PluginInstance {
public:
    explicit PluginInstance(EntryPoint entry) : entry_(std::move(entry)) {}
    ~PluginInstance() = default;  // no host call here: Stop() with the context current
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Instantiates with a viewport of width x height (the GL context current).
    bool Start(unsigned width, unsigned height, std::string* error);
    void Stop();

    // Sets the host time to `seconds` and binds `output`; nothing of the plugin runs yet. Kept
    // apart from Process() so that a timed frame covers the process call alone.
    void Prepare(double seconds, const fxhost::OutputFramebuffer& output) const;
    bool Process(const FFGLTextureStruct& input, const fxhost::OutputFramebuffer& output) const;
    // A parameter by host index, as the host sets it; false when the plugin refuses.
    bool SetParameter(FFUInt32 index, float value) const;
    // The instance id, for the in-process copy's inspection.
    FFInstanceID Id() const { return instance_; }

private:
    EntryPoint entry_;
    FFInstanceID instance_ = nullptr;
};

}  // namespace bench
