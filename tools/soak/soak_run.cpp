// Sections: host side (contexts, pictures, parameters); the plugin's answers; instances and
// GL object counts; one frame; the run; the summary.
#include "soak/soak_run.h"

#include "soak/checked_plugin.h"
#include "soak/hostile_values.h"
#include "soak/plugin_heap.h"
#include "soak/resident_memory.h"
#include "soak/seeded_random.h"

#include "fxhost/gl_context.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_objects.h"
#include "fxhost/textures.h"
#include "host/ffgl_mixed.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace soak {
namespace {

using ffgl::MixedPointer;
using ffgl::MixedValue;

// Fixed at two by the code: Run swaps turns with 1 - contextIndex and prints the instance counts
// of contexts 0 and 1.
constexpr int kContexts = 2;
constexpr std::size_t kMaxInstances = 4;  // over both contexts; at least one stays alive

// ---- Host side ----------------------------------------------------------------------------

struct ParamInfo {
    std::string name;
    bool option = false;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
};

// The host's record of one plugin instance, against which the plugin's answers are compared.
// `values` runs parallel to params_, and `serial` names the instance in messages, since the plugin
// may hand out the same id again.
struct Instance {
    FFInstanceID id = nullptr;
    long serial = 0;
    std::vector<float> values;  // what each parameter must answer
    Size2 viewport;             // the last viewport sent
    bool hostileViewport = false;  // the last viewport was absurd: frames may fail until the next
};

// One GL context with the input and output the host owns in it, and the instances living there.
// `bigFramesLeft` and `sizeBeforeBig` carry an episode of large frames from one turn of this
// context to the next. `probeLimit` only grows.
struct HostContext {
    std::unique_ptr<fxhost::GlContext> gl;
    fxhost::HostTexture input;
    Size2 inputSize;
    fxhost::OutputFramebuffer output;
    Size2 outputSize;
    Size2 sizeBeforeBig;
    long bigFramesLeft = 0;
    HostClock clock;
    std::vector<Instance> instances;
    FFGLuint probeLimit = fxhost::kProbedNames;
};

// A premultiplied picture with a soft keyed disc (the "person") over a dim background whose
// alpha varies, so the mask, motion and inertia passes all have something to work on.
fxhost::ImageRGBA8 InputPicture(const Size2& size, SeededRandom& random) {
    fxhost::ImageRGBA8 picture(static_cast<int>(size.width), static_cast<int>(size.height));
    const double cx = random.Between(0.2, 0.8) * size.width;
    const double cy = random.Between(0.2, 0.8) * size.height;
    // The added half pixel keeps the radius above zero, so the division below is sound for tiny
    // pictures too.
    const double radius = random.Between(0.15, 0.45) * std::max(size.width, size.height) + 0.5;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            // Opaque inside the disc. At its edge alpha drops to 0.2 and fades to 0 at twice the
            // radius: d = 1.5 gives 0.4 - 0.3 = 0.1.
            const double alpha = d < 1.0 ? 1.0 : std::max(0.0, 0.4 - 0.2 * d);
            std::uint8_t* p = picture.At(x, y);
            // The colours are stripes multiplied by alpha, as premultiplied pixels must be, so no
            // channel exceeds alpha.
            p[0] = static_cast<std::uint8_t>(alpha * 255.0 * (x % 7) / 6.0);
            p[1] = static_cast<std::uint8_t>(alpha * 255.0 * (y % 5) / 4.0);
            p[2] = static_cast<std::uint8_t>(alpha * 180.0);
            p[3] = static_cast<std::uint8_t>(alpha * 255.0);
        }
    }
    return picture;
}

// 1000 gives 1024 and 1024 stays as it is. The doubling stops at 16384, and the final max returns
// larger values unchanged: 20000 gives 20000. The result is therefore never smaller than the
// picture.
unsigned NextPowerOfTwo(unsigned value) {
    unsigned result = 1;
    while (result < value && result < (1u << 14)) {
        result <<= 1;
    }
    return std::max(result, value);
}

// A plugin answers through a union, so a 32-bit failure code may fill only the low half of the
// pointer. Both 0x00000000FFFFFFFF and a pointer of all ones therefore count as failure, as does
// null.
bool IsFailurePointer(const void* pointer) {
    const auto bits = reinterpret_cast<std::uintptr_t>(pointer);
    return bits == 0 || (bits & 0xFFFFFFFFu) == 0xFFFFFFFFu;
}

// Nine significant digits identify a float exactly, so a printed value can be used to reproduce a
// call: 0.1f prints as 0.100000001.
std::string FloatText(float value) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// Plays the host for one run: Setup, Run, then Teardown, which is also called when Setup fails.
// Calls to the plugin's instances go through plugin_, which keeps the violation that ends the run.
// Random choices come from the one generator random_, so adding, removing or reordering a draw
// changes the whole schedule that a seed stands for.
class SoakHost {
public:
    SoakHost(const SoakOptions& options, const fxhost::PluginLibrary& library)
        : options_(options), random_(options.seed), library_(library), plugin_(library) {}

    bool Setup(std::string* error);
    void Run();
    void Teardown();

