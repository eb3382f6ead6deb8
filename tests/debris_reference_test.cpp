// Pins the debris reference with values worked out by hand from the debris design, so that a GPU
// test failing against it points at the shader. Expected numbers were computed separately in
// double precision; tolerances cover single-precision rounding only.
//
// Sections: hash and seed; live pieces (drag, body, floor, walls, life); spawning; atlas;
// render.
#include "support/debris_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace orv {
namespace cpuref {
namespace debris {
namespace {

constexpr float kDt = 1.0f / 60.0f;

Image Uniform(Rgba c, int w = 32, int h = 16) { return Image(w, h, c); }

// A field whose channels are functions of the texel centre.
Image FieldOf(int w, int h, const std::function<Rgba(float, float)>& f)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.Set(x, y, f((x + 0.5f) / static_cast<float>(w), (y + 0.5f) / static_cast<float>(h)));
        }
    }
    return img;
}

// Inputs with nothing in them: no person, a still body, an empty effect.
struct Scene {
    Image fx = Uniform({});
    Image field = Uniform({});
    Image phys = Uniform({});
    Image motion = Uniform({});
    SimInputs in;

    explicit Scene(int material)
    {
        in.material = kMaterials[static_cast<size_t>(material)];
        in.mCollide = in.material.mCollide;
        Bind();
    }
    void Bind()
    {
        in.fx = &fx;
        in.field = &field;
        in.phys = &phys;
        in.motion = &motion;
    }
};

State WithPiece(const Piece& p, int i = 0)
{
    State s;
    SetPiece(s, i, p);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Hash and seed

TEST(DebrisReferenceHash, HandWorkedValues)
{
    struct Case {
        float a, b, expected;
    };
    // fract(p * (123.34, 456.21)), plus dot(p, p + 45.32), fract of the product, worked in
    // double from the constants as floats hold them (123.34 is 123.33999634 in a float, which
    // alone moves h(1, 0) by 0.005: the hash is that sensitive). Inputs are powers of two, so
    // the first products are exact.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 0.27994362f},
        {0.0f, 1.0f, 0.41869186f},
        {1.0f, 1.0f, 0.13219284f},
        {0.5f, 0.25f, 0.93810197f},
        {0.25f, 0.5f, 0.45094144f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h(" << c.a << ", " << c.b << ")");
        // Rounding of the sum before the last product is amplified about 30 times; a wrong
        // formula moves the result by tenths.
        EXPECT_NEAR(c.expected, H21(c.a, c.b), 5e-4f);
    }
}

TEST(DebrisReferenceHash, SeedStartsAtTheGoldenStepAndRepeatsEvery9973Frames)
{
    EXPECT_FLOAT_EQ(1.0f * 0.61803f + 1.0f, Seed(1));
    EXPECT_FLOAT_EQ(1.0f, Seed(9973));
    EXPECT_EQ(Seed(1), Seed(9974));
    EXPECT_EQ(Seed(4242), Seed(4242 + 9973));
    // The counter is taken as unsigned: the wrap past 2^32 keeps the sequence defined.
    // 4294967295 mod 9973 is 5088; 5088 x 0.61803 = 3144.53664, of which the fraction counts.
    EXPECT_FLOAT_EQ(1.53664f, Seed(4294967295u));
}

TEST(DebrisReferenceHash, SeedsAndDigitalSlotKeysStaySmallAndAllDiffer)
{
    // Only the fraction of the golden step reaches the hashes, so late frames of the cycle give
    // them as many fractional bits as early ones; no two frames of a cycle share a seed.
    std::vector<float> seeds;
    for (std::uint32_t c = 0; c < 9973u; ++c) {
        seeds.push_back(Seed(c));
        ASSERT_GE(seeds.back(), 1.0f) << c;
        ASSERT_LT(seeds.back(), 2.0f) << c;
    }
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(seeds.end(), std::adjacent_find(seeds.begin(), seeds.end()));
    // The Digital blink: one key per 1/15 s slot of the clock's whole 4096 s cycle.
    std::vector<float> keys;
    for (int slot = 0; slot < 4096 * 15; ++slot) {
        keys.push_back(DigitalSlotKey((static_cast<float>(slot) + 0.5f) / 15.0f));
        ASSERT_GE(keys.back(), 1.0f) << slot;
        ASSERT_LT(keys.back(), 2.0f) << slot;
    }
    EXPECT_EQ(1.0f, DigitalSlotKey(0.0f));
    EXPECT_EQ(1.0f + 40503.0f / 65536.0f, DigitalSlotKey(0.1f));  // slot 1
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys.end(), std::adjacent_find(keys.begin(), keys.end()));
}

