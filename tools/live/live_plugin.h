// The plugin as the live host holds it: the render tool's PluginHost (load, instantiate, the
// host's frame) plus the values the host keeps for it. Every change of a value (the panel, a
// script, a preset, a reset) is queued and goes to the plugin through the set-parameter call
// at the start of the next frame; a new instance or a reloaded library gets the kept values
// again, matched by parameter name. A reload builds the new library and its instance beside the
// running ones and swaps only when both are ready, so a broken file never blanks the output.
#pragma once

#include "live/preset.h"
#include "render/plugin_host.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace live {

class LivePlugin {
public:
    // Learns of every change of a kept value, whatever made it (the panel, a preset, a script,
    // an external control, a reset, a reload that changed the table): the index and the value.
    using ChangeListener = std::function<void(unsigned index, const ParamValue& value)>;

    LivePlugin();
    ~LivePlugin();

    // Loads the library and takes its defaults as the values.
    bool Load(const std::string& path, std::string* error);
    // A new instance at width x height (the context current), ending the old one; the values
    // that differ from the defaults are queued for its first frame.
    bool Instantiate(int width, int height, std::string* error);
    // Ends the instance (the context current) and unloads the library.
    void Unload();
    // Loads the same file again beside the running library, instantiates it (the context
    // current) and only then ends the old one, keeping the values of the parameters whose names
    // the new library still has. On failure the running library and instance stay as they were.
    bool Reload(int width, int height, std::string* error);

    bool IsLoaded() const { return !path_.empty() && loaded_; }
    bool HasInstance() const { return host_->HasInstance(); }
    const std::string& Path() const { return path_; }
    const std::string& Name() const { return host_->Name(); }
    const std::vector<render::ParamDescriptor>& Table() const { return host_->Parameters(); }
    const std::vector<ParamValue>& Values() const { return values_; }

    // Queues a change; the value is kept at once (the panel shows it).
    void Set(const render::ResolvedSetting& setting);
    void SetNumber(unsigned index, float value);
    void Reset(unsigned index);
    void ResetAll();
    void SetChangeListener(ChangeListener listener) { listener_ = std::move(listener); }

    // The host's frame with the queued changes. Failing changes are reported, not fatal.
    bool Render(const render::FrameCall& call, const FFGLTextureStruct& input,
                const fxhost::OutputFramebuffer& output, std::string* error);

    // The plugin's own text for a value (parameter display), empty without an instance.
    std::string Display(unsigned index) const;
    // The values as the plugin reports them (get parameter), except changes still queued for
    // the next frame, which are newer; text keeps the host's copy.
    std::vector<ParamValue> ReadBack() const;

private:
    void Notify(unsigned index);

    std::unique_ptr<render::PluginHost> host_;
    ChangeListener listener_;
    std::string path_;
    std::string copy_;  // the private copy the library was loaded from, for messages
    bool loaded_ = false;
    std::vector<ParamValue> values_;
    // The values by name across a reload, kept while a rebuilt library fails to load.
    std::map<std::string, ParamValue> kept_;
    std::map<unsigned, render::ResolvedSetting> pending_;  // by index: the latest wins
};

}  // namespace live
