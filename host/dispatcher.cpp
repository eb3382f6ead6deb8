// Sections: result helpers; prototype and live instances; global codes; instance codes;
// instantiate and deinstantiate; the dispatcher.
#include "host/dispatcher.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "host/ffgl_mixed.h"
#include "host/gl_loader.h"
#include "host/plugin.h"
#include "host/registration.h"

namespace orv {
namespace {

// ---------------------------------------------------------------------------------- results

FFMixed Value(FFUInt32 value) {
    return ffgl::MixedValue(value);
}

FFMixed Pointer(const void* pointer) {
    return ffgl::MixedPointer(pointer);
}

// The float's bit pattern travels in the integer member, so 1.0f is sent as 0x3F800000 and not as
// 1.
FFMixed FloatBits(float value) {
    return ffgl::MixedValue(ffgl::FloatToBits(value));
}

// These are the results in the form the host receives. The plain codes ffgl::kFailure and
// ffgl::kSuccess are what the plugin's setters return, so the two kinds are not interchangeable in
// comparisons.
const FFMixed kFailure = Value(ffgl::kFailure);
const FFMixed kSuccess = Value(ffgl::kSuccess);

// Copies at most maxToWrite characters and no terminator, as the string-buffer calls require.
FFMixed WriteString(const StringBufferStruct& buffer, const std::string& text) {
    if (!buffer.address || buffer.maxToWrite == 0) {
        return kFailure;
    }
    // Text that does not fit is cut and still counts as success: 20 characters into room for 16
    // copy the first 16.
    const std::size_t count = std::min<std::size_t>(text.size(), buffer.maxToWrite);
    std::memcpy(buffer.address, text.data(), count);
    return kSuccess;
}

// ------------------------------------------------------------- prototype and live instances

struct Registry {
    // Covers the two members below, not the plugins they point to. Lookups return a bare pointer
    // after unlocking, so an instance must not be deinstantiated while another call on it is
    // running.
    std::mutex mutex;
    std::unique_ptr<CFFGLPlugin> prototype;
    // Not owning. An entry is added only after GL setup has succeeded and is removed before the
    // object is deleted.
    std::vector<CFFGLPlugin*> instances;
};

Registry& TheRegistry() {
    // Allocated on first use and never deleted, so process exit does not destroy a prototype still
    // held here; kDeinitialise does that.
    static Registry* registry = new Registry();
    return *registry;
}

// Returns the plugin that answers parameter questions when no instance is involved. It is made on
// the first call, and again on the first call after kDeinitialise; if the factory yields null, the
// next call tries again. The factory runs with the registry locked, which stops two callers from
// each making one, but it must therefore never call anything that takes this lock.
CFFGLPlugin* Prototype() {
    const PluginRegistration* registration = GetPluginRegistration();
    if (!registration || !registration->factory) {
        return nullptr;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (!registry.prototype) {
        registry.prototype.reset(registration->factory());
    }
    return registry.prototype.get();
}

// A host may hand back a pointer we never gave out, or one already destroyed: only live
// instances are used.
CFFGLPlugin* LiveInstance(FFInstanceID id) {
    if (!id) {
        return nullptr;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Only addresses are compared and nothing is read through id, which is why a pointer to a
    // destroyed plugin can be looked up at all.
    auto it = std::find(registry.instances.begin(), registry.instances.end(),
                        static_cast<CFFGLPlugin*>(id));
    return it == registry.instances.end() ? nullptr : *it;
}

// ---------------------------------------------------------------------------- global codes

FFUInt32 PluginCaps(FFUInt32 capability) {
    // Equal minimum and maximum make this an effect with exactly one input. An unknown capability
    // gives 0, and kEnablePluginCap relies on that to refuse it.
    switch (capability) {
        case ffgl::kCapSetTime:
            return ffgl::kTrue;
        case ffgl::kCapMinInputFrames:
        case ffgl::kCapMaxInputFrames:
            return 1;
        default:
            return 0;
    }
}

// Reads everything from the prototype, so no instance need exist. Text is handed out as a bare
// pointer that the host reads after the call, so the string must be stored in the parameter
// itself, and it is gone once kDeinitialise destroys the prototype.
FFMixed GlobalParameterCall(FFUInt32 code, FFMixed input) {
    CFFGLPlugin* prototype = Prototype();
    if (!prototype) {
        // The host reads the answer to the name code as a text pointer, so a missing name has to
        // be null; a failure code would be taken for an address.
        return code == ffgl::kGetParameterName ? Pointer(nullptr) : kFailure;
    }
    switch (code) {
        case ffgl::kGetNumParameters:
            return Value(prototype->GetNumParams());
        case ffgl::kGetParameterName: {
            const ffglqs::Param* param = prototype->GetParam(input.UIntValue);
            return Pointer(param ? param->GetName().c_str() : nullptr);
        }
        case ffgl::kGetParameterDefault: {
            const ffglqs::Param* param = prototype->GetParam(input.UIntValue);
            if (!param) {
                return kFailure;
            }
            // The prototype's current value serves as the default, so nothing may change a
            // prototype's parameters after it is made. The host must read the member that fits the
            // type: a pointer for text, float bits otherwise.
            return param->IsText() ? Pointer(param->GetText().c_str())
                                   : FloatBits(param->GetValue());
        }
        case ffgl::kGetParameterType: {
            const ffglqs::Param* param = prototype->GetParam(input.UIntValue);
            return param ? Value(param->GetType()) : kFailure;
        }
        case ffgl::kGetNumParameterElements: {
            const ffglqs::Param* param = prototype->GetParam(input.UIntValue);
            return param ? Value(static_cast<FFUInt32>(param->GetNumElements())) : kFailure;
        }
        case ffgl::kGetParameterUsage: {
            const ffglqs::Param* param = prototype->GetParam(input.UIntValue);
            return param ? Value(ffgl::kUsageStandard) : kFailure;
        }
        case ffgl::kGetParameterElementName: {
            auto* query = static_cast<GetParameterElementNameStruct*>(input.PointerValue);
            // A null query becomes a null param and then a null name, so query is read only when
            // it exists.
            const ffglqs::Param* param = query ? prototype->GetParam(query->ParameterNumber)
                                               : nullptr;
            const std::string* name = param ? param->GetElementName(query->ElementNumber)
                                            : nullptr;
            return Pointer(name ? name->c_str() : nullptr);
        }
        case ffgl::kGetParameterElementValue: {
            auto* query = static_cast<GetParameterElementValueStruct*>(input.PointerValue);
            const ffglqs::Param* param = query ? prototype->GetParam(query->ParameterNumber)
                                               : nullptr;
            // Element numbers start at 0: with three elements, 2 is the last and 3 fails. A
            // parameter without elements fails for every number.
            if (!param || query->ElementNumber >= param->GetNumElements()) {
                return kFailure;
            }
            return FloatBits(param->GetElementValue(query->ElementNumber));
        }
        case ffgl::kGetRange: {
            auto* query = static_cast<GetRangeStruct*>(input.PointerValue);
            const ffglqs::Param* param = query ? prototype->GetParam(query->parameterNumber)
                                               : nullptr;
            if (!param) {
                return kFailure;
            }
            // The range goes back through the host's own struct; the returned value only says
            // whether it was filled in.
            query->range.min = param->GetMin();
            query->range.max = param->GetMax();
            return kSuccess;
        }
        case ffgl::kGetNumFileParameterExtensions:
        case ffgl::kGetNumElementSeparators: {
            // A valid index gets a count of 0, a bad one a failure, so the host can tell "none"
            // from "no such parameter".
            return prototype->GetParam(input.UIntValue) ? Value(0) : kFailure;
        }
        case ffgl::kGetParameterGroup: {
            auto* query = static_cast<GetStringStruct*>(input.PointerValue);
            if (!query || !prototype->GetParam(query->parameterNumber)) {
                return kFailure;
            }
            return WriteString(query->stringBuffer,
                               prototype->GetParam(query->parameterNumber)->GetGroup());
        }
        default:
            return kFailure;
    }
}

// Without a buffer the host learns the size; with one, it gets the picture, which it must have
// made room for at that size. A plugin without a picture answers failure and size 0 x 0.
FFMixed Thumbnail(GetThumbnailStruct* query) {
    const PluginRegistration* registration = GetPluginRegistration();
    const PluginThumbnail* picture = registration ? registration->thumbnail : nullptr;
    const bool has = picture && picture->rgba && picture->width > 0 && picture->height > 0;
    if (!query) {
        return kFailure;
    }
    if (!has) {
        query->width = 0;
        query->height = 0;
        return kFailure;
    }
    if (query->rgbaPixelBuffer) {
        if (query->width != picture->width || query->height != picture->height) {
            return kFailure;  // a buffer made for another size could be too small
        }
        // Four bytes per pixel. The cast comes first so that the whole product is computed as
        // std::size_t; a 160 x 120 picture copies 76800 bytes.
        std::memcpy(query->rgbaPixelBuffer, picture->rgba,
                    static_cast<std::size_t>(picture->width) * picture->height * 4);
        return kSuccess;
    }
    query->width = picture->width;
    query->height = picture->height;
    return kSuccess;
}

// -------------------------------------------------------------------------- instance codes

FFMixed InstanceCall(CFFGLPlugin& plugin, FFUInt32 code, FFMixed input) {
    // The caller has already found the plugin among the live instances, so only the input needs
    // checking here: each case that takes a struct or a time by pointer refuses null before
    // reading it.
    switch (code) {
        case ffgl::kGetParameterDisplay: {
            // A null text would read as success to a host: a bad index or a text parameter
            // fails instead.
            const char* text = plugin.GetParamDisplay(input.UIntValue);
            return text ? Pointer(text) : kFailure;
        }
        case ffgl::kSetParameter: {
            auto* set = static_cast<SetParameterStruct*>(input.PointerValue);
            if (!set) {
                return kFailure;
            }
            const ffglqs::Param* param = plugin.GetParam(set->ParameterNumber);
            if (!param) {
                return kFailure;
            }
            if (param->IsText()) {
                // The setter's own result code is passed on, so the host learns when the plugin
                // refuses a value.
                return Value(plugin.SetParamText(
                    set->ParameterNumber,
                    static_cast<const char*>(set->NewParameterValue.PointerValue)));
            }
            const float value = ffgl::BitsToFloat(set->NewParameterValue.UIntValue);
            return Value(plugin.SetParamValue(set->ParameterNumber, value));
        }
        case ffgl::kGetParameter: {
            const ffglqs::Param* param = plugin.GetParam(input.UIntValue);
            if (!param) {
                return kFailure;
            }
            if (param->IsText()) {
                return Pointer(plugin.GetParamText(input.UIntValue));
            }
            float value = 0.0f;
            // The value comes back through the pointer and the result tells whether it may be
            // used; without that test a failed read would look like a genuine 0.
            return plugin.GetParamValue(input.UIntValue, &value) ? FloatBits(value) : kFailure;
        }
        case ffgl::kGetInputStatus:
            // Input 0 is the only one, matching the limits in PluginCaps. It is reported as in use
            // without looking at the connection; any other index fails.
            return input.UIntValue == 0 ? Value(1) : kFailure;
        case ffgl::kProcessOpenGL: {
            auto* frame = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
            if (!frame) {
                return kFailure;
            }
            // A host may draw without sending kConnect first, so a frame connects the plugin
            // itself. The same happens when a frame arrives after kDisconnect.
            if (!plugin.IsConnected()) {
                plugin.SetConnected(true);
            }
            return Value(plugin.ProcessFrame(*frame));
        }
        case ffgl::kSetTime: {
            // The time is a double behind a pointer, unlike parameter values, which arrive as
            // float bits in the integer member.
            auto* seconds = static_cast<double*>(input.PointerValue);
            if (!seconds) {
                return kFailure;
            }
            plugin.SetHostTime(*seconds);
            return kSuccess;
        }
        case ffgl::kConnect:
            plugin.SetConnected(true);
            return kSuccess;
        case ffgl::kDisconnect:
            plugin.SetConnected(false);
            return kSuccess;
        case ffgl::kResize: {
            auto* viewport = static_cast<FFGLViewportStruct*>(input.PointerValue);
            if (!viewport) {
                return kFailure;
            }
            plugin.Resize(*viewport);
            return kSuccess;
        }
        case ffgl::kSetBeatInfo: {
            auto* beat = static_cast<SetBeatinfoStruct*>(input.PointerValue);
            if (!beat) {
                return kFailure;
            }
            plugin.SetBeatInfo(beat->bpm, beat->barPhase);
            return kSuccess;
        }
        case ffgl::kSetHostInfo:
            // Nothing of the host's information is kept; only a null pointer is refused.
            return input.PointerValue ? kSuccess : kFailure;
        case ffgl::kSetSampleRate:
            // Accepted without effect, so a host that sends it sees no error.
            return kSuccess;
        case ffgl::kSetParameterElementValue:
            // No parameter of this plugin has per-element values.
            return kFailure;
        case ffgl::kGetParameterEvents: {
            auto* events = static_cast<GetParamEventsStruct*>(input.PointerValue);
            if (!events) {
                return kFailure;
            }
            // Without a buffer the host asks how many are pending; with one, numEvents is the
            // room it holds and comes back as the number written. Display names are set before
            // the host first asks, so the only events are visibility changes.
            if (!events->events) {
                events->numEvents = plugin.PendingParamEvents();
                return kSuccess;
            }
            events->numEvents = plugin.TakeParamEvents(events->events, events->numEvents);
            return kSuccess;
        }
        case ffgl::kEnablePluginCap:
            // Nothing is switched on here: the answer only says whether PluginCaps knows the
            // capability.
            return PluginCaps(input.UIntValue) != 0 ? kSuccess : kFailure;
        case ffgl::kGetParameterDisplayName: {
            auto* query = static_cast<GetStringStruct*>(input.PointerValue);
            const ffglqs::Param* param = query ? plugin.GetParam(query->parameterNumber)
                                               : nullptr;
            if (!param) {
                return kFailure;
            }
            // The display name is read from the instance, whereas kGetParameterName is answered by
            // the prototype.
            return WriteString(query->stringBuffer, param->GetDisplayName());
        }
        default:
            return kFailure;
    }
}

// --------------------------------------------------------- instantiate and deinstantiate

void Destroy(CFFGLPlugin* plugin) {
    // Frees memory only. Once GL setup has begun, GlRelease must come first, because a GL-owning
    // type such as VertexIdDraw does not delete its names in its destructor.
    delete plugin;
}

// Makes an instance in a fixed order: factory, parameter values, GL functions, GL setup, entry in
// the list. The entry comes last, so LiveInstance never finds a plugin that is only partly set up,
// and a failure before it has no list entry to undo. The returned pointer is the id the host sends
// with later instance codes, and kDeinstantiateGL is what frees it.
FFMixed InstantiateGL(FFMixed input) {
    const PluginRegistration* registration = GetPluginRegistration();
    auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
    if (!registration || !registration->factory || !viewport) {
        return kFailure;
    }
    // Fetched before the new plugin is made, so failing here leaves nothing to free.
    CFFGLPlugin* prototype = Prototype();
    if (!prototype) {
        return kFailure;
    }
    // Outside the try block: if the factory throws, there is no plugin to release yet, and
    // Dispatch turns the exception into a failure.
    CFFGLPlugin* plugin = registration->factory();
    if (!plugin) {
        return kFailure;
    }
    // Out of memory part way (a program key, the instance list) must not leave the half-made
    // instance with its quad and program references behind: it is released and destroyed
    // like any other failed instantiation.
    try {
        // Values go through the same setters the host's changes use. Both plugins come from the
        // same factory, so index i has to mean the same parameter in both.
        for (FFUInt32 i = 0; i < prototype->GetNumParams(); ++i) {
            const ffglqs::Param* source = prototype->GetParam(i);
            const FFUInt32 pushed = source->IsText()
                                        ? plugin->SetParamText(i, source->GetText().c_str())
                                        : plugin->SetParamValue(i, source->GetValue());
            if (pushed != ffgl::kSuccess) {
                // GL setup has not begun at this point, so destroying the plugin is enough.
                Destroy(plugin);
                return kFailure;
            }
        }
        // Has to precede GlSetup, which needs the GL functions to be loaded.
        if (!EnsureGLLoaded()) {
            Destroy(plugin);
            return kFailure;
        }
        if (!plugin->GlSetup(*viewport)) {
            plugin->GlRelease();  // a second release finds nothing left to free
            Destroy(plugin);
            return kFailure;
        }
        Registry& registry = TheRegistry();
        // If push_back throws, the lock is dropped before the catch block runs, and the list does
        // not hold the plugin that is then destroyed.
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.instances.push_back(plugin);
    } catch (...) {
        plugin->GlRelease();  // frees only what exists; nothing when GL setup never began
        Destroy(plugin);
        return kFailure;
    }
    // The untyped pointer is made from a CFFGLPlugin*, the type LiveInstance casts back to. Making
    // it from a pointer to a derived class could give a different address, and the lookup would
    // miss.
    return Pointer(plugin);
}

// Ends the instance: disconnect, release GL, leave the list, delete. It must leave the list before
// the delete, or a lookup could return freed memory. The reference is dead when this returns, so
// the caller must not touch the plugin again.
FFMixed DeinstantiateGL(CFFGLPlugin& plugin) {
    // Covers a host that skips kDisconnect: the plugin is told while its GL objects still exist.
    if (plugin.IsConnected()) {
        plugin.SetConnected(false);
    }
    plugin.GlRelease();
    Registry& registry = TheRegistry();
    {
        // The inner block ends the lock before the delete, so the plugin's destructor runs without
        // the registry held.
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.instances.erase(
            std::remove(registry.instances.begin(), registry.instances.end(), &plugin),
            registry.instances.end());
    }
    Destroy(&plugin);
    return kSuccess;
}

// Codes refused outright; the host is expected to use kInitialiseV2, kProcessOpenGL,
// kInstantiateGL and kDeinstantiateGL. Without this test they would reach the default case of
// GlobalParameterCall, which also fails but creates the prototype first.
bool IsRetired(FFUInt32 code) {
    return code == ffgl::kInitialise || code == ffgl::kProcessFrame ||
           code == ffgl::kInstantiate || code == ffgl::kDeinstantiate ||
           code == ffgl::kProcessFrameCopy;
}

// Keep this list in step with the switch in InstanceCall: a code handled there but absent here
// never gets to it. kDeinstantiateGL is listed but handled by the dispatcher, and
// kGetParameterVisibility is left out because it can be answered without an instance.
bool IsInstanceCode(FFUInt32 code) {
    switch (code) {
        case ffgl::kGetParameterDisplay:
        case ffgl::kSetParameter:
        case ffgl::kGetParameter:
        case ffgl::kGetInputStatus:
        case ffgl::kProcessOpenGL:
        case ffgl::kDeinstantiateGL:
        case ffgl::kSetTime:
        case ffgl::kConnect:
        case ffgl::kDisconnect:
        case ffgl::kResize:
        case ffgl::kSetParameterElementValue:
        case ffgl::kSetBeatInfo:
        case ffgl::kSetHostInfo:
        case ffgl::kSetSampleRate:
        case ffgl::kGetParameterEvents:
        case ffgl::kEnablePluginCap:
        case ffgl::kGetParameterDisplayName:
            return true;
        default:
            return false;
    }
}

// Sorts a code in three steps: retired ones fail, instance codes need a live plugin, and the rest
// are global. A code nobody knows ends in GlobalParameterCall and fails there. Exceptions pass
// through to Dispatch.
FFMixed DispatchUnguarded(FFUInt32 code, FFMixed input, FFInstanceID instanceID) {
    if (IsRetired(code)) {
        return kFailure;
    }
    if (IsInstanceCode(code)) {
        CFFGLPlugin* plugin = LiveInstance(instanceID);
        if (!plugin) {
            return kFailure;
        }
        return code == ffgl::kDeinstantiateGL ? DeinstantiateGL(*plugin)
                                              : InstanceCall(*plugin, code, input);
    }
    switch (code) {
        case ffgl::kGetInfo: {
            const PluginRegistration* registration = GetPluginRegistration();
            // The host gets the address of the registration's own struct, not a copy, so the
            // registration must outlive the host's use of it.
            return registration ? Pointer(&registration->info) : kFailure;
        }
        case ffgl::kGetExtendedInfo: {
            const PluginRegistration* registration = GetPluginRegistration();
            return registration ? Pointer(&registration->extendedInfo) : kFailure;
        }
        case ffgl::kInitialiseV2:
            // Creates the prototype right away, so a factory that yields nothing shows up at
            // initialisation instead of at the first parameter question.
            return Prototype() ? kSuccess : kFailure;
        case ffgl::kDeinitialise: {
            Registry& registry = TheRegistry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            // Live instances are untouched, since they were given their own parameter values. Text
            // pointers handed out from the prototype end here, and a later question makes a new
            // prototype.
            registry.prototype.reset();
            return kSuccess;
        }
        case ffgl::kGetPluginCaps:
            return Value(PluginCaps(input.UIntValue));
        case ffgl::kGetPluginShortName:
        case ffgl::kGetFileParameterExtension:
            return Pointer(nullptr);
        case ffgl::kGetThumbnail:
            return Thumbnail(static_cast<GetThumbnailStruct*>(input.PointerValue));
        case ffgl::kGetParameterVisibility: {
            // Answered for the instance when one is given, else from the prototype, whose
            // parameters hold their defaults.
            CFFGLPlugin* owner = instanceID ? LiveInstance(instanceID) : Prototype();
            // An id that is not live gives no owner and therefore a failure; it does not fall back
            // to the prototype's answer.
            const ffglqs::Param* param = owner ? owner->GetParam(input.UIntValue) : nullptr;
            if (!param) {
                return kFailure;
            }
            return Value(param->IsVisible() ? 1 : 0);
        }
        case ffgl::kGetSeparatorElementIndex:
            return kFailure;  // no option list of this plugin has separators
        case ffgl::kInstantiateGL:
            return InstantiateGL(input);
        default:
            return GlobalParameterCall(code, input);
    }
}

}  // namespace

// Takes no lock itself. The helpers hold the registry through lock guards, so an exception unlocks
// it on the way out and the next call can proceed.
FFMixed Dispatch(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID) {
    try {
        return DispatchUnguarded(functionCode, inputValue, instanceID);
    } catch (...) {
        // Out of memory or any other throw: the host gets a failure, never an exception.
        return kFailure;
    }
}

}  // namespace orv