// ---------------------------------------------------------------------------------------------
// Live pieces

Piece LivePiece(float x, float y, float vx, float vy)
{
    Piece p;
    p.posX = x;
    p.posY = y;
    p.velX = vx;
    p.velY = vy;
    p.life = 0.5f;
    p.lifeS = 1.0f;
    return p;
}

TEST(DebrisReferenceLive, DragFollowsTheExactSolutionOfLinearDrag)
{
    // v' = -g - v / tau from rest: v = -g tau (1 - e^(-t/tau)), y = -g tau t + g tau^2 (1 - e^(-t/tau)).
    Scene scene(kSolid);
    scene.in.mFloor = 0.0f;
    Piece p = LivePiece(0.5f, 0.8f, 0.0f, 0.0f);
    p.grav = 4.9f;
    p.size = 0.021f;  // the middle size: tau is the preset's 2.5 s
    State s = WithPiece(p);
    const int frames = 30;
    for (int f = 0; f < frames; ++f) {
        s = Simulate(s, scene.in);
    }
    const Piece out = GetPiece(s, 0);
    const double t = frames * (1.0 / 60.0);
    const double g = 4.9, tau = 2.5;
    EXPECT_NEAR(-g * tau * (1.0 - std::exp(-t / tau)), out.velY, 1e-5);
    EXPECT_NEAR(0.8 - g * tau * t + g * tau * tau * (1.0 - std::exp(-t / tau)), out.posY, 1e-5);
    EXPECT_NEAR(0.5 - t / 2.2, out.life, 1e-5);  // mLife 2.2, life scale 1
}

TEST(DebrisReferenceLive, SizeSetsTheDragAndLifeScaleTheLifetime)
{
    Scene scene(kSolid);
    scene.in.mFloor = 0.0f;
    Piece p = LivePiece(0.5f, 0.8f, 1.0f, 0.0f);
    p.size = 0.2f;    // far above the middle: tau is clamped to 2.8 x 2.5 s
    p.lifeS = 0.05f;  // 0.1 or less reads as 1
    Piece small = p;
    small.size = 0.001f;  // clamped to 0.35 x 2.5 s
    small.lifeS = 1.4f;
    State s = WithPiece(p, 0);
    SetPiece(s, 1, small);
    s = Simulate(s, scene.in);
    EXPECT_NEAR(std::exp(-1.0 / 60.0 / 7.0), GetPiece(s, 0).velX, 1e-6);
    EXPECT_NEAR(std::exp(-1.0 / 60.0 / 0.875), GetPiece(s, 1).velX, 1e-6);
    EXPECT_FLOAT_EQ(1.0f, GetPiece(s, 0).lifeS);
    EXPECT_NEAR(0.5 - 1.0 / 60.0 / 2.2, GetPiece(s, 0).life, 1e-6);
    EXPECT_NEAR(0.5 - 1.0 / 60.0 / (2.2 * 1.4), GetPiece(s, 1).life, 1e-6);
}

// The body fills the frame: mask 1, small blur 0.9, the large blur rising to the right, so the
// outward normal points to -x. Solid at its middle size (tau 2.5 s, drag factor
// k = exp(-1/150) = 0.99335551 per frame), no gravity, aspect 2.
struct BodyCase {
    const char* name;
    float vx, vy, life, z;
    // expected
    float velX, velY, posX, spin, tspd;
};

