// What a steady frame costs in resources: with every feature switched on, frames after the
// warm-up make no heap allocation inside the plugin and create (or delete) no GL object, and
// deinstantiating gives every GL name the instance made back. In-process through orv::Dispatch,
// so the counters below see the framework's own calls.
//
// Two ways of watching GL objects, because either alone can be fooled: the creation and
// deletion calls are counted (a target released and made again every frame would show there
// even if the driver handed out the same name again), and the live names are probed with the
// glIs* queries (an object made by any other route would show there).
//
// Sections: allocation counter; GL call counters; name probes; tests.
#include "framework/fx_base.h"
#include "framework/pipeline/shared_targets.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "host/program_cache.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"
#include "support/pipeline_images.h"
#include "support/temporal_effects.h"

#include <GL/glew.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// ---- Allocation counter -----------------------------------------------------------------------
//
// The global operator new and delete of this binary, counting while the current thread has
// counting switched on. Mesa is C and allocates with malloc, and its rasteriser threads are
// never counted because the switch is per thread (the plugin starts no thread of its own). One
// exception: inside a draw call llvmpipe compiles, caches and evicts shader variants with LLVM,
// which is C++ and comes through these operators; a frame has seen the driver free a variant
// that way. That is the driver's cache, not the plugin's memory, so a draw pauses the count
// (glDrawArrays below).

