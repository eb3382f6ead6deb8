// The debris simulation on the GPU against the CPU reference, frame by frame.
//
// The unit is driven directly: the test writes the mask, physics and motion fields and the
// effect target itself, writes crafted pieces into the state, runs simulation frames and reads
// all four stages back after each. The reference runs alongside from its own state. Per slot and
// frame the two must agree within a float tolerance; a slot where they part is counted and taken
// over from the GPU, so one difference does not spread:
//   - a spawn decision (a free slot that spawned on one side only, or from another candidate,
//     or with other random draws): h21 turns a last-bit difference of its input into a
//     different value, so a rounding of its own can turn a rare candidate. (The reference
//     already folds constant factors into the hash the way the compiler does, see H21Scaled;
//     without that, most births would differ.) A small number of these is allowed.
//   - a live piece beyond the tolerance: mostly a body hit on a position that has drifted by
//     a last bit (see Agrees), or a threshold (the mask at 0.5, the floor line) crossed on one
//     side only; a very small number is allowed.
// A formula that differs from the design shows up as many such slots, not a few.
//
// Sections: scene (fields, effect, crafted pieces); comparison; tests.
#include "framework/debris/debris_unit.h"
#include "framework/debris/material_presets.h"
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
#include "host/screen_quad.h"
#include "support/debris_gl.h"
#include "support/debris_reference.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace cpuref = orv::cpuref;
namespace ref = orv::cpuref::debris;
using cpuref::Rgba;

// The effect target: 16:9, small enough for the CPU to keep up.
constexpr int kW = 320;
constexpr int kH = 180;
constexpr float kAspect = static_cast<float>(kW) / static_cast<float>(kH);
// Field grid of the crafted fields; the shader samples them in uv, so any size will do.
constexpr int kFieldW = 160;
constexpr int kFieldH = 90;

float Smooth(float e0, float e1, float x) { return cpuref::Smoothstep(e0, e1, x); }

// ---- Scene ---------------------------------------------------------------------------------------

// Distance from the performer's centre in units of its radius (0.25 frame heights), true space.
float BodyDistance(float u, float v)
{
    const float dx = (u - 0.5f) * kAspect;
    const float dy = v - 0.45f;
    return std::sqrt(dx * dx + dy * dy) / 0.25f;
}

// A round performer: a sharp mask, a wider small blur and a wide large blur whose 0.5 contour is
// the outline, so candidates near d = 1 are on the edge.
fxhost::ImageRGBA32F MaskField()
{
    return orv::test::FloatPicture(kFieldW, kFieldH, [](float u, float v) {
        const float d = BodyDistance(u, v);
        return Rgba{1.0f - Smooth(0.95f, 1.05f, d), 1.0f - Smooth(0.8f, 1.2f, d), 1.0f - Smooth(0.55f, 1.45f, d), 0.5f};
    });
}

// Body velocity (uv per second) that turns across the frame and fades outside the body, fast
// on the upper part and slow (below the throwing speed) on the lower part, where only drips fall.
fxhost::ImageRGBA32F PhysicsField()
{
    return orv::test::FloatPicture(kFieldW, kFieldH, [](float u, float v) {
        const float fade = (1.0f - Smooth(1.2f, 1.7f, BodyDistance(u, v))) * Smooth(0.3f, 0.5f, v);
        return Rgba{(0.45f * std::cos(4.0f * v) - 0.1f) * fade, (0.3f * std::sin(5.0f * u) + 0.15f) * fade, 0.0f, 0.0f};
    });
}

// A motion trail in stripes, so the motion test rejects some candidates.
fxhost::ImageRGBA32F MotionField()
{
    return orv::test::FloatPicture(kFieldW, kFieldH, [](float u, float v) {
        const float trail = 0.5f + 0.5f * std::sin(19.0f * u + 7.0f * v);
        return Rgba{trail, trail, 0.3f, 1.0f};
    });
}

// The effect's output: colourful and opaque on and around the performer, faint outside, so the
// effect's alpha test rejects candidates away from the body.
fxhost::ImageRGBA8 EffectPicture()
{
    return orv::test::PremultipliedPicture(kW, kH, [](float u, float v) {
        return Rgba{u, v, 0.5f, BodyDistance(u, v) < 1.3f ? 1.0f : 0.4f};
    });
}

