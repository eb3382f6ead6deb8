// The temporal buffers an effect can switch on, seen in its output: a probe effect
// (support/temporal_effects.h) draws the echo history, the state of its last state pass and the
// pre-pass into a float framebuffer, and each test plays a clip with the host clock and bar
// phase it needs. The effect objects are driven in-process the way the kit drives them (set
// time and beat, process a frame), so the unit's view can be read next to the output.
//
// Output pixels read: bottom half quarter i at (80 i + 40, 12), top half quarter q at
// (80 q + 40, 36) of a 320 x 48 output.
//
// Sections: rig; echo history; state passes; pre-pass; bar clock and clamps; failures and the
// host's GL state.
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "support/temporal_effects.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using orv::test::TemporalProbeConfig;
using orv::test::TemporalProbeEffect;

constexpr int kW = 320;
constexpr int kH = 48;
constexpr double kStep60 = 1.0 / 60.0;

// ---- Rig ------------------------------------------------------------------------------------

struct Echo {
    int frame;  // the mark of the frame the slot holds
    float age, count, beat;
};

// One probe effect after GL setup, a float output of kW x kH and a host clock. Each frame's
// input is a uniform picture whose red byte is the frame's mark, so an echo names its frame.
class ProbeRig {
public:
    ~ProbeRig() {
        if (fx_) fx_->GlRelease();
        output_.Release();
        input_.Release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fxhost::SetContractDefaults();
    }

    bool Init(const TemporalProbeConfig& config, std::string* error) {
        fx_ = std::make_unique<TemporalProbeEffect>(config);
        if (!fx_->GlSetup({0, 0, kW, kH})) {
            *error = "GL setup of the probe effect failed";
            fx_.reset();
            return false;
        }
        return output_.Create(kW, kH, fxhost::ColorFormat::kRGBA32F, error);
    }

    TemporalProbeEffect& Fx() { return *fx_; }
    FXBaseProbe Probe() const { return FXBaseProbe(*fx_); }
    orv::TemporalBuffersView Buffers() const { return Probe().TemporalBuffers(); }
    double Time() const { return time_; }

    bool Set(const char* name, float value) {
        for (FFUInt32 i = 0; i < fx_->GetNumParams(); ++i) {
            if (fx_->GetParam(i)->GetName() == name) {
                return fx_->SetParamValue(i, value) == ffgl::kSuccess;
            }
        }
        ADD_FAILURE() << "no parameter named " << name;
        return false;
    }