namespace {
thread_local bool tCounting = false;
long gNewCount = 0;
long gDeleteCount = 0;
// Out-of-memory injection: while counting, the allocation after `gFailAfter` successful ones
// fails once (-1: none fails); `gInjected` tells whether it came.
long gFailAfter = -1;
bool gInjected = false;

// Counts an allocation of the current thread; false when this one is to fail.
bool CountAllocation() {
    if (!tCounting) return true;
    ++gNewCount;
    if (gFailAfter < 0) return true;
    if (gFailAfter-- > 0) return true;
    gInjected = true;
    return false;
}

void* Allocate(std::size_t size) {
    if (!CountAllocation()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    if (!CountAllocation()) return nullptr;
    void* p = nullptr;
    const std::size_t alignment =
        static_cast<std::size_t>(align) < sizeof(void*) ? sizeof(void*) : static_cast<std::size_t>(align);
    return posix_memalign(&p, alignment, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

void Free(void* p) {
    if (!p) return;
    if (tCounting) ++gDeleteCount;
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = AllocateAligned(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }

// ---- GL call counters -------------------------------------------------------------------------
//
// Every call that makes or deletes a GL object, counted while `tCounting` is on. The entry
// points newer than GL 1.1 are reached through GLEW's function pointers, which the test swaps
// for counting ones; glGenTextures and glDeleteTextures are plain exports of the GL library, so
// this binary defines them itself and forwards to the library's.

namespace {
long gCreateCalls = 0;
long gDeleteCalls = 0;

template <typename Fn>
Fn NextGl(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void CountCreate() {
    if (tCounting) ++gCreateCalls;
}
void CountDelete() {
    if (tCounting) ++gDeleteCalls;
}

PFNGLGENFRAMEBUFFERSPROC gGenFramebuffers;
PFNGLDELETEFRAMEBUFFERSPROC gDeleteFramebuffers;
PFNGLGENRENDERBUFFERSPROC gGenRenderbuffers;
PFNGLDELETERENDERBUFFERSPROC gDeleteRenderbuffers;
PFNGLGENBUFFERSPROC gGenBuffers;
PFNGLDELETEBUFFERSPROC gDeleteBuffers;
PFNGLGENVERTEXARRAYSPROC gGenVertexArrays;
PFNGLDELETEVERTEXARRAYSPROC gDeleteVertexArrays;
PFNGLGENQUERIESPROC gGenQueries;
PFNGLDELETEQUERIESPROC gDeleteQueries;
PFNGLCREATEPROGRAMPROC gCreateProgram;
PFNGLDELETEPROGRAMPROC gDeleteProgram;
PFNGLCREATESHADERPROC gCreateShader;
PFNGLDELETESHADERPROC gDeleteShader;

void GLAPIENTRY CountingGenFramebuffers(GLsizei n, GLuint* names) { CountCreate(); gGenFramebuffers(n, names); }
void GLAPIENTRY CountingDeleteFramebuffers(GLsizei n, const GLuint* names) { CountDelete(); gDeleteFramebuffers(n, names); }
void GLAPIENTRY CountingGenRenderbuffers(GLsizei n, GLuint* names) { CountCreate(); gGenRenderbuffers(n, names); }
void GLAPIENTRY CountingDeleteRenderbuffers(GLsizei n, const GLuint* names) { CountDelete(); gDeleteRenderbuffers(n, names); }
void GLAPIENTRY CountingGenBuffers(GLsizei n, GLuint* names) { CountCreate(); gGenBuffers(n, names); }
void GLAPIENTRY CountingDeleteBuffers(GLsizei n, const GLuint* names) { CountDelete(); gDeleteBuffers(n, names); }
void GLAPIENTRY CountingGenVertexArrays(GLsizei n, GLuint* names) { CountCreate(); gGenVertexArrays(n, names); }
void GLAPIENTRY CountingDeleteVertexArrays(GLsizei n, const GLuint* names) { CountDelete(); gDeleteVertexArrays(n, names); }
void GLAPIENTRY CountingGenQueries(GLsizei n, GLuint* names) { CountCreate(); gGenQueries(n, names); }
void GLAPIENTRY CountingDeleteQueries(GLsizei n, const GLuint* names) { CountDelete(); gDeleteQueries(n, names); }
GLuint GLAPIENTRY CountingCreateProgram() { CountCreate(); return gCreateProgram(); }
void GLAPIENTRY CountingDeleteProgram(GLuint name) { CountDelete(); gDeleteProgram(name); }
GLuint GLAPIENTRY CountingCreateShader(GLenum type) { CountCreate(); return gCreateShader(type); }
void GLAPIENTRY CountingDeleteShader(GLuint name) { CountDelete(); gDeleteShader(name); }

// Swaps GLEW's pointers for the counting ones. Called after the first instantiation, because
// the plugin's loader runs glewInit then, which would put the driver's pointers back.
void InstallGlCounters() {
    if (gGenFramebuffers) return;
    gGenFramebuffers = __glewGenFramebuffers;
    __glewGenFramebuffers = CountingGenFramebuffers;
    gDeleteFramebuffers = __glewDeleteFramebuffers;
    __glewDeleteFramebuffers = CountingDeleteFramebuffers;
    gGenRenderbuffers = __glewGenRenderbuffers;
    __glewGenRenderbuffers = CountingGenRenderbuffers;
    gDeleteRenderbuffers = __glewDeleteRenderbuffers;
    __glewDeleteRenderbuffers = CountingDeleteRenderbuffers;
    gGenBuffers = __glewGenBuffers;
    __glewGenBuffers = CountingGenBuffers;
    gDeleteBuffers = __glewDeleteBuffers;
    __glewDeleteBuffers = CountingDeleteBuffers;
    gGenVertexArrays = __glewGenVertexArrays;
    __glewGenVertexArrays = CountingGenVertexArrays;
    gDeleteVertexArrays = __glewDeleteVertexArrays;
    __glewDeleteVertexArrays = CountingDeleteVertexArrays;
    gGenQueries = __glewGenQueries;
    __glewGenQueries = CountingGenQueries;
    gDeleteQueries = __glewDeleteQueries;
    __glewDeleteQueries = CountingDeleteQueries;
    gCreateProgram = __glewCreateProgram;
    __glewCreateProgram = CountingCreateProgram;
    gDeleteProgram = __glewDeleteProgram;
    __glewDeleteProgram = CountingDeleteProgram;
    gCreateShader = __glewCreateShader;
    __glewCreateShader = CountingCreateShader;
    gDeleteShader = __glewDeleteShader;
    __glewDeleteShader = CountingDeleteShader;
}

// The plugin's only draw call (the screen quad). This binary's definition comes first for the
// code linked into it, so the driver's own allocations inside a draw are not counted.
extern "C" void GLAPIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    using DrawArrays = void(GLAPIENTRY*)(GLenum, GLint, GLsizei);
    static const DrawArrays driver =
        reinterpret_cast<DrawArrays>(dlsym(RTLD_NEXT, "glDrawArrays"));
    const bool counting = tCounting;
    tCounting = false;
    driver(mode, first, count);
    tCounting = counting;
}

// Counts allocations and GL object calls of the current thread while alive.
class CountingScope {
public:
    CountingScope() { tCounting = true; }
    ~CountingScope() { tCounting = false; }
    CountingScope(const CountingScope&) = delete;
    CountingScope& operator=(const CountingScope&) = delete;
};
}  // namespace

extern "C" {
void GLAPIENTRY glGenTextures(GLsizei n, GLuint* names) {
    static auto next = NextGl<void(GLAPIENTRY*)(GLsizei, GLuint*)>("glGenTextures");
    CountCreate();
    next(n, names);
}
void GLAPIENTRY glDeleteTextures(GLsizei n, const GLuint* names) {
    static auto next = NextGl<void(GLAPIENTRY*)(GLsizei, const GLuint*)>("glDeleteTextures");
    CountDelete();
    next(n, names);
}
}

namespace {

using fxhost::ImageRGBA8;
using orv::test::EffectOf;

// ---- Name probes ------------------------------------------------------------------------------

// Live GL names of every object kind, as "kind name" strings, among the first kNames names.
// Names are small integers handed out from 1 upwards in this context; far more than this
// binary ever makes at once.
constexpr GLuint kNames = 4096;

std::set<std::string> LiveNames() {
    struct Kind {
        const char* name;
        GLboolean (*is)(GLuint);
    };
    // GLEW's entry points are variables, so each kind goes through a small function.
    static const Kind kinds[] = {
        {"texture", [](GLuint n) { return glIsTexture(n); }},
        {"framebuffer", [](GLuint n) { return glIsFramebuffer(n); }},
        {"renderbuffer", [](GLuint n) { return glIsRenderbuffer(n); }},
        {"program", [](GLuint n) { return glIsProgram(n); }},
        {"shader", [](GLuint n) { return glIsShader(n); }},
        {"buffer", [](GLuint n) { return glIsBuffer(n); }},
        {"vertex array", [](GLuint n) { return glIsVertexArray(n); }},
        {"query", [](GLuint n) { return glIsQuery(n); }},
        {"sampler", [](GLuint n) { return glIsSampler(n); }},
    };
    std::set<std::string> live;
    for (const Kind& kind : kinds) {
        for (GLuint n = 1; n <= kNames; ++n) {
            if (kind.is(n)) {
                live.insert(std::string(kind.name) + " " + std::to_string(n));
            }
        }
    }
    return live;
}

std::string Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::ostringstream out;
    for (const std::string& name : a) {
        if (!b.count(name)) out << name << "; ";
    }
    return out.str();
}

// ---- Tests ------------------------------------------------------------------------------------

class PipelineResources : public orv::test::GlTest {
protected:
    void SteadyFrames(bool debris);
};

TEST_F(PipelineResources, CountersSeeOurAllocationsAndGlObjects) {
    // The counters must be live in this binary, or the zeros below would prove nothing.
    FFInstanceID instance = orv::test::Instantiate({0, 0, 64, 16});
    ASSERT_NE(instance, nullptr);
    InstallGlCounters();
    gNewCount = gDeleteCount = gCreateCalls = gDeleteCalls = 0;
    {
        CountingScope counting;
        void* p = ::operator new(24);
        ::operator delete(p);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glDeleteTextures(1, &texture);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glDeleteFramebuffers(1, &framebuffer);
    }
    EXPECT_EQ(gNewCount, 1);
    EXPECT_EQ(gDeleteCount, 1);
    EXPECT_EQ(gCreateCalls, 2);
    EXPECT_EQ(gDeleteCalls, 2);

    // And they see the plugin: its first frame creates its targets.
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(64, 16), 0, 0, {0, 0, 0, 0}, &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(64, 16, fxhost::ColorFormat::kRGBA8, &error)) << error;
    gNewCount = gCreateCalls = 0;
    output.BindAsHostTarget();
    {
        CountingScope counting;
        EXPECT_EQ(orv::test::Process(instance, &input.Record(), output.Fbo()), ffgl::kSuccess);
    }
    EXPECT_GT(gCreateCalls, 10);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    input.Release();
    output.Release();
}

TEST_F(PipelineResources, SteadyFramesWithEveryFeatureOnAllocateAndCreateNothing) {
    // Once with the scaled output and blit, once with debris on (effect target and the debris
    // passes instead).
    for (const bool debris : {false, true}) {
        SCOPED_TRACE(debris ? "debris on" : "debris off");
        SteadyFrames(debris);
    }
}

void PipelineResources::SteadyFrames(bool debris) {
    const int kWidth = 320;
    const int kHeight = 48;  // a 480 x 72 field grid
    std::string error;
    // Two pictures, the second shifted by 6 pixels, alternated every frame, so the motion
    // field and the reveal have work. Larger allocations than pictures, as some hosts send.
    ImageRGBA8 pictures[2] = {orv::test::MakeTestPicture(kWidth, kHeight),
                              ImageRGBA8(kWidth, kHeight)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 4; ++c) {
                pictures[1].At(x, y)[c] = pictures[0].At(std::max(0, x - 6), y)[c];
            }
        }
    }
    fxhost::HostTexture inputs[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(inputs[i].Upload(pictures[i], 512, 64, {255, 0, 255, 255}, &error)) << error;
    }
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;

    const std::set<std::string> beforeInstance = LiveNames();
    const std::size_t programsBefore = ffglex::ProgramCache::EntryCount();
    const std::size_t sharedBefore = orv::SharedTargetCount();

    FFInstanceID instance = orv::test::Instantiate({0, 0, kWidth, kHeight});
    ASSERT_NE(instance, nullptr);
    InstallGlCounters();
    FXBase* effect = EffectOf(instance);
    ASSERT_NE(effect, nullptr);
    for (const auto& param : std::vector<std::pair<const char*, float>>{{"Scope", 1.0f},
                                                                        {"Mask_Source", 1.0f},
                                                                        {"Motion_Mode", 1.0f},
                                                                        {"Studio_3D", 0.5f},
                                                                        {"Render_Scale", 3.0f}}) {
        ASSERT_EQ(orv::test::SetParam(instance, param.first, param.second), ffgl::kSuccess)
            << param.first;
    }
    if (debris) {
        ASSERT_EQ(orv::test::SetParam(instance, "Material", 5.0f), ffgl::kSuccess);
        ASSERT_EQ(orv::test::SetParam(instance, "Debris", 1.0f), ffgl::kSuccess);
    }

    int frame = 0;
    auto runFrame = [&](bool counted) {
        const FFGLTextureStruct& record = inputs[frame % 2].Record();
        output.BindAsHostTarget();
        FFUInt32 timeResult = 0;
        FFUInt32 result = 0;
        {
            // Only the two calls a host makes per frame are counted, not the test's set-up.
            tCounting = counted;
            timeResult = orv::test::SetTime(instance, frame / 60.0);
            result = orv::test::Process(instance, &record, output.Fbo());
            tCounting = false;
        }
        EXPECT_EQ(timeResult, ffgl::kSuccess);
        EXPECT_EQ(result, ffgl::kSuccess) << "frame " << frame;
        ++frame;
    };

    // Warm-up: every target made, every lazily built program built, every counter run down.
    for (int i = 0; i < 4; ++i) runFrame(false);
    ASSERT_EQ(fxhost::TakeGlErrors(), "");
    const std::set<std::string> warm = LiveNames();
    const FXBaseProbe::BufferView buffersWarm = FXBaseProbe(*effect).Buffers();
    const orv::SharedTarget* slotWarm = FXBaseProbe(*effect).ScaledOutputSlot().record;

    // The features really run: otherwise there would be nothing to allocate.
    EXPECT_EQ(FXBaseProbe(*effect).LastFrame().destination,
              debris ? orv::Destination::EffectTarget : orv::Destination::ScaledOutput);
    const orv::DebrisView debrisWarm = FXBaseProbe(*effect).Debris();
    EXPECT_EQ(debrisWarm.targetsAlive, debris ? 11 : 0);
    EXPECT_NE(buffersWarm.stabilisedInput, 0u);
    EXPECT_NE(buffersWarm.revealField, 0u);
    EXPECT_NE(buffersWarm.motionField, 0u);
    EXPECT_TRUE(FXBaseProbe(*effect).LastFrame().revealOn);
    EXPECT_EQ(FXBaseProbe(*effect).LastFrame().maskMode, orv::MaskMode::LumaKey);
    EXPECT_FALSE(Minus(warm, beforeInstance).empty()) << "the instance made no GL object?";
    // Each unit hands its newest side to the main pass through the frame record: a stale side
    // there would draw with the previous frame's fields.
    const orv::FrameContext& warmFrame = FXBaseProbe(*effect).LastFrame();
    EXPECT_EQ(warmFrame.currentInput, buffersWarm.stabilisedInput);
    EXPECT_EQ(warmFrame.revealField, buffersWarm.revealField);
    EXPECT_EQ(warmFrame.maskField, buffersWarm.maskField);
    EXPECT_EQ(warmFrame.motionField, buffersWarm.motionField);
    // The physics unit hands over the float copy of its newest side (the copy's content is
    // checked against that side in physics_gltest).
    EXPECT_EQ(warmFrame.physicsField, buffersWarm.physicsFloat);

    gNewCount = gDeleteCount = gCreateCalls = gDeleteCalls = 0;
    for (int i = 0; i < 5; ++i) runFrame(true);
    EXPECT_EQ(gNewCount, 0) << "operator new calls in 5 steady frames";
    EXPECT_EQ(gDeleteCount, 0) << "operator delete calls in 5 steady frames";
    EXPECT_EQ(gCreateCalls, 0) << "GL object creation calls in 5 steady frames";
    EXPECT_EQ(gDeleteCalls, 0) << "GL object deletion calls in 5 steady frames";
    EXPECT_EQ(fxhost::TakeGlErrors(), "");

    const std::set<std::string> steady = LiveNames();
    EXPECT_EQ(Minus(steady, warm), "") << "names that appeared in steady frames";
    EXPECT_EQ(Minus(warm, steady), "") << "names that disappeared in steady frames";
    const FXBaseProbe::BufferView buffersSteady = FXBaseProbe(*effect).Buffers();
    // The pairs alternate sides, so the newest side is one of the two names seen at warm-up;
    // with an odd number of frames it is the other one. Sizes must not move at all.
    EXPECT_EQ(buffersSteady.fieldSize, buffersWarm.fieldSize);
    EXPECT_EQ(buffersSteady.stabilisedSize, buffersWarm.stabilisedSize);
    EXPECT_EQ(buffersSteady.inertiaField, buffersWarm.inertiaField);
    EXPECT_EQ(FXBaseProbe(*effect).ScaledOutputSlot().record, slotWarm);
    EXPECT_EQ(FXBaseProbe(*effect).Debris().effectRecord, debrisWarm.effectRecord);
    EXPECT_EQ(FXBaseProbe(*effect).Debris().frameCounter,
              debrisWarm.frameCounter + (debris ? 5u : 0u));

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    const std::set<std::string> released = LiveNames();
    EXPECT_EQ(Minus(released, beforeInstance), "") << "names left behind by the instance";
    EXPECT_EQ(Minus(beforeInstance, released), "") << "names of the host deleted by the plugin";
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), programsBefore);
    EXPECT_EQ(orv::SharedTargetCount(), sharedBefore);
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    for (fxhost::HostTexture& input : inputs) input.Release();
    output.Release();
}