TEST(DebrisReferenceLive, BodyBouncesSlidesAndPushesOut)
{
    Scene scene(kSolid);
    scene.in.aspect = 2.0f;
    scene.field = FieldOf(64, 16, [](float u, float) { return Rgba{1.0f, 0.9f, u, 1.0f}; });
    scene.Bind();
    // Into the body at (k, 0) true-space speed after the drag: vn = -k, restitution 0.45,
    // friction 0.3; the position moves vx x 2.5 (1 - k) and is pushed out by
    // (0.4 x 0.03 + 0.004) / aspect = 0.008 to the left.
    const BodyCase cases[] = {
        {"head-on bounce", 0.5f, 0.0f, 0.5f, 0.0f, -0.22350499f, 0.0f, 0.50030562f, 0.0f, 1.7880399f},
        {"grazing hit keeps 70 percent of the slide and spins", 0.5f, 0.3f, 0.5f, 0.0f, -0.22350499f,
         0.20860466f, 0.50030562f, 3.5760798f, 1.7880399f},
        {"moving out is only pushed", -0.5f, 0.0f, 0.5f, 0.0f, -0.49667775f, 0.0f, 0.48369438f, 0.0f, 0.0f},
        {"a young piece ignores the body", 0.5f, 0.0f, 0.99f, 0.0f, 0.49667775f, 0.0f, 0.50830562f, 0.0f, 0.0f},
        {"inside the body's depth band", 0.5f, 0.0f, 0.5f, 0.27f, -0.22350499f, 0.0f, 0.50030562f, 0.0f, 1.7880399f},
        {"flung past the body in depth", 0.5f, 0.0f, 0.5f, 0.29f, 0.49667775f, 0.0f, 0.50830562f, 0.0f, 0.0f},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Piece p = LivePiece(0.5f, 0.5f, c.vx, c.vy);
        p.size = 0.021f;
        p.life = c.life;
        p.z = c.z;
        const Piece out = GetPiece(Simulate(WithPiece(p), scene.in), 0);
        EXPECT_NEAR(c.velX, out.velX, 1e-5f);
        EXPECT_NEAR(c.velY, out.velY, 1e-5f);
        EXPECT_NEAR(c.posX, out.posX, 1e-5f);
        // Spin and tilt speed decay over the frame after the hit.
        EXPECT_NEAR(c.spin * std::exp(-kDt / 1.5f), out.spin, 1e-5f);
        EXPECT_NEAR(c.tspd * std::exp(-kDt / 2.0f), out.tspd, 1e-5f);
    }
}

TEST(DebrisReferenceLive, NoCollisionOnAnEmptyFieldOrWithCollideOff)
{
    // Moving into where a body would be: a bounce would turn the velocity round.
    Scene scene(kSolid);
    const Piece p = LivePiece(0.5f, 0.5f, 0.5f, 0.0f);
    EXPECT_GT(GetPiece(Simulate(WithPiece(p), scene.in), 0).velX, 0.4f);
    scene.field = FieldOf(64, 16, [](float u, float) { return Rgba{1.0f, 0.9f, u, 1.0f}; });
    scene.Bind();
    scene.in.mCollide = 0.0f;
    EXPECT_GT(GetPiece(Simulate(WithPiece(p), scene.in), 0).velX, 0.4f);
}