    SoakFigures figures;
    const CheckedPlugin& Checked() const { return plugin_; }

private:
    // Host side.
    bool MakeCurrent(HostContext& context);
    bool ResizeOutput(HostContext& context, const Size2& size);
    bool ResizeInput(HostContext& context, const Size2& size);
    // The plugin's answers.
    void Expect(bool ok, const std::string& what, FFUInt32 answer);
    void SetParameter(Instance& instance, FFUInt32 index, const ParameterValue& value);
    void CheckParameter(Instance& instance, FFUInt32 index);
    void CheckDisplay(Instance& instance, FFUInt32 index);
    // Instances and GL object counts.
    void Cycle();
    bool MakeInstance(int contextIndex);
    void EndInstance(int contextIndex, std::size_t position);
    fxhost::GlObjects PluginObjects(HostContext& context);
    void Drain(HostContext& context);
    void SampleFigures();
    // One frame.
    void ContextFrame(long frame, int contextIndex);
    void InstanceFrame(HostContext& context, Instance& instance, double hostTime);
    void Process(HostContext& context, Instance& instance);
    void CheckFloatOutput(HostContext& context);

    std::string InstanceText(const Instance& instance) const {
        return "instance #" + std::to_string(instance.serial);
    }
    std::string ParamText(FFUInt32 index) const {
        return index < params_.size() ? std::to_string(index) + " (" + params_[index].name + ")"
                                      : std::to_string(index) + " (no such parameter)";
    }

    // Held by reference, as is the library, so both must outlive the host; RunSoak sees to that.
    const SoakOptions& options_;
    SeededRandom random_;
    const fxhost::PluginLibrary& library_;
    CheckedPlugin plugin_;
    std::vector<ParamInfo> params_;
    HostContext contexts_[kContexts];
    long nextSerial_ = 1;
    // Set once the large-size episode in the middle of the run has started.
    bool bigDone_ = false;
};

bool SoakHost::Setup(std::string* error) {
    for (HostContext& context : contexts_) {
        context.gl = fxhost::GlContext::Create(error);
        if (!context.gl || !MakeCurrent(context)) {
            // Keeps the message from Create if there is one; a context that was created but cannot
            // be made current may have left the text empty.
            if (error->empty()) {
                *error = "cannot make the GL context current";
            }
            return false;
        }
        // Taken from the first context and used after the run to decide whether resident memory
        // can be judged.
        if (figures.renderer.empty()) {
            const GLubyte* renderer = glGetString(GL_RENDERER);
            figures.renderer = renderer ? reinterpret_cast<const char*>(renderer) : "unknown";
        }
        if (!ResizeOutput(context, {320, 16, "short"}) ||
            !ResizeInput(context, {320, 16, "short"})) {
            *error = "cannot create the host's textures";
            return false;
        }
    }
    plugin_.SetWhere("setup");
    const auto what = [] { return std::string("initialise"); };
    // Called once for both contexts, with the second one current, before the parameter table is
    // read or an instance is made.
    if (plugin_.Call(ffgl::kInitialiseV2, MixedValue(0), nullptr, what).UIntValue !=
        ffgl::kSuccess) {
        *error = "the plugin refused to initialise";
        return false;
    }
    // The parameter table, asked the way a host asks when it scans a plugin.
    const FFUInt32 count = library_.NumParameters();
    // The upper bound rejects a nonsensical count before the loop below asks for that many
    // parameters.
    if (count == ffgl::kFailure || count > 4096) {
        *error = "the plugin does not tell its parameter count";
        return false;
    }
    for (FFUInt32 i = 0; i < count; ++i) {
        ParamInfo info;
        info.name = library_.ParameterName(i).value_or("?");
        info.option = library_.ParameterType(i) == ffgl::kParamOption;
        info.defaultValue = library_.ParameterDefault(i);
        if (info.option) {
            info.minimum = 0.0f;
            // Four labels give the range 0 to 3. The max keeps a count of 0 from wrapping round
            // when 1 is subtracted; it gives 0 to 0.
            info.maximum = static_cast<float>(std::max<FFUInt32>(1, library_.NumElements(i)) - 1);
        } else if (const std::optional<RangeStruct> range = library_.Range(i)) {
            info.minimum = range->min;
            info.maximum = range->max;
        }
        params_.push_back(info);
    }
    // Comes after the table is complete, because MakeInstance copies the defaults from it. The run
    // starts with one instance in each context.
    for (int c = 0; c < kContexts; ++c) {
        if (!MakeInstance(c)) {
            *error = plugin_.ViolationText();
            return false;
        }
    }
    return !plugin_.Failed();
}

// ---- Host side --------------------------------------------------------------------------------

bool SoakHost::MakeCurrent(HostContext& context) {
    // Host steps that touch GL call ForgetState first, since they change GL state outside a plugin
    // call.
    plugin_.ForgetState();
    return context.gl->IsCurrent() || context.gl->MakeCurrent();
}

bool SoakHost::ResizeOutput(HostContext& context, const Size2& size) {
    plugin_.ForgetState();
    // Some hosts render into float framebuffers; there a NaN from the plugin stays visible.
    const fxhost::ColorFormat format =
        random_.Chance(0.3) ? fxhost::ColorFormat::kRGBA32F : fxhost::ColorFormat::kRGBA8;
    std::string error;
    // The old framebuffer goes before the new one is made, so two large ones do not exist at once.
    // `outputSize` changes only on success.
    context.output.Release();
    if (!context.output.Create(size.width, size.height, format, &error)) {
        plugin_.Violation("the host cannot create a " + SizeText(size) + " output: " + error);
        return false;
    }
    context.outputSize = size;
    return true;
}