TEST_F(PipelineResources, SteadyFramesWithEveryTemporalBufferOnAllocateAndCreateNothing) {
    // An effect with a four-frame echo history, three state passes and a pre-pass, driven the
    // way the kit drives it. Steady frames include history captures (every sixth or seventh
    // frame at 60 fps), so the counted frames are more than one capture interval.
    const int kWidth = 320;
    const int kHeight = 48;
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(kWidth, kHeight), 0, 0, {0, 0, 0, 0},
                             &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    // The plugin's loader has run once (the first instantiation of this binary), so GLEW's
    // pointers stay as the counters set them.
    FFInstanceID loader = orv::test::Instantiate({0, 0, 64, 16});
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(orv::test::Deinstantiate(loader), ffgl::kSuccess);
    InstallGlCounters();

    const std::set<std::string> before = LiveNames();
    const std::size_t programsBefore = ffglex::ProgramCache::EntryCount();
    auto effect = std::make_unique<orv::test::TemporalProbeEffect>();
    ASSERT_TRUE(effect->GlSetup({0, 0, static_cast<FFGLuint>(kWidth),
                                 static_cast<FFGLuint>(kHeight)}));
    FFGLTextureStruct record = input.Record();
    FFGLTextureStruct* inputs[1] = {&record};
    const ProcessOpenGLStruct frameRecord{1, inputs, output.Fbo()};
    int frame = 0;
    auto runFrame = [&](bool counted) {
        output.BindAsHostTarget();
        tCounting = counted;
        effect->SetHostTime(frame / 60.0);
        effect->SetBeatInfo(120.0f, static_cast<float>(frame % 30) / 30.0f);
        const FFUInt32 result = effect->ProcessFrame(frameRecord);
        tCounting = false;
        EXPECT_EQ(result, ffgl::kSuccess) << "frame " << frame;
        ++frame;
    };
    for (int i = 0; i < 4; ++i) runFrame(false);
    ASSERT_EQ(fxhost::TakeGlErrors(), "");
    const orv::TemporalBuffersView warm = FXBaseProbe(*effect).TemporalBuffers();
    ASSERT_NE(warm.history[3], 0u);
    ASSERT_NE(warm.stateTexture, 0u);
    ASSERT_NE(warm.preTexture, 0u);
    const std::set<std::string> warmNames = LiveNames();

    gNewCount = gDeleteCount = gCreateCalls = gDeleteCalls = 0;
    for (int i = 0; i < 15; ++i) runFrame(true);
    EXPECT_EQ(gNewCount, 0) << "operator new calls in 15 steady frames";
    EXPECT_EQ(gDeleteCount, 0) << "operator delete calls in 15 steady frames";
    EXPECT_EQ(gCreateCalls, 0) << "GL object creation calls in 15 steady frames";
    EXPECT_EQ(gDeleteCalls, 0) << "GL object deletion calls in 15 steady frames";
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    const orv::TemporalBuffersView steady = FXBaseProbe(*effect).TemporalBuffers();
    EXPECT_NE(steady.lastCapture, warm.lastCapture) << "no capture in the counted frames";
    EXPECT_EQ(Minus(LiveNames(), warmNames), "") << "names that appeared in steady frames";

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    effect->GlRelease();
    EXPECT_EQ(Minus(LiveNames(), before), "") << "names left behind after GL release";
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), programsBefore);
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    input.Release();
    output.Release();
}