// Crafted pieces in the first 48 slots, each aimed at a branch: resting on and falling onto the
// floor, hitting the side walls, inside the body moving in, too young for the body, flung out
// of the body's depth, about to leave the frame or to die. The other slots start free, one of
// them with a stale life scale that must read as 1.
ref::State CraftedState(const ref::Material& mt)
{
    ref::State s;
    const float sizeMid = (mt.mSizeMin + mt.mSizeMax) * 0.5f;
    for (int i = 0; i < 48; ++i) {
        const float fi = static_cast<float>(i);
        const float r1 = ref::H21(fi, 11.0f);
        const float r2 = ref::H21(fi, 12.0f);
        ref::Piece p;
        p.life = 0.2f + 0.7f * r1;
        p.grav = mt.mG * (0.8f + 0.4f * r2);
        if (mt.mG >= 0.0f && mt.mG < 0.5f) {
            p.grav = 0.02f + 0.12f * r2;
        }
        p.size = sizeMid * (0.5f + r2);
        p.sd = r1 * 97.0f;
        p.lifeS = 0.6f + 0.8f * r2;
        p.spin = (r1 - 0.5f) * 6.0f;
        p.tspd = (r2 - 0.5f) * 4.0f;
        p.tilt = r1 * 3.0f;
        p.ang = r2 * 2.0f;
        switch (i % 8) {
            case 0:  // falling onto the floor
                p.posX = 0.1f + 0.8f * r1;
                p.posY = 0.04f + 0.02f * r2;
                p.velX = (r2 - 0.5f);
                p.velY = -0.6f - r1;
                break;
            case 1:  // at rest on the floor
                p.posX = 0.1f + 0.8f * r2;
                p.posY = 0.03f + p.size * 0.5f;
                break;
            case 2:  // into the left or right wall
                p.posX = r1 < 0.5f ? 0.005f : 0.995f;
                p.posY = 0.5f + 0.3f * r2;
                p.velX = r1 < 0.5f ? -0.9f : 0.9f;
                p.velY = 0.2f;
                break;
            case 3:  // inside the body's edge, moving inwards
            case 4: {
                const float ang = 6.28318f * r1;
                p.posX = 0.5f + std::cos(ang) * 0.22f / kAspect;
                p.posY = 0.45f + std::sin(ang) * 0.22f;
                p.velX = -std::cos(ang) * 0.8f / kAspect;
                p.velY = -std::sin(ang) * 0.8f;
                p.z = (i % 8 == 4) ? 0.2f : -0.1f;
                break;
            }
            case 5:  // inside the body but too young, or out of the body's depth
                p.posX = 0.5f + 0.05f * r1;
                p.posY = 0.45f;
                p.velX = 0.3f;
                p.life = r2 < 0.5f ? 0.99f : 0.6f;
                p.z = r2 < 0.5f ? 0.0f : (r1 < 0.5f ? 0.35f : -0.4f);
                p.vz = (r1 - 0.5f) * 2.0f;
                break;
            case 6:  // about to leave the frame
                p.posX = r1 < 0.5f ? -0.19f : 1.19f;
                p.posY = 0.7f;
                p.velX = r1 < 0.5f ? -2.0f : 2.0f;
                break;
            default:  // about to die of age
                p.posX = 0.3f;
                p.posY = 0.8f;
                p.life = 0.004f;
                break;
        }
        ref::SetPiece(s, i, p);
    }
    ref::Piece stale;
    stale.lifeS = 0.05f;
    ref::SetPiece(s, 60, stale);
    return s;
}

// ---- Comparison ----------------------------------------------------------------------------------

const char* const kChannelNames[16] = {"pos.x", "pos.y", "vel.x", "vel.y", "life", "grav", "ang", "spin",
                                       "size", "sd", "spawned", "lifeS", "z", "vz", "tilt", "tspd"};