bool SoakHost::ResizeInput(HostContext& context, const Size2& size) {
    plugin_.ForgetState();
    // Half the time a larger allocation than the picture, as hosts with texture pools hand over.
    unsigned hardwareWidth = 0;
    // Left at 0, as is the width, when the input gets no allocation of its own size.
    unsigned hardwareHeight = 0;
    if (random_.Chance(0.5)) {
        hardwareWidth = NextPowerOfTwo(size.width);
        // Up to three extra rows make the height uneven, so picture and allocation differ by a
        // ratio that is not a power of two: 1080 rows may sit in 2048 to 2051.
        hardwareHeight = NextPowerOfTwo(size.height) + static_cast<unsigned>(random_.Whole(0, 3));
    }
    std::string error;
    if (!context.input.Upload(InputPicture(size, random_), hardwareWidth, hardwareHeight,
                              {0, 0, 0, 0}, &error)) {
        plugin_.Violation("the host cannot upload a " + SizeText(size) + " input: " + error);
        return false;
    }
    context.inputSize = size;
    return true;
}

// ---- The plugin's answers ---------------------------------------------------------------------

void SoakHost::Expect(bool ok, const std::string& what, FFUInt32 answer) {
    // The answer must match exactly; a value that is neither success nor failure is a violation
    // either way.
    const FFUInt32 expected = ok ? ffgl::kSuccess : ffgl::kFailure;
    if (answer != expected) {
        char text[64];
        std::snprintf(text, sizeof(text), " answered 0x%08X instead of 0x%08X", answer, expected);
        plugin_.Violation(what + text);
    }
}

void SoakHost::SetParameter(Instance& instance, FFUInt32 index, const ParameterValue& value) {
    SetParameterStruct request{};
    request.ParameterNumber = index;
    // The float travels as its bit pattern in an integer, so a NaN or infinity reaches the plugin
    // unchanged.
    request.NewParameterValue = MixedValue(ffgl::FloatToBits(value.value));
    const auto what = [&] {
        return InstanceText(instance) + ": set parameter " + ParamText(index) + " = " +
               FloatText(value.value) + " [" + value.kind + "]";
    };
    const FFUInt32 answer =
        plugin_.Call(ffgl::kSetParameter, MixedPointer(&request), instance.id, what).UIntValue;
    ++figures.parameterSets;
    // InstanceFrame also passes indices past the table on purpose; the plugin must refuse those.
    const bool known = index < params_.size();
    const bool finite = std::isfinite(value.value);
    if (!finite) {
        ++figures.invalidValues;
    }
    // A NaN or infinity is refused and the old value kept; any finite value is taken.
    Expect(known && finite, what(), answer);
    // The record changes only when the plugin took the value. After a refused NaN, CheckParameter
    // therefore still expects the earlier value.
    if (known && finite && answer == ffgl::kSuccess) {
        instance.values[index] = value.value;
    }
}

void SoakHost::CheckParameter(Instance& instance, FFUInt32 index) {
    const auto what = [&] { return InstanceText(instance) + ": get parameter " + ParamText(index); };
    const FFUInt32 bits =
        plugin_.Call(ffgl::kGetParameter, MixedValue(index), instance.id, what).UIntValue;
    // For an index past the table the answer must be the failure code itself, so it is compared as
    // an integer before being read as a float.
    if (index >= params_.size()) {
        Expect(false, what(), bits);
        return;
    }
    const float got = ffgl::BitsToFloat(bits);
    const float sent = instance.values[index];
    const ParamInfo& info = params_[index];
    if (info.option) {
        // An option answers one of its label indices; a value that names no label is not kept
        // as it was sent, so only a valid index is required.
        const double whole = std::trunc(static_cast<double>(got));
        // The fraction is cut off first: with a maximum of 3, an answer of 3.9 passes as index 3
        // and 4.0 is a violation.
        if (!std::isfinite(got) || whole < 0.0 || whole > info.maximum) {
            plugin_.Violation(what() + " answered " + FloatText(got) + ", not an option index");
        }
        // The plugin's own answer becomes the recorded value.
        instance.values[index] = got;
        return;
    }
    // Written as a negated equality so that a NaN answer counts as a difference.
    if (!(got == sent)) {
        plugin_.Violation(what() + " answered " + FloatText(got) + " after " + FloatText(sent) +
                          " was set");
    }
}

void SoakHost::CheckDisplay(Instance& instance, FFUInt32 index) {
    const auto what = [&] {
        return InstanceText(instance) + ": parameter display " + ParamText(index);
    };
    const void* text =
        plugin_.Call(ffgl::kGetParameterDisplay, MixedValue(index), instance.id, what).PointerValue;
    if (index >= params_.size()) {
        if (!IsFailurePointer(text)) {
            plugin_.Violation(what() + " answered a text for a parameter that does not exist");
        }
        return;
    }
    if (IsFailurePointer(text)) {
        plugin_.Violation(what() + " answered no text");
        return;
    }
    // Reads at most 64 characters, so a text without a terminator is reported as 64 characters
    // long instead of being followed through memory.
    const std::size_t length = strnlen(static_cast<const char*>(text), 64);
    if (length == 0 || length > 16) {
        plugin_.Violation(what() + " answered a text of " + std::to_string(length) +
                          " characters (1 to 16 expected)");
    }
}

// ---- Instances and GL object counts -----------------------------------------------------------