TEST_F(PipelineResources, AnAllocationFailingDuringInstantiationLeavesNothingBehind) {
    // A host that runs out of memory while instantiating gets a failure, and nothing the
    // attempt made may stay behind: no GL object, no program cache reference. Each attempt
    // fails a different allocation, from the first one on, until an attempt gets through.
    const std::set<std::string> before = LiveNames();
    const std::size_t programsBefore = ffglex::ProgramCache::EntryCount();
    const FFGLViewportStruct viewport = {0, 0, 64, 16};
    // Holding one instance keeps every program linked, so the attempts only take cache
    // references (and a failure between two of them must give the earlier ones back).
    FFInstanceID keeper = orv::test::Instantiate(viewport);
    ASSERT_NE(keeper, nullptr);

    int refused = 0;
    bool through = false;
    for (long n = 0; n < 20000 && !through; ++n) {
        FFInstanceID attempt = nullptr;
        gInjected = false;
        gFailAfter = n;
        {
            CountingScope counting;
            attempt = orv::test::Instantiate(viewport);
        }
        gFailAfter = -1;
        through = !gInjected;
        if (attempt) {
            EXPECT_EQ(orv::test::Deinstantiate(attempt), ffgl::kSuccess);
        } else {
            ++refused;
            EXPECT_TRUE(gInjected) << "refused without a failed allocation";
        }
    }
    ASSERT_TRUE(through) << "no attempt got through";
    EXPECT_GT(refused, 0);
    EXPECT_EQ(fxhost::TakeGlErrors(), "");

    EXPECT_EQ(orv::test::Deinstantiate(keeper), ffgl::kSuccess);
    const std::set<std::string> after = LiveNames();
    EXPECT_EQ(Minus(after, before), "") << "names left behind by refused attempts";
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), programsBefore);
}

