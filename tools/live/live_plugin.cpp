#include "live/live_plugin.h"

#include "fxhost/gl_state.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace live {
namespace {

bool IsText(FFUInt32 type) { return type == ffgl::kParamText || type == ffgl::kParamFile; }

ParamValue DefaultOf(const render::ParamDescriptor& p) {
    ParamValue v;
    v.number = std::isfinite(p.defaultValue) ? p.defaultValue : 0.0f;
    v.text = p.defaultText;
    return v;
}

render::ResolvedSetting SettingFor(const render::ParamDescriptor& p, const ParamValue& v) {
    render::ResolvedSetting s;
    s.index = p.index;
    s.isText = IsText(p.type);
    s.value = v.number;
    s.text = v.text;
    s.description = p.name;
    return s;
}

bool SameValue(const render::ParamDescriptor& p, const ParamValue& a, const ParamValue& b) {
    return IsText(p.type) ? a.text == b.text : a.number == b.number;
}

// A private copy of the library to load, so that the file itself can be rewritten while the
// window runs: a library written over in place under a running process pulls the code from
// under it, and dlopen of a path it has open answers with the old library. Empty when the copy
// cannot be made (the original is then loaded, and its own error reported).
std::string ShadowCopy(const std::string& path) {
    static int counter = 0;
    std::error_code ec;
    const std::filesystem::path source(path);
    if (!std::filesystem::is_regular_file(source, ec)) {
        return std::string();
    }
    const std::filesystem::path shadow =
        std::filesystem::temp_directory_path(ec) /
        ("tidewash-live-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
         source.filename().string());
    if (ec || !std::filesystem::copy_file(source, shadow,
                                          std::filesystem::copy_options::overwrite_existing, ec)) {
        return std::string();
    }
    return shadow.string();
}

// `message` naming `path` wherever it named `copy`.
void NameTheUsersFile(const std::string& copy, const std::string& path, std::string* message) {
    if (copy.empty()) {
        return;
    }
    for (std::size_t at = message->find(copy); at != std::string::npos;
         at = message->find(copy, at + path.size())) {
        message->replace(at, copy.size(), path);
    }
}

// Loads `path` into `host` through a shadow copy (`*copy`, empty when there is none); messages
// name the user's file, never the copy.
bool LoadThroughCopy(const std::string& path, render::PluginHost* host, std::string* copy,
                     std::string* error) {
    *copy = ShadowCopy(path);
    if (copy->empty()) {
        return host->Load(path, error);
    }
    const bool loaded = host->Load(*copy, error);
    // Mapped now: the name is no longer needed, and nothing is left in the temporary folder.
    std::error_code ignored;
    std::filesystem::remove(*copy, ignored);
    NameTheUsersFile(*copy, path, error);
    return loaded;
}

std::unique_ptr<render::PluginHost> NewHost() {
    auto host = std::make_unique<render::PluginHost>();
    host->SetHostName("tidewash-live");
    return host;
}

}  // namespace

LivePlugin::LivePlugin() : host_(NewHost()) {}

LivePlugin::~LivePlugin() = default;

bool LivePlugin::Load(const std::string& path, std::string* error) {
    path_ = path;
    loaded_ = LoadThroughCopy(path, host_.get(), &copy_, error);
    values_.clear();
    pending_.clear();
    if (loaded_) {
        for (const render::ParamDescriptor& p : host_->Parameters()) {
            values_.push_back(DefaultOf(p));
        }
    }
    return loaded_;
}

bool LivePlugin::Instantiate(int width, int height, std::string* error) {
    if (!host_->Instantiate(width, height, error)) {
        NameTheUsersFile(copy_, path_, error);
        return false;
    }
    pending_.clear();
    const auto& table = host_->Parameters();
    for (std::size_t i = 0; i < table.size() && i < values_.size(); ++i) {
        if (!SameValue(table[i], values_[i], DefaultOf(table[i]))) {
            pending_[table[i].index] = SettingFor(table[i], values_[i]);
        }
    }
    return true;
}

void LivePlugin::Unload() {
    host_->Unload();
    loaded_ = false;
}