// Agreement of one channel after a run of frames, float32 on both sides. Positions get 1e-3
// (a thousandth of the frame height): the exact drag step adds gv dt and (vPrev - gv) tau (1 - k),
// two terms of up to 0.7 that nearly cancel for heavy pieces, so the last bit of exp(-dt / tau),
// where llvmpipe and the C library may differ, moves the position by up to 2e-5 a frame, and
// that adds up. Everything else gets 5e-4 plus 1e-3 of its size: a body hit turns a
// position difference of that order into a slightly different normal.
bool Agrees(int channel, float gpu, float cpu)
{
    const float absolute = channel < 2 ? 1e-3f : 5e-4f;
    return std::fabs(gpu - cpu) <= absolute + 1e-3f * std::fabs(cpu);
}

struct RunFigures {
    int frames = 0;
    int liveSlotFrames = 0;
    int spawnsGpu = 0;
    int spawnFlips = 0;
    int liveDivergences = 0;
    std::array<float, 16> maxDiff{};
    std::string firstDivergence;
};

// Compares the GPU's new state with the reference's, slot by slot; takes over every slot that
// differs and records why.
void CompareFrame(const ref::State& gpu, ref::State* cpu, const std::array<ref::SlotTrace, ref::kPieces>& traces,
                  int frame, RunFigures* fig)
{
    for (int i = 0; i < ref::kPieces; ++i) {
        const ref::Piece g = ref::GetPiece(gpu, i);
        const ref::Piece c = ref::GetPiece(*cpu, i);
        const float* gv = &g.posX;
        const float* cv = &c.posX;
        bool same = true;
        int worst = 0;
        for (int ch = 0; ch < 16; ++ch) {
            if (!Agrees(ch, gv[ch], cv[ch])) {
                same = false;
                worst = ch;
            }
        }
        fig->spawnsGpu += g.spawned > 0.5f ? 1 : 0;
        const ref::SlotTrace& t = traces[static_cast<size_t>(i)];
        fig->liveSlotFrames += t.wasLive ? 1 : 0;
        if (same) {
            for (int ch = 0; ch < 16; ++ch) {
                fig->maxDiff[static_cast<size_t>(ch)] =
                    std::max(fig->maxDiff[static_cast<size_t>(ch)], std::fabs(gv[ch] - cv[ch]));
            }
            continue;
        }
        if (t.wasLive) {
            ++fig->liveDivergences;
        } else {
            ++fig->spawnFlips;
        }
        if (fig->firstDivergence.empty()) {
            char text[256];
            std::snprintf(text, sizeof text, "frame %d slot %d (%s): %s gpu %.7g cpu %.7g", frame, i,
                          t.wasLive ? "live" : "free", kChannelNames[worst], gv[worst], cv[worst]);
            fig->firstDivergence = text;
        }
        ref::SetPiece(*cpu, i, g);
    }
}