    // One frame `step` seconds after the previous one (the first frame at 50 s). `viewport`
    // overrides the host viewport (it may reach beyond the output).
    bool Frame(double step = kStep60, float barPhase = 0.0f, const int* viewport = nullptr) {
        if (frames_ > 0) time_ += step;
        const auto mark = static_cast<std::uint8_t>(frames_ % 256);
        ++frames_;
        std::string error;
        if (!input_.Upload(fxhost::ImageRGBA8(kW, kH, mark, 40, 80, 255), 0, 0, {0, 0, 0, 0},
                           &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        fx_->SetHostTime(time_);
        fx_->SetBeatInfo(120.0f, barPhase);
        output_.BindAsHostTarget();
        if (viewport) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        FFGLTextureStruct record = input_.Record();
        FFGLTextureStruct* inputs[1] = {&record};
        const ProcessOpenGLStruct frame{1, inputs, output_.Fbo()};
        fxhost::GlStateSnapshot handed;
        if (checkHostState_) {
            fxhost::SetContractDefaults();
            handed = fxhost::Capture();
        }
        const FFUInt32 result = fx_->ProcessFrame(frame);
        if (checkHostState_) hostStateDiff_ = fxhost::Diff(handed, fxhost::Capture());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(result, ffgl::kSuccess) << "frame " << frames_ - 1;
        last_ = output_.ReadRGBA32F();
        return result == ffgl::kSuccess;
    }
    int Mark() const { return (frames_ - 1) % 256; }
    // Compares the GL state around each process call (the host's side of the contract).
    void CheckHostState(bool on) { checkHostState_ = on; }
    const std::string& HostStateDiff() const { return hostStateDiff_; }

    const float* Bottom(int quarter) const { return last_.At(80 * quarter + 40, 12); }
    const float* Top(int quarter) const { return last_.At(80 * quarter + 40, 36); }
    const float* At(int x, int y) const { return last_.At(x, y); }
    Echo EchoOf(int i) const {
        const float* p = Bottom(i);
        return {static_cast<int>(std::lround(p[0])), p[1], p[2], p[3]};
    }

private:
    std::unique_ptr<TemporalProbeEffect> fx_;
    fxhost::OutputFramebuffer output_;
    fxhost::HostTexture input_;
    fxhost::ImageRGBA32F last_;
    double time_ = 50.0;
    int frames_ = 0;
    bool checkHostState_ = false;
    std::string hostStateDiff_;
};

#define ASSERT_PROBE(rig, config)                                    \
    do {                                                             \
        std::string probeError;                                      \
        ASSERT_TRUE((rig).Init((config), &probeError)) << probeError; \
    } while (0)

// The program cache shares programs only while an instance holds them: one probe effect with
// the default configuration stays set up for the whole process, so each test links nothing
// again for it.
void KeepProgramsWarm() {
    static TemporalProbeEffect* anchor = [] {
        auto* effect = new TemporalProbeEffect;
        return effect->GlSetup({0, 0, kW, kH}) ? effect : nullptr;
    }();
    ASSERT_NE(anchor, nullptr);
}

class TemporalBuffers : public orv::test::GlTest {
protected:
    void SetUp() override {
        orv::test::GlTest::SetUp();
        KeepProgramsWarm();
    }
};

// The frame marks the four echoes hold, newest first.
std::vector<int> EchoFrames(const ProbeRig& rig) {
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(rig.EchoOf(i).frame);
    return frames;
}

// ---- Echo history ---------------------------------------------------------------------------

TEST_F(TemporalBuffers, EchoHistoryStartsFullAndCapturesEverySixthOrSeventhFrame) {
    // History depth 4, 0.1 s between captures, 60 frames per second.
    ProbeRig rig;
    ASSERT_PROBE(rig, TemporalProbeConfig{});
    ASSERT_TRUE(rig.Frame());
    // The first frame fills every slot with itself.
    EXPECT_EQ(EchoFrames(rig), (std::vector<int>{0, 0, 0, 0}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.EchoOf(i).age, 0.0f) << "echo " << i;
        EXPECT_EQ(rig.EchoOf(i).count, 4.0f) << "echo " << i;
    }
    EXPECT_EQ(rig.Buffers().historySize, (orv::Size{kW / 2, kH / 2}));

    // Captures, newest first, with their host times; the refill counts as four of frame 0.
    std::vector<std::pair<int, double>> captures(4, {0, rig.Time()});
    std::vector<int> gaps;
    int lastCaptureFrame = 0;
    for (int n = 1; n <= 40; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        ASSERT_TRUE(rig.Frame());
        if (rig.EchoOf(0).frame == n) {
            captures.insert(captures.begin(), {n, rig.Time()});
            gaps.push_back(n - lastCaptureFrame);
            lastCaptureFrame = n;
        }
        for (int i = 0; i < 4; ++i) {
            const Echo echo = rig.EchoOf(i);
            EXPECT_EQ(echo.frame, captures[i].first) << "echo " << i;
            // Ages are host-time differences stored in float: a few float steps at 0.4 s.
            EXPECT_NEAR(echo.age, rig.Time() - captures[i].second, 1e-5) << "echo " << i;
        }
    }
    std::string spacing;
    for (int gap : gaps) {
        spacing += " " + std::to_string(gap);
        EXPECT_TRUE(gap == 6 || gap == 7) << "a capture after " << gap << " frames";
    }
    std::printf("[ measured ] frames between captures:%s\n", spacing.c_str());
    EXPECT_GE(gaps.size(), 5u);
}

TEST_F(TemporalBuffers, PausesAndJumpsBackDecideBetweenRefillAndOneCapture) {
    struct Case {
        const char* name;
        double gap;   // host time from the previous frame to the frame after the pause
        bool refill;  // else the frame captures into the oldest slot only
    };
    const Case cases[] = {
        {"a pause of 2 s refills", 2.0, true},
        {"a pause of 1 s replaces only the oldest slot", 1.0, false},
        {"a jump back in host time refills", -3.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRig rig;
        ASSERT_PROBE(rig, TemporalProbeConfig{});
        // The first frame and three captures, one every sixth or seventh frame.
        for (int n = 0; n < 22; ++n) ASSERT_TRUE(rig.Frame());
        const std::vector<int> before = EchoFrames(rig);
        ASSERT_EQ(std::set<int>(before.begin(), before.end()).size(), 4u)
            << "the history should hold four different frames before the pause";
        ASSERT_TRUE(rig.Frame(c.gap));
        const std::vector<int> after = EchoFrames(rig);
        if (c.refill) {
            EXPECT_EQ(after, std::vector<int>(4, rig.Mark()));
            for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.EchoOf(i).age, 0.0f) << "echo " << i;
        } else {
            EXPECT_EQ(after, (std::vector<int>{rig.Mark(), before[0], before[1], before[2]}));
            EXPECT_EQ(rig.EchoOf(0).age, 0.0f);
            EXPECT_GE(rig.EchoOf(1).age, 1.0f) << "the pause is part of the age";
        }
    }
}

TEST_F(TemporalBuffers, DepthTwoRepeatsTheOlderFrameInTheHigherEchoes) {
    TemporalProbeConfig config;
    config.historyDepth = 2;
    ProbeRig rig;
    ASSERT_PROBE(rig, config);
    for (int n = 0; n < 9; ++n) ASSERT_TRUE(rig.Frame());  // frame 0, then one capture
    const std::vector<int> frames = EchoFrames(rig);
    ASSERT_NE(frames[0], frames[1]) << "no capture after the first frame";
    EXPECT_EQ(frames[1], 0);
    EXPECT_EQ(frames[2], frames[1]);
    EXPECT_EQ(frames[3], frames[1]);
    EXPECT_EQ(rig.EchoOf(3).age, rig.EchoOf(1).age);
    EXPECT_EQ(rig.EchoOf(0).count, 2.0f);
}

TEST_F(TemporalBuffers, DelayParameterSetsTheIntervalAndIsRaisedToTwoHundredths) {
    struct Case {
        const char* name;
        bool delayParameter;
        float delay;
        std::set<int> gaps;  // frames between captures at 60 fps
    };
    const Case cases[] = {
        // 1/60 s would capture every frame; 0.02 s takes two.
        {"Delay 0.001 s is raised to 0.02 s", true, 0.001f, {2}},
        {"Delay 0.04 s", true, 0.04f, {3}},
        {"without Delay the configured 0.1 s applies", false, 0.0f, {6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalProbeConfig config;
        config.delayParameter = c.delayParameter;
        ProbeRig rig;
        ASSERT_PROBE(rig, config);
        if (c.delayParameter) {
            ASSERT_TRUE(rig.Set("Delay", c.delay));
        }
        int lastCapture = 0;
        int captures = 0;
        for (int n = 0; n < 20; ++n) {
            ASSERT_TRUE(rig.Frame());
            if (n > 0 && rig.EchoOf(0).frame == n) {
                EXPECT_EQ(c.gaps.count(n - lastCapture), 1u) << "capture at frame " << n;
                lastCapture = n;
                ++captures;
            }
        }
        EXPECT_GE(captures, 2);
    }
}

// ---- State passes ---------------------------------------------------------------------------

TEST_F(TemporalBuffers, StatePassesReadThePassBeforeThemAndResetAfterAGap) {
    // Three passes a frame, each writing the state it read plus one: the last pass of a frame
    // holds 3 x the passes since the reset only if pass 0 read the previous frame's last pass
    // and passes 1 and 2 read passes 0 and 1. The main pass shows that last pass (iteration
    // number 2, written as 3).
    struct Step {
        const char* name;
        double step;
        float counter;
        double stateDt;
    };
    const Step steps[] = {
        {"first frame starts from zero", kStep60, 3.0f, 1.0 / 60.0},
        {"60 fps", kStep60, 6.0f, 1.0 / 60.0},
        {"30 fps", 1.0 / 30.0, 9.0f, 1.0 / 30.0},
        {"a gap of 0.5 s is clamped to 1/15", 0.5, 12.0f, 1.0 / 15.0},
        {"1 ms is clamped to 1/240", 0.001, 15.0f, 1.0 / 240.0},
        {"a gap over 1 s resets to zero", 1.2, 3.0f, 1.0 / 60.0},
        {"after the reset", kStep60, 6.0f, 1.0 / 60.0},
        {"a jump back resets", -2.0, 3.0f, 1.0 / 60.0},
    };
    ProbeRig rig;
    ASSERT_PROBE(rig, TemporalProbeConfig{});
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(rig.Frame(s.step));
        const float* state = rig.Top(0);
        EXPECT_EQ(state[0], s.counter);
        EXPECT_EQ(state[1], 3.0f) << "the main pass reads the last pass";
        EXPECT_EQ(state[2], static_cast<float>(kW)) << "state pass resolution: host viewport";
        // stateDt as the main pass got it; a float of the clamped host-time difference.
        EXPECT_NEAR(rig.Top(1)[0], s.stateDt, 1e-6);
        EXPECT_EQ(rig.Buffers().stateDt, rig.Top(1)[0]);
        // The whole state buffer holds the same counter: no texel was skipped or read
        // from elsewhere.
        for (int x = 0; x < 80; x += 7) {
            ASSERT_EQ(rig.At(x, 30)[0], s.counter) << "x " << x;
        }
    }
    EXPECT_EQ(rig.Top(1)[1], static_cast<float>(kW));
    EXPECT_EQ(rig.Top(1)[2], static_cast<float>(kH));
}

TEST_F(TemporalBuffers, StateScaleSizesTheBufferFromTheHostViewport) {
    TemporalProbeConfig config;
    config.stateScale = 0.25f;
    config.stateIterations = 1;
    ProbeRig rig;
    ASSERT_PROBE(rig, config);
    ASSERT_TRUE(rig.Frame());
    ASSERT_TRUE(rig.Frame());
    EXPECT_EQ(rig.Buffers().stateSize, (orv::Size{80, 12}));
    EXPECT_EQ(rig.Top(1)[1], 80.0f);
    EXPECT_EQ(rig.Top(1)[2], 12.0f);
    EXPECT_EQ(rig.Top(0)[0], 2.0f) << "one pass a frame";
    EXPECT_EQ(rig.Top(0)[1], 1.0f);
}

// ---- Pre-pass -------------------------------------------------------------------------------

TEST_F(TemporalBuffers, PrePassSizeFollowsTheInternalRenderSizeAndTheFixedCellSize) {
    struct Case {
        const char* name;
        int viewport[4];
        int cellWidth, cellHeight;
        float renderScale;
        orv::Size size;
        unsigned format;
    };
    const Case cases[] = {
        // Height 720 is not above 720: the scale becomes 1.
        {"1280 x 720", {0, 0, 1280, 720}, 0, 0, 1.0f, {1280, 720}, GL_RGBA16F},
        // 1920 x 1080 before the budget of 1,036,800, then 1 / sqrt(2) per side, truncated.
        {"3840 x 2160", {0, 0, 3840, 2160}, 0, 0, 1.0f, {1357, 763}, GL_RGBA16F},
        // "50%" of 640 x 360: the internal size 320 x 180 at scale 1.
        {"50% of 640 x 360", {0, 0, 640, 360}, 0, 0, 3.0f, {320, 180}, GL_RGBA16F},
        {"a fixed cell size", {0, 0, kW, kH}, 40, 6, 1.0f, {40, 6}, GL_RGBA32F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalProbeConfig config;
        config.historyDepth = 0;
        config.state = false;
        config.preCellWidth = c.cellWidth;
        config.preCellHeight = c.cellHeight;
        ProbeRig rig;
        ASSERT_PROBE(rig, config);
        ASSERT_TRUE(rig.Set("Render_Scale", c.renderScale));
        // The host viewport may reach past the small output: the pass sizes follow it while
        // the main pass draws only what the output holds.
        ASSERT_TRUE(rig.Frame(kStep60, 0.0f, c.viewport));
        const orv::TemporalBuffersView view = rig.Buffers();
        EXPECT_EQ(view.preSize, c.size);
        EXPECT_EQ(view.preFormat, c.format);
        EXPECT_EQ(rig.Probe().LastFrame().preTexture, view.preTexture);
    }
}

TEST_F(TemporalBuffers, MainPassReadsThePrePassAtItsLowResolution) {
    // A fixed 40 x 6 pre-pass in 32-bit floats: each of its texels holds the centre of the
    // texel it was drawn at, so preCell shows that coordinate in blocks of 8 x 8 output pixels.
    TemporalProbeConfig config;
    config.preCellWidth = 40;
    config.preCellHeight = 6;
    ProbeRig rig;
    ASSERT_PROBE(rig, config);
    ASSERT_TRUE(rig.Frame());
    for (int y = 24; y < kH; y += 5) {
        for (int x = 160; x < 240; x += 3) {
            const float* p = rig.At(x, y);
            ASSERT_EQ(p[0], std::floor((x + 0.5f) / kW * 40.0f) + 0.5f) << x << "," << y;
            ASSERT_EQ(p[1], std::floor((y + 0.5f) / kH * 6.0f) + 0.5f) << x << "," << y;
            ASSERT_EQ(p[3], static_cast<float>(kW)) << "pre-pass resolution: internal size";
        }
    }
    EXPECT_EQ(rig.Top(3)[0], 40.0f);
    EXPECT_EQ(rig.Top(3)[1], 6.0f);
}

// ---- Bar clock and clamps -------------------------------------------------------------------

TEST_F(TemporalBuffers, BeatClockAcrossABarWrapIsTheSameInEveryPass) {
    TemporalProbeConfig config;
    config.preCellWidth = 40;  // 32-bit floats: the pre-pass keeps beatClock exactly
    config.preCellHeight = 6;
    ProbeRig rig;
    ASSERT_PROBE(rig, config);
    const float phases[] = {0.9f, 0.97f, 0.02f, 0.5f};
    const float expected[] = {0.9f, 0.97f, 1.02f, 1.5f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("phase " + std::to_string(phases[i]));
        ASSERT_TRUE(rig.Frame(kStep60, phases[i]));
        const float main = rig.Bottom(0)[3];
        EXPECT_NEAR(main, expected[i], 1e-6f);
        EXPECT_EQ(rig.Top(3)[2], main) << "main pass, top";
        EXPECT_EQ(rig.Top(2)[2], main) << "pre-pass";
        // The state is half float: its copy of beatClock is the nearest half.
        EXPECT_NEAR(rig.Top(0)[3], main, 1e-3f) << "state pass";
    }
}

TEST_F(TemporalBuffers, EntryPointClampsKeepStateAndPrePassInsideHalfFloatRange) {
    ProbeRig rig;
    ASSERT_PROBE(rig, TemporalProbeConfig{});
    ASSERT_TRUE(rig.Set("Overflow", 1.0f));
    ASSERT_TRUE(rig.Frame());
    // Half floats near 65000 step by 32: the clamp's 65000 is stored as 64992 or 65024,
    // finite and far below the largest half, 65504.
    const float* state = rig.Top(0);
    const float* pre = rig.Top(2);
    const float expected[2][4] = {{65000.0f, 0.0f, 65000.0f, 0.0f},
                                  {65000.0f, -65000.0f, 65000.0f, -65000.0f}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(state[c], expected[0][c], 32.0f) << "state channel " << c;
        EXPECT_NEAR(pre[c], expected[1][c], 32.0f) << "pre-pass channel " << c;
    }
}

// ---- Failures and the host's GL state -------------------------------------------------------
//
// A buffer that cannot be created: GLEW's glGenFramebuffers pointer is swapped, while a test
// asks, for one that hands out no name, so every render target made in that frame fails.

PFNGLGENFRAMEBUFFERSPROC gRealGenFramebuffers = nullptr;
void GLAPIENTRY NoFramebuffers(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}

TEST_F(TemporalBuffers, AFailedBufferIsSkippedForTheFrameAndMadeAgainTheNext) {
    ProbeRig rig;
    ASSERT_PROBE(rig, TemporalProbeConfig{});
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(rig.Frame());
    // A smaller host viewport makes every buffer take a new size, and creation fails.
    const int smaller[4] = {0, 0, kW / 2, kH / 2};
    gRealGenFramebuffers = __glewGenFramebuffers;
    __glewGenFramebuffers = NoFramebuffers;
    const bool rendered = rig.Frame(kStep60, 0.0f, smaller);
    __glewGenFramebuffers = gRealGenFramebuffers;
    ASSERT_TRUE(rendered) << "a missing buffer must not fail the frame";
    orv::TemporalBuffersView view = rig.Buffers();
    EXPECT_EQ(view.historySize, orv::Size{});
    EXPECT_EQ(view.stateSize, orv::Size{});
    EXPECT_EQ(view.preSize, orv::Size{});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(view.history[i], 0u) << "slot " << i;
    EXPECT_EQ(view.stateTexture, 0u);
    EXPECT_EQ(view.preTexture, 0u);
    const orv::FrameContext& skipped = rig.Probe().LastFrame();
    EXPECT_EQ(skipped.echoCount, 0) << "echoes bound without a history";
    EXPECT_EQ(skipped.stateTexture, 0u);
    EXPECT_EQ(skipped.preTexture, 0u);

    // The next frame makes them at the new size and starts over: a refilled history and a
    // state read from zero.
    ASSERT_TRUE(rig.Frame(kStep60, 0.0f, smaller));
    view = rig.Buffers();
    EXPECT_EQ(view.historySize, (orv::Size{kW / 4, kH / 4}));
    EXPECT_EQ(view.stateSize, (orv::Size{kW / 2, kH / 2}));
    EXPECT_EQ(view.preSize, (orv::Size{kW / 2, kH / 2}));
    // The main pass now draws a kW / 2 x kH / 2 viewport: quarters of 40 x 12 pixels.
    const float* echo3 = rig.At(3 * 40 + 20, 6);
    EXPECT_EQ(std::lround(echo3[0]), rig.Mark()) << "the history was refilled";
    EXPECT_EQ(echo3[1], 0.0f);
    EXPECT_EQ(rig.At(20, 18)[0], 3.0f) << "the state starts from zero again";
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
}

TEST_F(TemporalBuffers, HostGlStateComesBackUnchangedWithEveryBufferOn) {
    // The frames that create the buffers, refill the history and reset the state, captures,
    // and a pause that does both again, each from a host viewport with an offset.
    ProbeRig rig;
    ASSERT_PROBE(rig, TemporalProbeConfig{});
    rig.CheckHostState(true);
    const int viewport[4] = {3, 2, kW - 3, kH - 2};
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        ASSERT_TRUE(rig.Frame(n == 5 ? 2.0 : kStep60, 0.25f, viewport));
        EXPECT_EQ(rig.HostStateDiff(), "");
        EXPECT_EQ(fxhost::TakeGlErrors(), "");
    }
    EXPECT_NE(rig.Probe().LastFrame().echoCount, 0);
    EXPECT_NE(rig.Probe().LastFrame().stateTexture, 0u);
    EXPECT_NE(rig.Probe().LastFrame().preTexture, 0u);
}

}  // namespace