bool SoakHost::MakeInstance(int contextIndex) {
    // Makes one instance in the given context and records it with the default parameter values.
    // Failure is reported through plugin_, which is why Cycle can ignore the answer while Setup
    // uses it.
    HostContext& context = contexts_[contextIndex];
    if (!MakeCurrent(context)) {
        plugin_.Violation("cannot make context " + std::to_string(contextIndex) + " current");
        return false;
    }
    if (random_.Chance(0.05)) {
        // No viewport: refused, and nothing may be left behind (the next drain counts).
        const auto what = [] { return std::string("instantiate GL without a viewport"); };
        const void* refused =
            plugin_.Call(ffgl::kInstantiateGL, MixedPointer(nullptr), nullptr, what).PointerValue;
        if (!IsFailurePointer(refused)) {
            plugin_.Violation(what() + " made an instance");
            return false;
        }
    }
    FFGLViewportStruct viewport{0, 0, context.outputSize.width, context.outputSize.height};
    Instance instance;
    instance.serial = nextSerial_++;
    instance.viewport = context.outputSize;
    // The zero size is recorded as the instance's viewport. It differs from the output size, so
    // InstanceFrame sees a change and will send the real size.
    if (random_.Chance(0.05)) {
        viewport = {0, 0, 0, 0};  // a host that resizes only after the first frame
        instance.viewport = {0, 0, "zero"};
    }
    const auto what = [&] {
        return "instantiate GL #" + std::to_string(instance.serial) + " in context " +
               std::to_string(contextIndex) + " at " + SizeText(instance.viewport);
    };
    void* id = plugin_.Call(ffgl::kInstantiateGL, MixedPointer(&viewport), nullptr, what)
                   .PointerValue;
    if (IsFailurePointer(id)) {
        plugin_.Violation(what() + " failed");
        return false;
    }
    instance.id = id;
    for (const ParamInfo& info : params_) {
        // Pushed in table order, so values[i] belongs to params_[i].
        instance.values.push_back(info.defaultValue);
    }
    context.instances.push_back(instance);
    ++figures.instancesMade;
    return !plugin_.Failed();
}

void SoakHost::EndInstance(int contextIndex, std::size_t position) {
    HostContext& context = contexts_[contextIndex];
    if (!MakeCurrent(context)) {
        plugin_.Violation("cannot make context " + std::to_string(contextIndex) + " current");
        return;
    }
    // A copy, because the entry is erased on the next line while the id and serial are still
    // needed below.
    const Instance instance = context.instances[position];
    context.instances.erase(context.instances.begin() + static_cast<long>(position));
    const auto what = [&] { return InstanceText(instance) + ": deinstantiate GL"; };
    Expect(true, what(),
           plugin_.Call(ffgl::kDeinstantiateGL, MixedValue(0), instance.id, what).UIntValue);
    // A host holding on to the ended instance, or passing garbage, gets a failure.
    const FFInstanceID stale[] = {instance.id, reinterpret_cast<FFInstanceID>(0x10),
                                  &contexts_[contextIndex]};
    const FFInstanceID bad = stale[random_.Whole(0, 2)];
    double seconds = 1.0;
    const auto staleWhat = [&] { return InstanceText(instance) + ": set time on an ended or false instance"; };
    Expect(false, staleWhat(),
           plugin_.Call(ffgl::kSetTime, MixedPointer(&seconds), bad, staleWhat).UIntValue);
    // The last instance of this context is gone, so whatever the plugin still has here is a leak.
    if (context.instances.empty()) {
        Drain(context);
    }
}

fxhost::GlObjects SoakHost::PluginObjects(HostContext& context) {
    // Finds objects by probing names up to a limit, in the context that is current, so the caller
    // must have made the right one current.
    fxhost::GlObjects objects = fxhost::ProbeGlObjects(context.probeLimit);
    // Names are not always handed out from the bottom: probe further while live names come
    // close to the end of the range.
    while (objects.HighestName() > context.probeLimit / 2 && context.probeLimit < (1u << 24)) {
        context.probeLimit *= 2;
        objects = fxhost::ProbeGlObjects(context.probeLimit);
    }
    // The host's own objects are not the plugin's.
    const auto remove = [](std::vector<FFGLuint>& names, FFGLuint name) {
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
    };
    remove(objects.textures, context.input.Handle());
    remove(objects.textures, context.output.ColorTexture());
    remove(objects.framebuffers, context.output.Fbo());
    return objects;
}

// Called when the context has no instances, so after the host's own objects are taken out the
// count must be zero.
void SoakHost::Drain(HostContext& context) {
    const fxhost::GlObjects left = PluginObjects(context);
    ++figures.drains;
    figures.drainObjects = fxhost::DescribeCounts(left);
    if (left.Total() != 0) {
        plugin_.Violation("GL objects left in a context whose instances have all ended: " +
                          fxhost::DescribeAdded(fxhost::GlObjects{}, left));
    }
}

// Takes one point for each series that RunSoak judges for flatness. It runs before the first frame
// and after each cycle, so the points compare the plugin at the same stage of its work.
void SoakHost::SampleFigures() {
    std::size_t objects = 0;
    std::size_t instances = 0;
    for (HostContext& context : contexts_) {
        // An empty context has nothing to divide by; Drain has already counted it.
        if (context.instances.empty()) {
            continue;
        }
        MakeCurrent(context);
        objects += PluginObjects(context).Total();
        instances += context.instances.size();
    }
    // A ratio, because the number of instances varies: 60 objects for 3 instances and 40 for 2
    // both give 20. Growth in it means the instances hold more, not that there are more of them.
    if (instances > 0) {
        figures.objectsPerInstance.push_back(static_cast<double>(objects) /
                                             static_cast<double>(instances));
    }
    figures.residentMiB.push_back(static_cast<double>(ResidentBytes()) / (1024.0 * 1024.0));
    figures.pluginHeapMiB.push_back(static_cast<double>(PluginHeapBytes()) / (1024.0 * 1024.0));
}