class DebrisSim : public orv::test::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        std::string error;
        ASSERT_TRUE(quad_.Initialise());
        mask_ = ToFloat(MaskField());
        phys_ = ToFloat(PhysicsField());
        motion_ = ToFloat(MotionField());
        effect_ = EffectPicture();
        ASSERT_TRUE(maskTex_.Upload(MaskField(), 0, 0, {0, 0, 0, 0}, &error)) << error;
        ASSERT_TRUE(physTex_.Upload(PhysicsField(), 0, 0, {0, 0, 0, 0}, &error)) << error;
        ASSERT_TRUE(motionTex_.Upload(MotionField(), 0, 0, {0, 0, 0, 0}, &error)) << error;
        fx_ = orv::test::ToFloatImage(effect_);
    }
    void TearDown() override
    {
        unit_.Release();
        quad_.release();
        maskTex_.Release();
        physTex_.Release();
        motionTex_.Release();
        GlTest::TearDown();
    }

    static cpuref::Image ToFloat(const fxhost::ImageRGBA32F& img) { return orv::test::ToFloatImage(img); }

    struct Run {
        int material = 2;  // the option value: preset material - 2
        float amount = 0.6f;
        float collide = 1.0f;
        float ground = 1.0f;
        float inertia = 1.2f;
        bool motion = false;
        int frames = 45;
        std::function<float(int)> dt = [](int) { return 1.0f / 60.0f; };
    };

    orv::FrameContext Context(const Run& run) const
    {
        orv::FrameContext ctx;
        ctx.maskField = maskTex_.Handle();
        ctx.physicsField = physTex_.Handle();
        ctx.motionField = run.motion ? motionTex_.Handle() : 0;
        ctx.hostViewport[2] = kW;
        ctx.hostViewport[3] = kH;
        return ctx;
    }

    static orv::DebrisSettings Settings(const Run& run)
    {
        orv::DebrisSettings settings;
        settings.material = run.material;
        settings.amount = run.amount;
        settings.collide = run.collide;
        settings.ground = run.ground;
        settings.inertia = run.inertia;
        return settings;
    }

    // The reference's inputs for the same scene and parameters; the seed and dt are per frame.
    ref::SimInputs Inputs(const Run& run) const
    {
        ref::SimInputs in;
        in.fx = &fx_;
        in.field = &mask_;
        in.phys = &phys_;
        in.motion = &motion_;
        in.useMotion = run.motion ? 1.0f : 0.0f;
        in.amount = run.amount;
        in.inertia = run.inertia;
        in.aspect = kAspect;
        in.mFloor = run.ground;
        in.material = ref::kMaterials[static_cast<size_t>(run.material - 2)];
        in.mCollide = in.material.mCollide * run.collide;
        return in;
    }

    // Prepares the unit, writes the scene and the crafted pieces, then runs and compares.
    RunFigures Play(const Run& run)
    {
        RunFigures fig;
        orv::FrameContext ctx = Context(run);
        const orv::DebrisSettings settings = Settings(run);
        ref::SimInputs in = Inputs(run);
        EXPECT_TRUE(unit_.Prepare(kW, kH));
        orv::DebrisView view = unit_.View();
        orv::test::WriteTexture(view.effectTexture, effect_);
        ref::State cpu = CraftedState(in.material);
        orv::test::WriteState(view.stageTexture[view.side], cpu);

        for (int f = 0; f < run.frames; ++f) {
            ctx.frameDt = run.dt(f);
            unit_.Simulate(ctx, quad_, settings);
            view = unit_.View();
            // The seed as the unit sent it; its formula is pinned separately.
            in.seed = view.lastSeed;
            in.dt = ctx.frameDt;
            std::array<ref::SlotTrace, ref::kPieces> traces;
            cpu = ref::Simulate(cpu, in, &traces);
            const ref::State gpu = orv::test::ReadState(view.stageTexture[view.side ^ 1]);
            CompareFrame(gpu, &cpu, traces, f, &fig);
            unit_.FlipSide();
            ++fig.frames;
        }
        return fig;
    }

    static void Print(const char* name, const RunFigures& fig)
    {
        std::printf("%-22s %3d frames, %5d live slot-frames, %4d spawns, %d spawn flips, %d live divergences\n",
                    name, fig.frames, fig.liveSlotFrames, fig.spawnsGpu, fig.spawnFlips, fig.liveDivergences);
        std::printf("    max |gpu - cpu|:");
        for (int ch = 0; ch < 16; ++ch) {
            std::printf(" %s %.2g", kChannelNames[ch], fig.maxDiff[static_cast<size_t>(ch)]);
        }
        std::printf("\n");
        if (!fig.firstDivergence.empty()) {
            std::printf("    first difference: %s\n", fig.firstDivergence.c_str());
        }
    }

    orv::DebrisUnit unit_;
    ffglex::ScreenQuad quad_;
    fxhost::HostTexture maskTex_, physTex_, motionTex_;
    fxhost::ImageRGBA8 effect_;
    cpuref::Image mask_, phys_, motion_, fx_;
};

// ---- Tests ----------------------------------------------------------------------------------------

// Allowed differences per run of about 4000 live slot-frames and 50 to 130 births (see the
// file comment). Measured with Mesa's llvmpipe: no spawn decision and at most 2 live slots per
// run differ; a formula that departs from the design makes hundreds.
constexpr int kMaxSpawnFlips = 3;
constexpr int kMaxLiveDivergences = 6;