TEST_F(PipelineResources, AnAllocationFailingDuringAFrameKeepsTheHostContextAndLeaksNothing) {
    // The first frames of an instance allocate (uniform locations, lazily built programs, the
    // shared scaled target). A host out of memory there may get a failed frame, but its GL
    // context must come back as it handed it over and nothing may stay behind. Each attempt
    // fails a different allocation of the first frame, from the first one on, for a setting
    // that builds the reveal and copy programs, one that draws with the lean variant and one
    // with debris (its programs, targets and effect target made in the first frame). The lean
    // variant is built at GL setup, so the second setting's first frame builds no program and
    // need not fail at all.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, float>> params;
        bool buildsPrograms;  // an allocation failure there must fail the frame
    } settings[] = {
        {"reveal and 50%",
         {{"Motion_Mode", 1.0f}, {"Render_Scale", 3.0f}, {"Studio_3D", 0.5f}},
         true},
        {"lean variant", {}, false},
        {"debris", {{"Scope", 1.0f}, {"Material", 2.0f}, {"Debris", 1.0f}}, true},
    };
    const unsigned kWidth = 480;
    const unsigned kHeight = 16;
    std::string error;
    fxhost::HostTexture input;
    ASSERT_TRUE(input.Upload(orv::test::MakeTestPicture(kWidth, kHeight), 0, 0, {0, 0, 0, 0},
                             &error))
        << error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    const std::set<std::string> before = LiveNames();
    const std::size_t programsBefore = ffglex::ProgramCache::EntryCount();

    // Keepers hold every program, the lazily built ones included, so attempts take them from
    // the program cache (the path a second instance takes) instead of compiling each time.
    std::vector<FFInstanceID> keepers;
    for (const auto& setting : settings) {
        FFInstanceID keeper = orv::test::Instantiate({0, 0, kWidth, kHeight});
        ASSERT_NE(keeper, nullptr);
        keepers.push_back(keeper);
        for (const auto& param : setting.params) {
            ASSERT_EQ(orv::test::SetParam(keeper, param.first, param.second), ffgl::kSuccess);
        }
        output.BindAsHostTarget();
        ASSERT_EQ(orv::test::Process(keeper, &input.Record(), output.Fbo()), ffgl::kSuccess);
    }
    const std::size_t sharedWithKeepers = orv::SharedTargetCount();

    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.name);
        int failedFrames = 0;
        bool through = false;
        for (long n = 0; n < 20000 && !through; ++n) {
            FFInstanceID instance = orv::test::Instantiate({0, 0, kWidth, kHeight});
            ASSERT_NE(instance, nullptr);
            for (const auto& param : setting.params) {
                ASSERT_EQ(orv::test::SetParam(instance, param.first, param.second),
                          ffgl::kSuccess);
            }
            output.BindAsHostTarget();
            glViewport(3, 2, kWidth - 3, kHeight - 2);
            fxhost::SetContractDefaults();
            const fxhost::GlStateSnapshot hostState = fxhost::Capture();
            FFUInt32 result = 0;
            gInjected = false;
            gFailAfter = n;
            {
                CountingScope counting;
                result = orv::test::Process(instance, &input.Record(), output.Fbo());
            }
            gFailAfter = -1;
            through = !gInjected;
            if (result != ffgl::kSuccess) {
                ++failedFrames;
                EXPECT_TRUE(gInjected) << "a frame failed without a failed allocation";
            }
            EXPECT_EQ(fxhost::Diff(hostState, fxhost::Capture()), "") << "allocation " << n;
            EXPECT_EQ(fxhost::TakeGlErrors(), "") << "allocation " << n;
            EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
            if (HasFailure()) break;
        }
        EXPECT_TRUE(through) << "no frame got through";
        if (setting.buildsPrograms) {
            EXPECT_GT(failedFrames, 0) << "no allocation failure reached a frame";
        }
    }
    EXPECT_EQ(orv::SharedTargetCount(), sharedWithKeepers);
    for (FFInstanceID keeper : keepers) {
        EXPECT_EQ(orv::test::Deinstantiate(keeper), ffgl::kSuccess);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fxhost::SetContractDefaults();
    EXPECT_EQ(Minus(LiveNames(), before), "") << "names left behind by failed frames";
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), programsBefore);
    EXPECT_EQ(orv::SharedTargetCount(), 0u);
    input.Release();
    output.Release();
}

}  // namespace