void SoakHost::Cycle() {
    ++figures.cycles;
    std::size_t total = 0;
    for (const HostContext& context : contexts_) {
        total += context.instances.size();
    }
    // End one (unless it is the last), make one (unless there are enough), or both: the
    // instance count wanders, and a context now and then runs empty and is counted.
    const double roll = random_.Unit();
    // With one instance the cycle only makes, and with four it only ends. With two or three, a
    // roll below 0.25 only ends, 0.25 to 0.75 does both, and from 0.75 it only makes. The total
    // therefore stays between 1 and kMaxInstances.
    const bool end = total > 1 && (total >= kMaxInstances || roll < 0.75);
    const bool make = total <= 1 || (total < kMaxInstances && (roll >= 0.25 || !end));
    if (end) {
        // A position counted over both contexts. With 1 and 2 instances, a pick of 2 skips context
        // 0, becomes 1, and ends the second instance of context 1.
        std::size_t pick = static_cast<std::size_t>(random_.Whole(0, static_cast<long>(total) - 1));
        for (int c = 0; c < kContexts; ++c) {
            if (pick < contexts_[c].instances.size()) {
                EndInstance(c, pick);
                break;
            }
            pick -= contexts_[c].instances.size();
        }
    }
    if (make && !plugin_.Failed()) {
        MakeInstance(static_cast<int>(random_.Whole(0, kContexts - 1)));
    }
    if (!plugin_.Failed()) {
        SampleFigures();
    }
}

// ---- One frame --------------------------------------------------------------------------------

void SoakHost::ContextFrame(long frame, int contextIndex) {
    // One turn of a context: the host may change its sizes and moves its clock on, then each
    // instance living there renders into the same output. Instances are made and ended between
    // frames, so the references in the loop below stay valid.
    HostContext& context = contexts_[contextIndex];
    MakeCurrent(context);
    // Render-scale sizes: one episode in the middle of every run, otherwise rare; each lasts a
    // frame or two, since a frame there costs seconds on a software renderer.
    if (context.bigFramesLeft > 0) {
        // With a count of 2, the starting turn and the next render large, and the turn after that
        // brings it to 0 and restores the old size before rendering.
        if (--context.bigFramesLeft == 0) {
            ResizeOutput(context, context.sizeBeforeBig);
            ++figures.resizes;
        }
    } else if ((!bigDone_ && frame >= options_.frames / 2) || random_.Chance(0.0004)) {
        bigDone_ = true;
        // Must be saved before ResizeOutput overwrites outputSize.
        context.sizeBeforeBig = context.outputSize;
        context.bigFramesLeft = random_.Whole(1, 2);
        ResizeOutput(context, DrawOutputSize(random_, true));
        ++figures.resizes;
    } else if (random_.Chance(0.01)) {
        ResizeOutput(context, DrawOutputSize(random_, false));
        ++figures.resizes;
    }
    if (random_.Chance(0.01)) {
        ResizeInput(context, DrawInputSize(random_));
    }
    // Computed in double, as the product of two large unsigned sizes could overflow. 1920x1080 is
    // about 2.1 million pixels and does not count; 3840x2160 is about 8.3 million and does.
    if (context.outputSize.width * static_cast<double>(context.outputSize.height) > 4.0e6) {
        ++figures.renderScaleFrames;
    }
    const char* event = "";
    const double hostTime = context.clock.Advance(random_, &event);
    // A nonempty event marks a step of the clock that was not ordinary.
    if (*event) {
        ++figures.timeJumps;
    }
    for (Instance& instance : context.instances) {
        if (plugin_.Failed()) {
            return;
        }
        InstanceFrame(context, instance, hostTime);
    }
    // Reading the output back is slow, so it is done on about one turn in eight and only up to
    // 65536 pixels, such as 256x256. An RGBA8 output cannot hold a NaN, so only float ones are
    // read.
    if (context.output.Format() == fxhost::ColorFormat::kRGBA32F && random_.Chance(0.125) &&
        context.outputSize.width * static_cast<double>(context.outputSize.height) <= 65536.0) {
        CheckFloatOutput(context);
    }
}

