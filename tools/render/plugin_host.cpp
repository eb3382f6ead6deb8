/*
 * Takes one effect plugin through its life: open and check the library, read its parameter table,
 * make an instance, feed it frames and undo it all again. Load starts with Unload and returns to
 * it when a later step fails; instance_ and initialised_ tell Unload what there is to undo.
 * params_ is filled without an instance, and Instantiate then refines its display names.
 * RenderFrame needs that instance and sends time, tempo and changed parameters before the plugin
 * draws.
 */
#include "render/plugin_host.h"

#include "fxhost/gl_state.h"

#include <cmath>
#include <cstring>

namespace render {
namespace {

constexpr char kHostVersion[] = "1.0";
// A host with no audio still reports a rate; 48 kHz is the common one.
constexpr FFUInt32 kSampleRate = 48000;

std::string TypeOfPlugin(FFUInt32 type) {
    switch (type) {
        case ffgl::kTypeSource: return "a source";
        case ffgl::kTypeMixer: return "a mixer";
        default: return "of type " + std::to_string(type);
    }
}

}  // namespace

bool PluginHost::Load(const std::string& path, std::string* error) {
    Unload();
    if (!library_.Load(path, error)) {
        return false;
    }
    const PluginInfoStruct* info = library_.Info();
    if (!info) {
        *error = "'" + path + "' gives no plugin info";
        Unload();
        return false;
    }
    // The name sits in a fixed-size array that may have no terminating zero, so the length is
    // bounded by the array.
    name_.assign(info->PluginName, strnlen(info->PluginName, sizeof(info->PluginName)));
    if (info->PluginType != ffgl::kTypeEffect) {
        *error = "'" + path + "' (" + name_ + ") is " + TypeOfPlugin(info->PluginType) +
                 " plugin; this tool runs effects";
        Unload();
        return false;
    }
    if (library_.Initialise() != ffgl::kSuccess) {
        *error = "'" + path + "' (" + name_ + ") failed to initialise";
        Unload();
        return false;
    }
    // Set only after success, because Unload calls Deinitialise on this flag; the failures above
    // close the library without that call.
    initialised_ = true;

    params_.clear();
    const FFUInt32 count = library_.NumParameters();
    // A failure code or a wild count would make the loop below run for ever.
    if (count > 4096) {
        *error = "'" + path + "' reports " + std::to_string(count) + " parameters";
        Unload();
        return false;
    }
    for (FFUInt32 i = 0; i < count; ++i) {
        ParamDescriptor p;
        p.index = i;
        p.name = library_.ParameterName(i).value_or("");
        // Stands in until Instantiate can ask an instance for the display name.
        p.displayName = p.name;
        p.type = library_.ParameterType(i);
        if (p.type == ffgl::kParamText || p.type == ffgl::kParamFile) {
            FFMixed query;
            // FFMixed is a union, and on 64-bit builds its pointer is wider than its integer.
            // Clearing the pointer first leaves no stray upper bytes beside the index.
            query.PointerValue = nullptr;
            query.UIntValue = i;
            const FFMixed value = library_.Call(ffgl::kGetParameterDefault, query, nullptr);
            // The answer may be a pointer or a failure code in the same storage, so null and the
            // code are both ruled out before it is read as text.
            if (value.PointerValue && value.UIntValue != ffgl::kFailure) {
                p.defaultText = static_cast<const char*>(value.PointerValue);
            }
        } else {
            p.defaultValue = library_.ParameterDefault(i);
        }
        // Without a reported range the descriptor keeps the limits it was constructed with.
        if (const auto range = library_.Range(i)) {
            p.minimum = range->min;
            p.maximum = range->max;
        }
        if (p.type == ffgl::kParamOption) {
            const FFUInt32 elements = library_.NumElements(i);
            // An excessive element count does not fail the load as an excessive parameter count
            // does; the list is cut at 4096 entries.
            for (FFUInt32 e = 0; e < elements && e < 4096; ++e) {
                ParamLabel label;
                label.label = library_.ElementName(i, e).value_or(std::to_string(e));
                label.value = library_.ElementValue(i, e);
                // A NaN or infinite element value is replaced by the element's position, so
                // element 2 gets 2.0.
                if (!std::isfinite(label.value)) {
                    label.value = static_cast<float>(e);
                }
                p.labels.push_back(label);
            }
        }
        params_.push_back(p);
    }
    return true;
}

// Undoes the steps in reverse order: ending the instance and deinitialising both call into the
// library, so it must still be open for them.
void PluginHost::Unload() {
    if (instance_) {
        Deinstantiate();
    }
    if (initialised_) {
        library_.Deinitialise();
        initialised_ = false;
    }
    library_.Unload();
    params_.clear();
    name_.clear();
}

bool PluginHost::Instantiate(int width, int height, std::string* error) {
    if (!library_.IsLoaded()) {
        *error = "no plugin loaded";
        return false;
    }
    // A repeated call replaces the previous instance, so this object holds at most one.
    Deinstantiate();
    FFGLViewportStruct viewport{0, 0, static_cast<FFGLuint>(width),
                                static_cast<FFGLuint>(height)};
    // Resets the GL state before the plugin first sees the context, so that earlier drawing does
    // not show through in what it finds there.
    fxhost::SetContractDefaults();
    instance_ = library_.Instantiate(viewport);
    if (!instance_) {
        *error = "'" + library_.Path() + "' (" + name_ + ") failed to instantiate at " +
                 std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    library_.SetHostInfo(instance_, hostName_.c_str(), kHostVersion);
    library_.SetSampleRate(instance_, kSampleRate);
    library_.Connect(instance_);
    for (ParamDescriptor& p : params_) {
        // A missing or empty answer keeps the name already in the table.
        if (const auto shown = library_.DisplayName(instance_, p.index)) {
            if (!shown->empty()) {
                p.displayName = *shown;
            }
        }
    }
    return true;
}

void PluginHost::Deinstantiate() {
    if (!instance_) {
        return;
    }
    library_.Disconnect(instance_);
    library_.Deinstantiate(instance_);
    // Cleared so that a second call, or the one from Unload, returns early.
    instance_ = nullptr;
}

bool PluginHost::Apply(const ResolvedSetting& setting, std::string* error) {
    FFUInt32 result = ffgl::kFailure;
    if (setting.isText) {
        SetParameterStruct request{};
        request.ParameterNumber = setting.index;
        // The text is passed by pointer, so the setting has to outlive the call; the cast is there
        // because the struct's field is not const.
        request.NewParameterValue.PointerValue = const_cast<char*>(setting.text.c_str());
        FFMixed input;
        input.PointerValue = &request;
        result = library_.Call(ffgl::kSetParameter, input, instance_).UIntValue;
    } else {
        result = library_.SetParameter(instance_, setting.index, setting.value);
    }
    // RenderRun recognises a refused parameter by the opening words of this message and picks its
    // exit code from them, so the two must change together.
    if (result != ffgl::kSuccess) {
        *error = "the plugin refused " + setting.description;
        return false;
    }
    return true;
}

bool PluginHost::RenderFrame(const FrameCall& call, const FFGLTextureStruct& input,
                             const fxhost::OutputFramebuffer& output, std::string* error) {
    if (!instance_) {
        *error = "no instance";
        return false;
    }
    library_.SetTime(instance_, call.seconds);
    library_.SetBeatInfo(instance_, static_cast<float>(call.bpm),
                         static_cast<float>(call.barPhase));
    // A null list means no changes. The first refusal ends the frame before anything is drawn, and
    // settings sent ahead of it stay applied.
    if (call.changes) {
        for (const ResolvedSetting& setting : *call.changes) {
            if (!Apply(setting, error)) {
                return false;
            }
        }
    }
    output.BindAsHostTarget();
    const FFUInt32 result = library_.ProcessOpenGL(instance_, {input}, output.Fbo());
    // Whatever a plugin left behind must not leak into our next upload or into its next frame.
    fxhost::SetContractDefaults();
    // Checked after the state reset, so a failed frame also leaves the context at the defaults.
    if (result != ffgl::kSuccess) {
        *error = "the plugin failed to process the frame";
        return false;
    }
    return true;
}

}  // namespace render