TEST_F(DebrisSim, EveryMaterialMatchesTheReference)
{
    static const char* const kNames[10] = {"Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                                           "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"};
    for (int preset = 0; preset < 10; ++preset) {
        SCOPED_TRACE(kNames[preset]);
        Run run;
        run.material = preset + 2;
        const RunFigures fig = Play(run);
        Print(kNames[preset], fig);
        EXPECT_GT(fig.spawnsGpu, 0);
        EXPECT_LE(fig.spawnFlips, kMaxSpawnFlips) << fig.firstDivergence;
        EXPECT_LE(fig.liveDivergences, kMaxLiveDivergences) << fig.firstDivergence;
    }
}

TEST_F(DebrisSim, ParametersMotionAndFrameTimesMatchTheReference)
{
    struct Case {
        const char* name;
        std::function<void(Run&)> change;
    };
    const Case cases[] = {
        {"motion field on", [](Run& r) { r.motion = true; }},
        {"half collision", [](Run& r) { r.collide = 0.5f; }},
        {"collision off", [](Run& r) { r.collide = 0.0f; }},
        {"no ground", [](Run& r) { r.ground = 0.0f; }},
        {"little inertia", [](Run& r) { r.inertia = 0.3f; }},
        {"full spawn amount", [](Run& r) { r.amount = 1.0f; }},
        {"uneven frame times", [](Run& r) { r.dt = [](int f) { return f % 3 == 0 ? 1.0f / 15.0f : 1.0f / 240.0f; }; }},
        {"Water at 30 fps", [](Run& r) { r.material = 5; r.dt = [](int) { return 1.0f / 30.0f; }; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run run;
        run.material = 3;  // Solid: bounces, spins and tumbles
        c.change(run);
        const RunFigures fig = Play(run);
        Print(c.name, fig);
        EXPECT_LE(fig.spawnFlips, kMaxSpawnFlips) << fig.firstDivergence;
        EXPECT_LE(fig.liveDivergences, kMaxLiveDivergences) << fig.firstDivergence;
    }
}

TEST_F(DebrisSim, FirstFrameUsesTheFirstSeed)
{
    // A new unit's first frame: what spawns must be what the reference spawns with seed
    // 1 x 0.61803 + 1, not taken from the unit this time.
    Run run;
    run.material = 11;  // Digital
    run.amount = 1.0f;
    ASSERT_TRUE(unit_.Prepare(kW, kH));
    ASSERT_EQ(0u, unit_.View().frameCounter);
    orv::test::WriteTexture(unit_.View().effectTexture, effect_);
    unit_.Simulate(Context(run), quad_, Settings(run));
    const orv::DebrisView view = unit_.View();
    const ref::State gpu = orv::test::ReadState(view.stageTexture[view.side ^ 1]);

    ref::SimInputs in = Inputs(run);
    in.seed = 1.0f * 0.61803f + 1.0f;
    std::array<ref::SlotTrace, ref::kPieces> traces;
    ref::State cpu = ref::Simulate(ref::State{}, in, &traces);
    RunFigures fig;
    CompareFrame(gpu, &cpu, traces, 0, &fig);
    EXPECT_GT(fig.spawnsGpu, 10);
    EXPECT_LE(fig.spawnFlips, kMaxSpawnFlips) << fig.firstDivergence;
}

// Every field of every preset, against the reference's own copy typed in from the design.
TEST(DebrisPresets, TableHoldsTheDesignValues)
{
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const ref::Material& want = ref::kMaterials[static_cast<size_t>(i)];
        const orv::MaterialPreset& got = orv::kMaterialPresets[i];
        const float wantF[] = {want.mG, want.mTau, want.mInherit, want.mPop, want.mSpin, want.mFlutA,
                               want.mFlutW, want.mStretch, want.mExpand, want.mTwinkle, want.mAdditive,
                               want.mLife, want.mSizeMin, want.mSizeMax, want.mSpawn, want.mDrip,
                               want.mQuant, want.mTurb, want.mSizeBy, want.mRest, want.mFric, want.mCollide};
        const float gotF[] = {got.mG, got.mTau, got.mInherit, got.mPop, got.mSpin, got.mFlutA,
                              got.mFlutW, got.mStretch, got.mExpand, got.mTwinkle, got.mAdditive,
                              got.mLife, got.mSizeMin, got.mSizeMax, got.mSpawn, got.mDrip,
                              got.mQuant, got.mTurb, got.mSizeBy, got.mRest, got.mFric, got.mCollide};
        for (size_t f = 0; f < sizeof wantF / sizeof wantF[0]; ++f) {
            EXPECT_EQ(wantF[f], gotF[f]) << "field " << f;
        }
        EXPECT_EQ(want.mShape, got.mShape);
    }
}

}  // namespace