// What a host sends one instance for a frame: time, often a beat, parameters, perhaps a resize,
// then the render call. The render is skipped if a violation was found on the way, so the report
// stays with the first one.
void SoakHost::InstanceFrame(HostContext& context, Instance& instance, double hostTime) {
    double seconds = hostTime;
    const auto timeWhat = [&] { return InstanceText(instance) + ": set time " + std::to_string(seconds); };
    Expect(true, timeWhat(),
           plugin_.Call(ffgl::kSetTime, MixedPointer(&seconds), instance.id, timeWhat).UIntValue);

    if (random_.Chance(0.7)) {
        const BeatInfo beat = DrawBeatInfo(random_, hostTime);
        SetBeatinfoStruct record{beat.bpm, beat.barPhase};
        const auto what = [&] {
            return InstanceText(instance) + ": set beat info " + FloatText(beat.bpm) + " bpm, phase " +
                   FloatText(beat.barPhase);
        };
        Expect(true, what(),
               plugin_.Call(ffgl::kSetBeatInfo, MixedPointer(&record), instance.id, what).UIntValue);
    }

    // Parameters: usually none or a few, sometimes all at once (a preset recalled).
    const double roll = random_.Unit();
    // Half the frames set nothing, four in ten set one to three parameters drawn at random, and
    // one in ten sets the whole table in order.
    const long count = roll < 0.5 ? 0 : roll < 0.9 ? random_.Whole(1, 3) : static_cast<long>(params_.size());
    for (long i = 0; i < count && !plugin_.Failed(); ++i) {
        const auto index = count == static_cast<long>(params_.size())
                               ? static_cast<FFUInt32>(i)
                               : static_cast<FFUInt32>(random_.Whole(0, static_cast<long>(params_.size()) - 1));
        const ParamInfo& info = params_[index];
        SetParameter(instance, index, DrawParameterValue(random_, info.minimum, info.maximum, info.option));
    }
    if (random_.Chance(0.01)) {
        // The first index past the table, the largest signed value and the largest unsigned value,
        // for a plugin that compares with the wrong type or adds before it compares.
        const FFUInt32 beyond[] = {static_cast<FFUInt32>(params_.size()), 0x7FFFFFFFu, 0xFFFFFFFFu};
        SetParameter(instance, beyond[random_.Whole(0, 2)], {0.5f, "in range"});
    }
    if (random_.Chance(0.1)) {
        CheckParameter(instance, static_cast<FFUInt32>(random_.Whole(0, static_cast<long>(params_.size()) - 1)));
    }
    if (random_.Chance(0.01)) {
        CheckParameter(instance, static_cast<FFUInt32>(params_.size()) + static_cast<FFUInt32>(random_.Whole(0, 99)));
    }
    if (random_.Chance(0.03)) {
        // The upper end is the table size itself, so now and then the display of a parameter that
        // does not exist is asked for.
        CheckDisplay(instance, static_cast<FFUInt32>(random_.Whole(0, static_cast<long>(params_.size()))));
    }

    // Resize: sent when the output changed, though now and then a host is a frame late (the
    // plugin's viewport then disagrees with the GL viewport) or sends nonsense.
    FFGLViewportStruct viewport{0, 0, context.outputSize.width, context.outputSize.height};
    // Compared with what was last sent, so a resize held back in one frame is due again in the
    // next, and an absurd size is followed by the real one.
    const bool changed = instance.viewport.width != context.outputSize.width ||
                         instance.viewport.height != context.outputSize.height;
    bool send = changed && random_.Chance(0.9);
    if (random_.Chance(0.003)) {
        // Empty, extremely wide, extremely high, and a tiny one far from the origin.
        const FFGLViewportStruct absurd[] = {{0, 0, 0, 0}, {0, 0, 0xFFFFFFFFu, 1}, {0, 0, 1, 0xFFFFFFFFu}, {5000, 7000, 3, 2}};
        viewport = absurd[random_.Whole(0, 3)];
        send = true;
    }
    if (send) {
        const auto what = [&] {
            return InstanceText(instance) + ": resize to " + std::to_string(viewport.x) + "," +
                   std::to_string(viewport.y) + " " + std::to_string(viewport.width) + "x" +
                   std::to_string(viewport.height);
        };
        Expect(true, what(), plugin_.Call(ffgl::kResize, MixedPointer(&viewport), instance.id, what).UIntValue);
        instance.viewport = {viewport.width, viewport.height, ""};
        // Set only by a viewport that was really sent. While a correct resize is merely late the
        // flag stays false, and the frame must still succeed.
        instance.hostileViewport = viewport.width != context.outputSize.width ||
                                   viewport.height != context.outputSize.height;
    }
    if (random_.Chance(0.003)) {
        const bool connect = random_.Chance(0.5);
        const auto what = [&] { return InstanceText(instance) + (connect ? ": connect" : ": disconnect"); };
        Expect(true, what(),
               plugin_.Call(connect ? ffgl::kConnect : ffgl::kDisconnect, MixedValue(0), instance.id, what).UIntValue);
    }
    if (!plugin_.Failed()) {
        Process(context, instance);
    }
}

// Builds the render call and judges its answer. An ordinary frame must succeed, an unusable input
// list must be refused, and for the other odd records either answer is accepted, leaving the
// checks that plugin_ makes around the call.
void SoakHost::Process(HostContext& context, Instance& instance) {
    // A local record, so the hostile changes below do not reach the host's own input.
    FFGLTextureStruct texture = context.input.Record();
    FFGLTextureStruct* list[1] = {&texture};
    ProcessOpenGLStruct record{};
    record.numInputTextures = 1;
    record.inputTextures = list;
    record.HostFBO = context.output.Fbo();
    const char* kind = "";
    bool mustFail = false;
    // A frame may fail while the plugin holds an absurd viewport from the host; never otherwise.
    bool mayFail = instance.hostileViewport;
    if (random_.Chance(0.01)) {
        ++figures.hostileFrames;
        mayFail = true;
        switch (random_.Whole(0, 7)) {
            // The first three cases leave the plugin no input at all, so success would be wrong.
            // From case 3 on a texture record is there, but its numbers are false.
            case 0: record.numInputTextures = 0; kind = " without inputs"; mustFail = true; break;
            case 1: record.inputTextures = nullptr; kind = " with a null input list"; mustFail = true; break;
            case 2: list[0] = nullptr; kind = " with a null input"; mustFail = true; break;
            case 3: texture.Width = texture.Height = 0; kind = " with a 0x0 input"; break;
            case 4: texture.HardwareWidth = texture.HardwareHeight = 0; kind = " with a 0x0 allocation"; break;
            case 5: texture.HardwareWidth = texture.Width / 2; kind = " with an allocation smaller than the picture"; break;
            case 6: texture.Width = 0x80000000u; kind = " with a 2^31-wide input"; break;
            default: texture.Handle = 0; kind = " with texture 0"; break;
        }
    }
    context.output.BindAsHostTarget();
    // Must follow the bind, which itself changes GL state.
    plugin_.ForgetState();
    const auto what = [&] {
        return InstanceText(instance) + ": process OpenGL at " + SizeText(context.outputSize) +
               " (plugin viewport " + SizeText(instance.viewport) + ", input " +
               SizeText(context.inputSize) + ")" + kind;
    };
    const FFUInt32 answer =
        plugin_.Call(ffgl::kProcessOpenGL, MixedPointer(&record), instance.id, what).UIntValue;
    ++figures.processCalls;
    if (mustFail) {
        Expect(false, what(), answer);
    } else if (!mayFail) {
        Expect(true, what(), answer);
    }
}

