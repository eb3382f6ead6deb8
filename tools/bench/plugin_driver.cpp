/*
 * Turns the bench's C++ calls into host calls on one entry point: each argument is packed into an
 * FFMixed, as a number or as a pointer to a record on the stack, and the answer is read back from
 * another. Start() obtains the instance id that the later calls pass along, and Stop() gives it
 * back. A frame is Prepare() followed by Process() with the same output.
 */
#include "plugin_driver.h"

#include "host/ffgl_mixed.h"

#include <cstdint>
#include <cstring>

namespace bench {
namespace {

FFMixed Pointer(void* pointer) {
    return ffgl::MixedPointer(pointer);
}

FFMixed Value(FFUInt32 value) {
    return ffgl::MixedValue(value);
}

bool Succeeded(FFMixed answer) { return answer.UIntValue == ffgl::kSuccess; }

}  // namespace

bool InitialisePlugin(const EntryPoint& entry, std::string* error) {
    if (!Succeeded(entry(ffgl::kInitialiseV2, Value(0), nullptr))) {
        *error = "the plugin refused to initialise";
        return false;
    }
    return true;
}

void DeinitialisePlugin(const EntryPoint& entry) { entry(ffgl::kDeinitialise, Value(0), nullptr); }

bool PluginInstance::Start(unsigned width, unsigned height, std::string* error) {
    // A second Start() would otherwise overwrite the old id, leaving that instance with nobody to
    // deinstantiate it.
    Stop();
    FFGLViewportStruct viewport{0, 0, width, height};
    void* instance = entry_(ffgl::kInstantiateGL, Pointer(&viewport), nullptr).PointerValue;
    // A failure comes back as null or as the failure code in the low 32 bits.
    if (instance == nullptr ||
        (reinterpret_cast<std::uintptr_t>(instance) & 0xFFFFFFFFu) == 0xFFFFFFFFu) {
        *error = "the plugin refused to instantiate at " + std::to_string(width) + "x" +
                 std::to_string(height);
        return false;
    }
    instance_ = instance;
    return true;
}

void PluginInstance::Stop() {
    if (instance_ != nullptr) {
        entry_(ffgl::kDeinstantiateGL, Value(0), instance_);
        // A repeated Stop() then makes no host call.
        instance_ = nullptr;
    }
}

void PluginInstance::Prepare(double seconds, const fxhost::OutputFramebuffer& output) const {
    double time = seconds;
    entry_(ffgl::kSetTime, Pointer(&time), instance_);
    output.BindAsHostTarget();
}

bool PluginInstance::Process(const FFGLTextureStruct& input,
                             const fxhost::OutputFramebuffer& output) const {
    // The record holds non-const pointers, so it points at a copy.
    FFGLTextureStruct texture = input;
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct frame{};
    frame.numInputTextures = 1;
    frame.inputTextures = textures;
    frame.HostFBO = output.Fbo();
    return Succeeded(entry_(ffgl::kProcessOpenGL, Pointer(&frame), instance_));
}

bool PluginInstance::SetParameter(FFUInt32 index, float value) const {
    SetParameterStruct set{};
    set.ParameterNumber = index;
    // The float's bits travel unchanged in the integer member: 1.0f is sent as 0x3F800000, not as
    // 1.
    std::memcpy(&set.NewParameterValue.UIntValue, &value, sizeof(value));
    return Succeeded(entry_(ffgl::kSetParameter, Pointer(&set), instance_));
}

}  // namespace bench