bool LivePlugin::Reload(int width, int height, std::string* error) {
    std::unique_ptr<render::PluginHost> fresh = NewHost();
    std::string copy;
    if (!LoadThroughCopy(path_, fresh.get(), &copy, error)) {
        return false;
    }
    if (!fresh->Instantiate(width, height, error)) {
        NameTheUsersFile(copy, path_, error);
        fresh->Unload();
        return false;
    }
    // Both ready: the running one goes, its values by name go over.
    if (loaded_) {
        kept_.clear();
        const auto& old = host_->Parameters();
        for (std::size_t i = 0; i < old.size() && i < values_.size(); ++i) {
            kept_[old[i].name] = values_[i];
        }
    }
    host_->Unload();
    host_ = std::move(fresh);
    copy_ = copy;
    loaded_ = true;
    values_.clear();
    pending_.clear();
    const auto& table = host_->Parameters();
    for (std::size_t i = 0; i < table.size(); ++i) {
        ParamValue v = DefaultOf(table[i]);
        const auto found = kept_.find(table[i].name);
        if (found != kept_.end()) {
            v = found->second;
            // Only a range parameter's range bounds its value; an option's value is a label's.
            if (table[i].type == ffgl::kParamStandard && table[i].minimum <= table[i].maximum) {
                v.number = std::clamp(v.number, table[i].minimum, table[i].maximum);
            }
        }
        values_.push_back(v);
        if (!SameValue(table[i], v, DefaultOf(table[i]))) {
            pending_[table[i].index] = SettingFor(table[i], v);
        }
    }
    for (unsigned i = 0; i < values_.size(); ++i) {
        Notify(i);
    }
    return true;
}

void LivePlugin::Notify(unsigned index) {
    if (listener_ && index < values_.size()) {
        listener_(index, values_[index]);
    }
}

void LivePlugin::Set(const render::ResolvedSetting& setting) {
    if (setting.index >= values_.size()) {
        return;
    }
    values_[setting.index].number = setting.value;
    values_[setting.index].text = setting.text;
    pending_[setting.index] = setting;
    Notify(setting.index);
}

void LivePlugin::SetNumber(unsigned index, float value) {
    if (index >= values_.size()) {
        return;
    }
    ParamValue v = values_[index];
    v.number = value;
    Set(SettingFor(Table()[index], v));
}

void LivePlugin::Reset(unsigned index) {
    if (index >= values_.size()) {
        return;
    }
    Set(SettingFor(Table()[index], DefaultOf(Table()[index])));
}

void LivePlugin::ResetAll() {
    for (unsigned i = 0; i < values_.size(); ++i) {
        Reset(i);
    }
}

bool LivePlugin::Render(const render::FrameCall& call, const FFGLTextureStruct& input,
                        const fxhost::OutputFramebuffer& output, std::string* error) {
    if (!host_->HasInstance()) {
        *error = "no instance";
        return false;
    }
    // The host's order: time, beat, the changed values, then process OpenGL. Changes go one
    // by one so that a refused value holds back neither the others nor the frame.
    const fxhost::PluginLibrary& library = host_->Library();
    library.SetTime(host_->Instance(), call.seconds);
    library.SetBeatInfo(host_->Instance(), static_cast<float>(call.bpm),
                        static_cast<float>(call.barPhase));
    std::string refused;
    for (const auto& entry : pending_) {
        std::string why;
        if (!host_->Apply(entry.second, &why)) {
            refused += (refused.empty() ? "" : "; ") + why;
        }
    }
    pending_.clear();
    // An event is a press: sent once, then let go on the next frame.
    const auto& table = host_->Parameters();
    for (std::size_t i = 0; i < table.size() && i < values_.size(); ++i) {
        if (table[i].type == ffgl::kParamEvent && values_[i].number != 0.0f) {
            SetNumber(static_cast<unsigned>(i), 0.0f);
        }
    }
    output.BindAsHostTarget();
    const FFUInt32 result = library.ProcessOpenGL(host_->Instance(), {input}, output.Fbo());
    // Whatever a plugin left behind must not leak into the window's drawing.
    fxhost::SetContractDefaults();
    if (result != ffgl::kSuccess) {
        *error = "the plugin failed to process the frame";
        return false;
    }
    *error = refused;
    return true;
}

std::string LivePlugin::Display(unsigned index) const {
    if (!host_->HasInstance()) {
        return std::string();
    }
    return host_->Library().ParameterDisplay(host_->Instance(), index).value_or(std::string());
}

std::vector<ParamValue> LivePlugin::ReadBack() const {
    std::vector<ParamValue> values = values_;
    if (!host_->HasInstance()) {
        return values;
    }
    const auto& table = host_->Parameters();
    for (std::size_t i = 0; i < table.size() && i < values.size(); ++i) {
        // A change not sent yet is the newest value; the plugin still holds the one before.
        if (!IsText(table[i].type) && pending_.count(table[i].index) == 0) {
            const float v = host_->Library().GetParameter(host_->Instance(), table[i].index);
            if (std::isfinite(v)) {
                values[i].number = v;
            }
        }
    }
    return values;
}

}  // namespace live