void SoakHost::CheckFloatOutput(HostContext& context) {
    plugin_.ForgetState();
    const fxhost::ImageRGBA32F image = context.output.ReadRGBA32F();
    ++figures.floatChecks;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (!std::isfinite(image.pixels[i])) {
            // Four floats make one texel. At a width of 320, value 1290 is in texel 322, which is
            // column 2 of row 1.
            const std::size_t texel = i / 4;
            // The parameters that differ from their defaults, to start the search from.
            std::string values;
            for (const Instance& instance : context.instances) {
                values += "\n  " + InstanceText(instance) + ":";
                for (std::size_t p = 0; p < params_.size(); ++p) {
                    // Negated equality, so a NaN in the record would be listed as well.
                    if (!(instance.values[p] == params_[p].defaultValue)) {
                        values += " " + params_[p].name + "=" + FloatText(instance.values[p]);
                    }
                }
            }
            plugin_.Violation("the output at " + SizeText(context.outputSize) + " holds " +
                              FloatText(image.pixels[i]) + " at texel (" +
                              std::to_string(texel % static_cast<std::size_t>(image.width)) + ", " +
                              std::to_string(texel / static_cast<std::size_t>(image.width)) +
                              "); parameters set:" + values);
            return;
        }
    }
}

// ---- The run ----------------------------------------------------------------------------------

void SoakHost::Run() {
    const long progressEvery =
        options_.progressEvery > 0 ? options_.progressEvery : std::max(1L, options_.frames / 10);
    const auto start = std::chrono::steady_clock::now();
    long nextCycle = 0;
    // Cycle k comes before frame (k + 1) * frames / (cycles + 1): evenly spread, none first.
    const auto cycleFrame = [&](long k) {
        // With 20000 frames and 200 cycles the first falls before frame 99 (20000 / 201 = 99.5)
        // and the last before frame 19900. The result is always below the frame count, so a run
        // without a violation performs all its cycles.
        return static_cast<long>((static_cast<double>(k) + 1.0) * static_cast<double>(options_.frames) /
                                 (static_cast<double>(options_.cycles) + 1.0));
    };
    // The starting point of the series, before a frame or a cycle has run.
    SampleFigures();
    for (long frame = 0; frame < options_.frames && !plugin_.Failed(); ++frame) {
        // A loop, so that several cycles due before the same frame are all made up.
        while (nextCycle < options_.cycles && cycleFrame(nextCycle) <= frame && !plugin_.Failed()) {
            plugin_.SetWhere("cycle " + std::to_string(nextCycle + 1) + " before frame " +
                             std::to_string(frame));
            Cycle();
            ++nextCycle;
        }
        // The contexts take turns; an empty one gives its turn to the other.
        int contextIndex = static_cast<int>(frame % kContexts);
        if (contexts_[contextIndex].instances.empty()) {
            // The other context cannot be empty as well, since Cycle keeps at least one instance
            // alive.
            contextIndex = 1 - contextIndex;
        }
        plugin_.SetWhere("frame " + std::to_string(frame) + ", context " + std::to_string(contextIndex));
        ContextFrame(frame, contextIndex);
        ++figures.frames;
        if ((frame + 1) % progressEvery == 0 || frame + 1 == options_.frames) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr,
                         "tidewash-soak: frame %ld/%ld, cycle %ld/%ld, instances %zu+%zu, "
                         "%ld plugMain calls, %ld drains clean, GL objects per instance %.1f, "
                         "%.0f MiB, %.1f frames/s, %s\n",
                         frame + 1, options_.frames, nextCycle, options_.cycles,
                         contexts_[0].instances.size(), contexts_[1].instances.size(),
                         plugin_.Calls(), figures.drains,
                         figures.objectsPerInstance.empty() ? 0.0 : figures.objectsPerInstance.back(),
                         static_cast<double>(ResidentBytes()) / (1024.0 * 1024.0),
                         static_cast<double>(frame + 1) / std::max(seconds, 1e-9),
                         plugin_.Failed() ? "VIOLATION" : "no violation so far");
        }
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Also runs after a failed Setup, when a context may be missing. The order is instances, the
// host's own objects, the plugin, and the contexts last, because the steps before need a GL
// context.
void SoakHost::Teardown() {
    plugin_.SetWhere("teardown");
    for (HostContext& context : contexts_) {
        if (!context.gl) {
            continue;
        }
        const int index = static_cast<int>(&context - contexts_);
        while (!context.instances.empty()) {
            // Goes through EndInstance, so the stale-id check and the count of leftover objects
            // also cover the end of the run.
            EndInstance(index, context.instances.size() - 1);
        }
        // The textures and framebuffer belong to this context and must be released while it is
        // current.
        MakeCurrent(context);
        context.input.Release();
        context.output.Release();
    }
    const auto what = [] { return std::string("deinitialise"); };
    // One call for the whole plugin, after the instances of both contexts have ended. The last
    // context is still current.
    Expect(true, what(), plugin_.Call(ffgl::kDeinitialise, MixedValue(0), nullptr, what).UIntValue);
    // Read after the final call so that it is included.
    figures.calls = plugin_.Calls();
    fxhost::GlContext::ReleaseCurrent();
    for (HostContext& context : contexts_) {
        context.gl.reset();
    }
}

}  // namespace

