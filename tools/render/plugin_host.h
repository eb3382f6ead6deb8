// The tool's side of the plugin boundary: every call into the effect goes through plugMain,
// in the order a host makes them. Load reads what a host shows (parameters, labels, ranges);
// Instantiate makes one instance in the current GL context and completes the table with the
// display names, which only an instance answers; RenderFrame is one host frame.
#pragma once

#include "fxhost/framebuffer.h"
#include "fxhost/plugin_library.h"
#include "render/parameter_table.h"

#include <string>
#include <vector>

namespace render {

// One host frame: the clock and tempo the host reports, and the parameters that changed since
// the previous frame.
struct FrameCall {
    double seconds = 0.0;
    double bpm = 0.0;
    double barPhase = 0.0;
    const std::vector<ResolvedSetting>* changes = nullptr;
};

class PluginHost {
public:
    PluginHost() = default;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;
    // Unloading needs no GL, but an instance must have been ended with the context current.
    ~PluginHost() { Unload(); }

    // Opens the library, checks it is an effect, initialises it and reads every parameter.
    bool Load(const std::string& path, std::string* error);
    // Deinitialises and closes the library (ends the instance first if there is one; that
    // needs its context current).
    void Unload();

    // The plugin's name from its info record.
    const std::string& Name() const { return name_; }
    const std::vector<ParamDescriptor>& Parameters() const { return params_; }

    // Instantiates at width x height in the current context, tells it who the host is and
    // connects it; then reads the display names.
    bool Instantiate(int width, int height, std::string* error);
    // Disconnects and deinstantiates, with the instance's context current.
    void Deinstantiate();
    bool HasInstance() const { return instance_ != nullptr; }

    // Set time, set beat info, the changed parameters, then process OpenGL with `input` as the
    // one input and `output` bound as the host's framebuffer.
    bool RenderFrame(const FrameCall& call, const FFGLTextureStruct& input,
                     const fxhost::OutputFramebuffer& output, std::string* error);

    // One parameter change outside a frame (RenderFrame sends its own changes).
    bool Apply(const ResolvedSetting& setting, std::string* error);

    // For calls a host's own screens make beyond the frame (the live host's panel reads the
    // display texts and values back through them).
    const fxhost::PluginLibrary& Library() const { return library_; }
    FFInstanceID Instance() const { return instance_; }
    // The host name told to each new instance (set host info).
    void SetHostName(const std::string& name) { hostName_ = name; }

private:
    fxhost::PluginLibrary library_;
    bool initialised_ = false;
    FFInstanceID instance_ = nullptr;
    std::string name_;
    std::vector<ParamDescriptor> params_;
    std::string hostName_ = "tidewash-render";
};

}  // namespace render