TEST(DebrisReferenceLive, FloorBouncesSettlesAndLaysThePieceFlat)
{
    Scene scene(kSolid);
    struct Case {
        const char* name;
        float vy, tilt;
        float velX, velY, tiltOut;
    };
    // Size 0.02: the floor is at 0.03 + 0.01. tau = 2.5 x 0.02 / 0.021; friction 0.3.
    const Case cases[] = {
        {"a fast fall bounces with restitution 0.45", -1.0f, 0.5f, 0.15226083f, 0.48348267f, 0.375f},
        {"a resting piece stays down", 0.0f, 3.0f, 0.15226083f, 0.0f, 3.0f * 0.75f + 3.14159f * 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Piece p = LivePiece(0.5f, 0.04f, 0.2f, c.vy);
        p.grav = 4.9f;
        p.size = 0.02f;
        p.tilt = c.tilt;
        const Piece out = GetPiece(Simulate(WithPiece(p), scene.in), 0);
        EXPECT_FLOAT_EQ(0.04f, out.posY);
        EXPECT_NEAR(c.velX, out.velX, 1e-5f);
        EXPECT_NEAR(c.velY, out.velY, 1e-5f);
        EXPECT_NEAR(c.tiltOut, out.tilt, 1e-5f);
    }
}

TEST(DebrisReferenceLive, FloorNeedsGroundCollisionAndAFallingPiece)
{
    struct Case {
        const char* name;
        int material;
        float grav, ground;
    };
    const Case cases[] = {
        {"rising gas never lands", kGasFire, -0.9f, 1.0f},
        {"light passes through", kLight, 0.1f, 1.0f},
        {"ground off", kSolid, 4.9f, 0.0f},
        {"a light-gravity fragment floats through", kFragment, 0.05f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.material);
        scene.in.mFloor = c.ground;
        Piece p = LivePiece(0.5f, 0.02f, 0.0f, -0.5f);
        p.grav = c.grav;
        p.size = 0.02f;
        const Piece out = GetPiece(Simulate(WithPiece(p), scene.in), 0);
        EXPECT_LT(out.posY, 0.02f);
        EXPECT_LT(out.velY, 0.0f);
    }
}

TEST(DebrisReferenceLive, FrameSidesAreWallsUnlessCollisionIsOff)
{
    // Middle-sized pieces: Solid drags with exp(-1/150), Light with exp(-1/21) per frame.
    auto piece = [](float x, float vx, float size) {
        Piece p = LivePiece(x, 0.5f, vx, 0.0f);
        p.size = size;
        return p;
    };
    Scene solid(kSolid);
    Piece out = GetPiece(Simulate(WithPiece(piece(0.001f, -0.6f, 0.021f)), solid.in), 0);
    EXPECT_FLOAT_EQ(0.0f, out.posX);
    EXPECT_NEAR(0.26820599f, out.velX, 1e-5f);
    out = GetPiece(Simulate(WithPiece(piece(0.999f, 0.6f, 0.021f)), solid.in), 0);
    EXPECT_FLOAT_EQ(1.0f, out.posX);
    EXPECT_NEAR(-0.26820599f, out.velX, 1e-5f);

    Scene light(kLight);
    light.in.material.mTurb = 0.0f;  // Light's turbulence would kick the velocity
    out = GetPiece(Simulate(WithPiece(piece(0.001f, -0.6f, 0.011f)), light.in), 0);
    EXPECT_NEAR(-0.00876564f, out.posX, 1e-5f);
    EXPECT_NEAR(-0.57209817f, out.velX, 1e-5f);
}

TEST(DebrisReferenceLive, LeavingTheMarginFreesTheSlotWithoutRespawnInThatFrame)
{
    // Everything spawns here (see the spawning tests), so a free slot would be refilled at once.
    Scene scene(kLight);
    scene.in.amount = 1.0f;
    scene.fx = Uniform({1.0f, 1.0f, 1.0f, 1.0f});
    scene.field = Uniform({1.0f, 1.0f, 0.5f, 1.0f});
    scene.phys = Uniform({0.5f, 0.0f, 0.0f, 0.0f});
    scene.Bind();
    State s;
    for (int i = 0; i < kPieces; ++i) {
        SetPiece(s, i, LivePiece(-0.195f, 0.5f, -0.6f, 0.0f));  // moves about -0.01
    }
    const State next = Simulate(s, scene.in);
    for (int i = 0; i < kPieces; ++i) {
        EXPECT_EQ(0.0f, GetPiece(next, i).life) << i;
        EXPECT_EQ(0.0f, GetPiece(next, i).spawned) << i;
    }
    // Free from the next frame on.
    const State after = Simulate(next, scene.in);
    int spawned = 0;
    for (int i = 0; i < kPieces; ++i) {
        spawned += GetPiece(after, i).spawned > 0.5f ? 1 : 0;
    }
    EXPECT_GT(spawned, 0);
}

TEST(DebrisReferenceLive, DepthAndRotationIntegrate)
{
    Scene scene(kLight);
    Piece p = LivePiece(0.5f, 0.5f, 0.0f, 0.0f);
    p.z = 2.99f;
    p.vz = 3.0f;
    p.spin = 1.5f;
    p.tspd = 2.0f;
    const Piece out = GetPiece(Simulate(WithPiece(p), scene.in), 0);
    EXPECT_FLOAT_EQ(3.0f, out.z);  // clamped to the far limit
    EXPECT_NEAR(1.5f / 60.0f, out.ang, 1e-6f);
    EXPECT_NEAR(1.5f * std::exp(-kDt / 1.5f), out.spin, 1e-6f);
    EXPECT_NEAR(2.0f / 60.0f, out.tilt, 1e-6f);
    EXPECT_NEAR(2.0f * std::exp(-kDt / 2.0f), out.tspd, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Spawning

// Counts, over many frames of seeds, the free slots that tried and that spawned.
struct SpawnCount {
    int slots = 0, tried = 0, spawned = 0, drips = 0;
};

SpawnCount CountSpawns(const SimInputs& base, int frames, const std::function<void(const Piece&, const SlotTrace&)>& each = {})
{
    SpawnCount n;
    const State empty;
    for (int f = 1; f <= frames; ++f) {
        SimInputs in = base;
        in.seed = Seed(static_cast<std::uint32_t>(f));
        std::array<SlotTrace, kPieces> traces;
        const State next = Simulate(empty, in, &traces);
        for (int i = 0; i < kPieces; ++i) {
            const SlotTrace& t = traces[static_cast<size_t>(i)];
            const Piece p = GetPiece(next, i);
            ++n.slots;
            n.tried += t.tried ? 1 : 0;
            n.spawned += p.spawned > 0.5f ? 1 : 0;
            n.drips += t.drip ? 1 : 0;
            if (each && p.spawned > 0.5f) {
                each(p, t);
            }
        }
    }
    return n;
}

// A body on an outline everywhere (large blur 0.5), moving at (0.5, 0) uv/s, the effect opaque.
Scene Throwing(int material)
{
    Scene s(material);
    s.fx = Uniform({0.5f, 0.5f, 0.5f, 1.0f});
    s.field = Uniform({1.0f, 1.0f, 0.5f, 1.0f});
    s.phys = Uniform({0.5f, 0.0f, 0.0f, 0.0f});
    s.motion = Uniform({1.0f, 0.0f, 0.0f, 0.0f});
    s.Bind();
    return s;
}

TEST(DebrisReferenceSpawn, ChanceIsPerFrameAndCapped)
{
    struct Case {
        const char* name;
        int material;
        float amount, chance;
    };
    const Case cases[] = {
        {"Debris 0.35 with mSpawn 1", kSolid, 0.35f, 0.21f},
        {"Debris 1 with mSpawn 2.2", kWater, 1.0f, 0.95f},
        {"Debris 0.1 with mSpawn 3", kSandDust, 0.1f, 0.18f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = Throwing(c.material);
        scene.in.amount = c.amount;
        const SpawnCount n = CountSpawns(scene.in, 300);
        // 28800 slots: a binomial spread of about 0.0025 around the chance.
        EXPECT_NEAR(c.chance, static_cast<double>(n.tried) / n.slots, 0.012);
        // Every candidate passes here, so every try spawns, from the first candidate.
        EXPECT_EQ(n.tried, n.spawned);
    }
}

TEST(DebrisReferenceSpawn, NewPiecesStartWithinTheirRanges)
{
    for (int material = 0; material < 10; ++material) {
        SCOPED_TRACE(material);
        Scene scene = Throwing(material);
        scene.in.amount = 1.0f;
        const Material& mt = kMaterials[static_cast<size_t>(material)];
        // bv = (0.8, 0): speed 0.8, strong = smoothstep(0.15, 1.2, 0.8).
        const float inherited = 0.8f * mt.mInherit;
        const float jitter = 0.07f * (0.5f + Smoothstep(0.15f, 1.2f, 0.8f)) / std::sqrt(0.4f);
        CountSpawns(scene.in, 20, [&](const Piece& p, const SlotTrace& t) {
            EXPECT_EQ(0, t.candidate);
            EXPECT_FLOAT_EQ(1.0f, p.life);
            EXPECT_FLOAT_EQ(0.0f, p.z);
            EXPECT_FLOAT_EQ(0.0f, p.ang);
            EXPECT_FLOAT_EQ(0.0f, p.tilt);
            EXPECT_GE(p.size, mt.mSizeMin * 0.4f - 1e-7f);
            EXPECT_LE(p.size, mt.mSizeMax * 2.0f + 1e-7f);
            EXPECT_GE(p.lifeS, 0.6f);
            EXPECT_LE(p.lifeS, 1.4f);
            EXPECT_GE(p.sd, 0.0f);
            EXPECT_LT(p.sd, 97.0f);
            // No outward normal on a flat field: inherited share 0.7..1.3 plus the jitter.
            EXPECT_GE(p.velX, inherited * 0.7f - jitter);
            EXPECT_LE(p.velX, inherited * 1.3f + jitter);
            EXPECT_LE(std::fabs(p.velY), jitter);
            if (mt.mG >= 0.0f && mt.mG < 0.5f) {
                EXPECT_GE(p.grav, 0.02f);
                EXPECT_LE(p.grav, 0.14f);
            } else {
                EXPECT_GE(p.grav * (mt.mG > 0 ? 1.0f : -1.0f), std::fabs(mt.mG) * 0.8f - 1e-6f);
                EXPECT_LE(p.grav * (mt.mG > 0 ? 1.0f : -1.0f), std::fabs(mt.mG) * 1.2f + 1e-6f);
            }
        });
    }
}

TEST(DebrisReferenceSpawn, CandidatesNeedAnOutlineMotionAndTheEffect)
{
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        bool spawns;
    };
    const Case cases[] = {
        {"the throwing scene", [](Scene&) {}, true},
        {"empty mask field", [](Scene& s) { s.field = Uniform({}); }, false},
        {"deep inside the body", [](Scene& s) { s.field = Uniform({1.0f, 1.0f, 1.0f, 1.0f}); }, false},
        {"effect alpha below 0.6", [](Scene& s) { s.fx = Uniform({0.5f, 0.5f, 0.5f, 0.59f}); }, false},
        {"no motion, motion switched on", [](Scene& s) { s.in.useMotion = 1.0f; s.motion = Uniform({0.2f, 0, 0, 0}); }, false},
        {"motion trail, motion switched on", [](Scene& s) { s.in.useMotion = 1.0f; }, true},
        {"no motion field read when motion is off", [](Scene& s) { s.motion = Uniform({}); }, true},
        {"a still body", [](Scene& s) { s.phys = Uniform({}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = Throwing(kFragment);
        scene.in.amount = 1.0f;
        c.change(scene);
        scene.Bind();
        const SpawnCount n = CountSpawns(scene.in, 20);
        EXPECT_GT(n.tried, 0);
        EXPECT_EQ(c.spawns, n.spawned > 0) << n.spawned;
    }
}

TEST(DebrisReferenceSpawn, AStillBodyDripsOnlyFromDownwardEdgesOfLiquids)
{
    struct Case {
        const char* name;
        int material;
        float slope;  // of the large blur along y: positive rises inside, so the edge faces down
        bool drips;
    };
    const Case cases[] = {
        {"Water under a downward edge", kWater, 0.4f, true},
        {"Viscous under a downward edge", kViscous, 0.4f, true},
        {"Water on an upward edge", kWater, -0.4f, false},
        {"Solid under a downward edge", kSolid, 0.4f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.material);
        scene.in.amount = 1.0f;
        scene.fx = Uniform({1.0f, 1.0f, 1.0f, 1.0f});
        scene.field = FieldOf(32, 64, [&](float, float v) { return Rgba{1.0f, 1.0f, 0.5f + c.slope * (v - 0.5f), 1.0f}; });
        scene.Bind();
        const SpawnCount n = CountSpawns(scene.in, 100, [](const Piece& p, const SlotTrace& t) {
            EXPECT_TRUE(t.drip);
            EXPECT_FLOAT_EQ(0.0f, p.velX);
            EXPECT_FLOAT_EQ(-0.05f, p.velY);
            EXPECT_FLOAT_EQ(0.0f, p.vz);
        });
        EXPECT_EQ(c.drips, n.spawned > 0);
        if (c.drips) {
            // One in four drip candidates is kept: far fewer than the tries.
            EXPECT_LT(n.spawned, n.tried / 2);
        }
    }
}

TEST(DebrisReferenceSpawn, OutwardPopFollowsTheOutlineNormal)
{
    // The large blur rises to the right, so the outline faces -x and the pop throws pieces
    // left; the body moves straight up, so only the pop and the jitter move them in x.
    Scene scene(kWater);
    scene.in.amount = 1.0f;
    scene.in.inertia = 1.0f;
    scene.fx = Uniform({1.0f, 1.0f, 1.0f, 1.0f});
    scene.field = FieldOf(64, 16, [](float u, float) { return Rgba{1.0f, 1.0f, 0.3f + 0.4f * u, 1.0f}; });
    scene.phys = Uniform({0.0f, 0.5f, 0.0f, 0.0f});
    scene.Bind();
    // Body speed 0.8: both the pop (0.45 x 0.6..1.4, lightest at the heaviest mass 2.5) and the
    // jitter (at most 0.07, largest at the lightest mass 0.4) scale with 0.5 + strong.
    const float scale = 0.5f + Smoothstep(0.15f, 1.2f, 0.8f);
    const float bound = (-0.45f * 0.6f / std::sqrt(2.5f) + 0.07f / std::sqrt(0.4f)) * scale;
    int n = 0;
    CountSpawns(scene.in, 30, [&](const Piece& p, const SlotTrace&) {
        // Within 0.012 of a side the clamped field has no gradient, so no normal either.
        if (p.posX > 0.015f && p.posX < 0.985f) {
            EXPECT_LT(p.velX, bound) << p.posX;
            ++n;
        }
    });
    EXPECT_GT(n, 0);
}

// ---------------------------------------------------------------------------------------------
// Atlas

TEST(DebrisReferenceAtlas, NewTilesCaptureTheBirthPatchOthersKeepTheirs)
{
    // The effect is a ramp: r = u, g = v, so a captured texel tells where it was read.
    const Image fx = FieldOf(200, 100, [](float u, float v) { return Rgba{u, v, 0.0f, 1.0f}; });
    const Image prev(kAtlasWidth, kAtlasHeight, {0.25f, 0.5f, 0.75f, 1.0f});
    State s;
    Piece p;
    p.posX = 0.5f;
    p.posY = 0.4f;
    p.size = 0.1f;
    p.spawned = 1.0f;
    SetPiece(s, 13, p);  // tile column 1, row 1
    const Image atlas = Atlas(prev, fx, s, 2.0f);
    // Texel 0 of tile 13 sits at loc = -1 + 1/32: u = 0.5 + loc x 0.1 / 2, v = 0.4 + loc x 0.1.
    const float loc = -1.0f + 1.0f / 32.0f;
    const Rgba first = atlas.Texel(32, 32);
    EXPECT_NEAR(0.5f + loc * 0.05f, first.r, 1e-5f);
    EXPECT_NEAR(0.4f + loc * 0.1f, first.g, 1e-5f);
    const Rgba last = atlas.Texel(63, 63);
    EXPECT_NEAR(0.5f - loc * 0.05f, last.r, 1e-5f);
    EXPECT_NEAR(0.4f - loc * 0.1f, last.g, 1e-5f);
    // Tile 12 and every other tile are copied.
    EXPECT_FLOAT_EQ(0.75f, atlas.Texel(31, 32).b);
    EXPECT_FLOAT_EQ(0.75f, atlas.Texel(64, 63).b);
    EXPECT_FLOAT_EQ(0.75f, atlas.Texel(383, 255).b);
}

// ---------------------------------------------------------------------------------------------
// Render

constexpr int kRw = 96;
constexpr int kRh = 54;

struct RenderScene {
    Image fx = Uniform({}, kRw, kRh);
    Image atlas = Image(kAtlasWidth, kAtlasHeight, {0.6f, 0.3f, 0.2f, 1.0f});
    State state;
    RenderInputs in;

    explicit RenderScene(int material)
    {
        in.material = kMaterials[static_cast<size_t>(material)];
        in.aspect = static_cast<float>(kRw) / kRh;
        Bind();
    }
    void Bind()
    {
        in.fx = &fx;
        in.atlas = &atlas;
        in.state = &state;
    }
    Rgba At(float u, float v) const { return RenderPixel(in, u, v); }
};

Piece StillPiece(float x, float y, float size, float z = 0.0f)
{
    Piece p;
    p.posX = x;
    p.posY = y;
    p.size = size;
    p.life = 1.0f;
    p.z = z;
    return p;
}

TEST(DebrisReferenceRender, WithoutPiecesTheEffectPassesClamped)
{
    RenderScene scene(kSolid);
    scene.fx.Set(10, 10, {0.9f, 0.2f, 0.1f, 0.5f});
    scene.Bind();
    const Rgba out = scene.At(10.5f / kRw, 10.5f / kRh);
    EXPECT_FLOAT_EQ(0.5f, out.r);
    EXPECT_FLOAT_EQ(0.2f, out.g);
    EXPECT_FLOAT_EQ(0.1f, out.b);
    EXPECT_FLOAT_EQ(0.5f, out.a);
}

TEST(DebrisReferenceRender, PieceCentreIsOpaqueAndLayersByDepth)
{
    struct Case {
        const char* name;
        float z;
        bool opaqueEffect;
        bool pieceShows;
    };
    const Case cases[] = {
        {"behind, over a transparent effect", 0.0f, false, true},
        {"behind an opaque effect", 0.0f, true, false},
        {"at -0.05, still behind", -0.05f, true, false},
        {"in front of an opaque effect", -0.3f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderScene scene(kSandDust);  // grain: full coverage at its centre
        if (c.opaqueEffect) {
            scene.fx = Uniform({0.0f, 0.0f, 1.0f, 1.0f}, kRw, kRh);
        }
        scene.state = WithPiece(StillPiece(0.5f, 0.5f, 0.05f, c.z), 7);
        scene.Bind();
        const Rgba out = scene.At(0.5f, 0.5f);
        EXPECT_FLOAT_EQ(1.0f, out.a);
        // The piece's colour comes from the atlas (red dominant); the effect is pure blue.
        EXPECT_EQ(c.pieceShows, out.r > 0.05f) << out.r << " " << out.b;
        // Outside the piece's reach only the effect remains.
        EXPECT_FLOAT_EQ(c.opaqueEffect ? 1.0f : 0.0f, scene.At(0.9f, 0.9f).b);
    }
}

TEST(DebrisReferenceRender, LightPointsGoToTheGlowLayerOnly)
{
    RenderScene scene(kLight);
    scene.in.material.mTwinkle = 0.0f;
    scene.atlas = Image(kAtlasWidth, kAtlasHeight, {1.0f, 1.0f, 1.0f, 1.0f});
    scene.state = WithPiece(StillPiece(0.5f, 0.5f, 0.02f), 0);
    scene.Bind();
    // At the centre: m = (1 + (1 + 1) x 0.5) + 0.18 = 2.18, colour white x 1.6 x variety
    // (0.72 + 0.56 fract(0)) = 1.152; glow alpha is the brightest channel, clamped.
    const Rgba c = scene.At(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(1.0f, c.a);
    EXPECT_FLOAT_EQ(1.0f, c.r);
    // Off the centre, in the halo: the glow's alpha equals its colour (white), nothing covers.
    const float du = 0.02f * 1.2f / scene.in.aspect;
    const Rgba h = scene.At(0.5f + du, 0.5f);
    EXPECT_GT(h.a, 0.0f);
    EXPECT_LT(h.a, 1.0f);
    EXPECT_NEAR(h.a, h.r, 1e-6f);
    EXPECT_NEAR(h.a, h.b, 1e-6f);
}

TEST(DebrisReferenceRender, FloorShadowUnderALowPiece)
{
    RenderScene scene(kSandDust);
    // A tiny piece 0.02 above the floor line: its own disc does not reach y = 0.03.
    scene.state = WithPiece(StillPiece(0.5f, 0.05f, 0.003f), 0);
    scene.Bind();
    // Straight below the centre, at the floor line: sp = 0, so 0.5 exp(-0.02 x 12).
    const Rgba below = scene.At(0.5f, 0.03f);
    EXPECT_NEAR(0.5f * std::exp(-0.24f), below.a, 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, below.r);
    EXPECT_FLOAT_EQ(0.0f, scene.At(0.5f, 0.085f).a);  // not above 8 percent of the frame
    // A free slot casts none.
    scene.state = WithPiece([] { Piece p = StillPiece(0.5f, 0.05f, 0.003f); p.life = 0.0f; return p; }(), 0);
    scene.Bind();
    EXPECT_FLOAT_EQ(0.0f, scene.At(0.5f, 0.03f).a);
}

TEST(DebrisReferenceRender, EveryShapeGivesValidPremultipliedOutput)
{
    // Random pieces of every material over a busy effect: the output must always be finite,
    // alpha in 0..1 and colour at most alpha.
    for (int material = 0; material < 10; ++material) {
        SCOPED_TRACE(material);
        RenderScene scene(material);
        scene.fx = FieldOf(kRw, kRh, [](float u, float v) { return Rgba{u * v, 0.2f * u, v * 0.5f, v}; });
        scene.atlas = FieldOf(kAtlasWidth, kAtlasHeight, [](float u, float v) { return Rgba{u, v, u * v, 1.0f}; });
        for (int i = 0; i < kPieces; ++i) {
            const float fi = static_cast<float>(i);
            Piece p;
            p.posX = H21(fi, 1.0f);
            p.posY = H21(fi, 2.0f) * 0.5f;
            p.velX = (H21(fi, 3.0f) - 0.5f) * 4.0f;
            p.velY = (H21(fi, 4.0f) - 0.5f) * 4.0f;
            p.life = H21(fi, 5.0f);
            p.ang = H21(fi, 6.0f) * 6.0f;
            p.size = 0.01f + 0.05f * H21(fi, 7.0f);
            p.sd = H21(fi, 8.0f) * 97.0f;
            p.z = (H21(fi, 9.0f) - 0.4f) * 2.0f;
            p.tilt = H21(fi, 10.0f) * 6.0f;
            SetPiece(scene.state, i, p);
        }
        scene.in.ptime = 1.3f;
        scene.Bind();
        const Image out = Render(scene.in, kRw, kRh);
        int covered = 0;
        for (int y = 0; y < kRh; ++y) {
            for (int x = 0; x < kRw; ++x) {
                const Rgba c = out.Texel(x, y);
                ASSERT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a));
                ASSERT_GE(c.a, 0.0f);
                ASSERT_LE(c.a, 1.0f);
                ASSERT_LE(std::max(c.r, std::max(c.g, c.b)), c.a);
                ASSERT_GE(std::min(c.r, std::min(c.g, c.b)), 0.0f);
                covered += std::fabs(c.a - scene.fx.Texel(x, y).a) > 1e-3f ? 1 : 0;
            }
        }
        EXPECT_GT(covered, 0);  // the pieces do show
    }
}

}  // namespace
}  // namespace debris
}  // namespace cpuref
}  // namespace orv