// Tests for a prefix, not for the word anywhere: "llvmpipe (LLVM ...)" passes, while a name such
// as "zink (llvmpipe)" does not.
bool DriverReturnsMemory(const std::string& renderer) {
    // llvmpipe gives back what a deleted program held. zink over lavapipe keeps about 2.9 MiB
    // of every program source it has compiled, deleted or not, so its resident memory grows with
    // the instance cycles while the plugin's objects and heap stay flat.
    return renderer.rfind("llvmpipe", 0) == 0;
}

SoakResult RunSoak(const SoakOptions& options, const std::string& pluginPath) {
    SoakResult result;
    fxhost::PluginLibrary library;
    if (!library.Load(pluginPath, &result.error)) {
        return result;
    }
    // Any symbol of the image would do. Starting after the load leaves out what the library
    // allocated while loading, and starting before Setup includes what it allocates from its
    // initialisation on.
    result.heapJudged = WatchPluginHeap(library.Symbol("plugMain"));
    {
        // The inner scope destroys the host, which refers to the library, before the library is
        // unloaded.
        SoakHost host(options, library);
        if (!host.Setup(&result.error)) {
            host.Teardown();
            library.Unload();
            return result;
        }
        result.setupOk = true;
        host.Run();
        host.Teardown();
        // Read after Teardown, so leaks and wrong answers found while closing down count too.
        result.violation = host.Checked().ViolationText();
        result.figures = host.figures;
    }
    library.Unload();
    result.memory = JudgeFlat(result.figures.residentMiB, kAllowedMemoryGrowthMiB);
    result.heap = JudgeFlat(result.figures.pluginHeapMiB, kAllowedPluginHeapGrowthMiB);
    result.objects = JudgeFlat(result.figures.objectsPerInstance, kAllowedObjectGrowth);
    // The memory figures are computed in any case for the summary; this only decides whether
    // growth is a violation.
    result.memoryJudged = DriverReturnsMemory(result.figures.renderer);
    // The first judged figure that grew is the violation.
    const struct {
        bool judged;
        const Flatness& figure;
        const char* what;
        const char* unit;
    } verdicts[] = {
        {result.heapJudged, result.heap, "the plugin's heap", " MiB"},
        {result.memoryJudged, result.memory, "resident memory", " MiB"},
        {true, result.objects, "the plugin's GL objects per instance", ""},
    };
    for (const auto& v : verdicts) {
        // A violation found during the run is kept, and among the figures the first in the table
        // wins, the heap ahead of resident memory because it measures the plugin alone.
        if (result.violation.empty() && v.judged && !v.figure.flat) {
            char text[192];
            std::snprintf(text, sizeof(text),
                          "%s grew from %.2f%s to %.2f%s across the instance cycles", v.what,
                          v.figure.early, v.unit, v.figure.late, v.unit);
            result.violation = text;
        }
    }
    return result;
}

// Formats the figures even when the run stopped early; the frames counted are then fewer than the
// frames asked for in the first line. Text beyond the buffer would be cut off, not overrun it.
std::string SummaryText(const SoakOptions& options, const SoakResult& result) {
    const SoakFigures& f = result.figures;
    char text[2048];
    // The text joined with the renderer's name is a temporary that lives until the end of this
    // statement, so the pointer stays valid while snprintf reads it.
    std::snprintf(
        text, sizeof(text),
        "tidewash-soak summary (seed %llu, %ld frames, %ld cycles)\n"
        "  frames %ld in %.1f s (%.1f frames/s); process calls %ld, %ld of them with a hostile "
        "record; plugMain calls %ld\n"
        "  parameter sets %ld (%ld NaN or infinite); output resizes %ld; render-scale frames %ld; "
        "host time jumps and pauses %ld\n"
        "  instance cycles %ld, instances made %ld; contexts emptied and counted %ld (left there: "
        "%s); float outputs checked %ld\n"
        "  plugin GL objects per instance: early %.1f, late %.1f, peak %.1f\n"
        "  plugin heap MiB: early %.2f, late %.2f, growth %+.2f, peak %.2f (%s)\n"
        "  resident memory MiB: early %.1f, late %.1f, growth %+.1f, peak %.1f (%s)\n"
        "  result: %s\n",
        static_cast<unsigned long long>(options.seed), options.frames, options.cycles, f.frames,
        f.seconds, static_cast<double>(f.frames) / std::max(f.seconds, 1e-9), f.processCalls,
        f.hostileFrames, f.calls, f.parameterSets, f.invalidValues, f.resizes,
        f.renderScaleFrames, f.timeJumps, f.cycles, f.instancesMade, f.drains,
        f.drainObjects.c_str(), f.floatChecks, result.objects.early, result.objects.late,
        result.objects.peak, result.heap.early, result.heap.late, result.heap.growth,
        result.heap.peak, result.heapJudged ? "judged" : "not counted in this build",
        result.memory.early, result.memory.late, result.memory.growth,
        result.memory.peak,
        result.memoryJudged ? "judged" : ("not judged on " + f.renderer).c_str(),
        result.violation.empty() ? "no violation" : "VIOLATION");
    return text;
}

}  // namespace soak
