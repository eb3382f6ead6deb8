// The debris unit on crafted state: the test writes piece states straight into the stage
// textures and hands the passes field textures of its own (mask, physics, effect output), then
// reads the new state back. Cases the rules state outright, checked without a CPU model of
// the whole simulation: seeds, when slots spawn, collisions that happen or must not, the rest
// on the floor; then the lifecycle (size change, release, failures) and the render pass's
// per-cell piece lists against visiting every piece.
//
// Sections: scene (fields, state textures, frames); seeds and spawning; collisions; floor;
// render lists; lifecycle.
#include "framework/debris/debris_unit.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/textures.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Texel = std::array<float, 4>;
using Stages = std::array<std::vector<Texel>, orv::kDebrisStages>;

constexpr int kWidth = 480;  // the effect target and the render output
constexpr int kHeight = 64;
constexpr float kAspect = static_cast<float>(kWidth) / kHeight;
constexpr float kDt = 1.0f / 60.0f;

// Material option values: the preset index + 2.
enum Material { kFragment = 2, kSolid, kLeafPaper, kWater, kViscous, kGasFire, kLight, kSparks,
                kSandDust, kDigital };

// ---- Scene ------------------------------------------------------------------------------------

std::vector<Texel> ReadTexels(unsigned int texture) {
    std::vector<Texel> texels(orv::kDebrisPieces);
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
    return texels;
}

void WriteTexels(unsigned int texture, const std::vector<Texel>& texels) {
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, orv::kDebrisPieces, 1, GL_RGBA, GL_FLOAT,
                    texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
}

// One piece's state as the four stage texels.
struct Piece {
    float x = 0.5f, y = 0.5f, vx = 0.0f, vy = 0.0f;
    float life = 0.5f, grav = 0.0f, ang = 0.0f, spin = 0.0f;
    float size = 0.02f, seed = 10.0f, spawned = 0.0f, lifeScale = 1.0f;
    float z = 0.0f, vz = 0.0f, tilt = 0.0f, tiltSpeed = 0.0f;
};

Stages Free() {
    Stages stages;
    for (auto& stage : stages) stage.assign(orv::kDebrisPieces, Texel{0, 0, 0, 0});
    return stages;
}

void Put(Stages& stages, int i, const Piece& p) {
    stages[0][i] = {p.x, p.y, p.vx, p.vy};
    stages[1][i] = {p.life, p.grav, p.ang, p.spin};
    stages[2][i] = {p.size, p.seed, p.spawned, p.lifeScale};
    stages[3][i] = {p.z, p.vz, p.tilt, p.tiltSpeed};
}

// A field texture of the given size from a function of uv.
fxhost::HostTexture Field(int w, int h, const std::function<Texel(float, float)>& at) {
    fxhost::ImageRGBA32F image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Texel t = at((x + 0.5f) / w, (y + 0.5f) / h);
            for (int c = 0; c < 4; ++c) image.At(x, y)[c] = t[c];
        }
    }
    fxhost::HostTexture texture;
    std::string error;
    EXPECT_TRUE(texture.Upload(image, 0, 0, {0, 0, 0, 0}, &error)) << error;
    return texture;
}

// A round body at (0.5, 0.5) of radius 0.3 frame heights in true space: mask r and g inside,
// the large blur b falling from 1 to 0 over 0.2 each side of the outline, 0.5 on it.
Texel Body(float u, float v) {
    const float dx = (u - 0.5f) * kAspect;
    const float dy = v - 0.5f;
    const float d = std::sqrt(dx * dx + dy * dy) - 0.3f;
    const float inside = d < 0.0f ? 1.0f : 0.0f;
    const float b = std::min(1.0f, std::max(0.0f, 0.5f - d / 0.4f));
    return {inside, inside, b, 0.5f};
}

class DebrisUnitTest : public orv::test::GlTest {
protected:
    void SetUp() override {
        orv::test::GlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(quad_.Initialise());
    }
    void TearDown() override {
        unit_.Release();
        quad_.release();
        for (fxhost::HostTexture* t : {&mask_, &physics_}) t->Release();
        orv::test::GlTest::TearDown();
    }

    // Prepares the unit and the scene: the mask field, a body velocity everywhere (uv per
    // second), the effect output filled with one premultiplied colour.
    void Scene(const std::function<Texel(float, float)>& mask, float bodyVx, float bodyVy,
               Texel effect = {0.6f, 0.4f, 0.2f, 1.0f}) {
        ASSERT_TRUE(unit_.Prepare(kWidth, kHeight));
        mask_.Release();
        physics_.Release();
        mask_ = Field(96, 32, mask);
        physics_ = Field(96, 32, [&](float, float) { return Texel{bodyVx, bodyVy, 0, 0}; });
        GLint saved = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
        glBindFramebuffer(GL_FRAMEBUFFER, unit_.EffectFramebuffer());
        glClearColor(effect[0], effect[1], effect[2], effect[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
        ctx_.maskField = mask_.Handle();
        ctx_.physicsField = physics_.Handle();
        ctx_.motionField = 0;
        ctx_.frameDt = kDt;
        ctx_.hostViewport[0] = 0;
        ctx_.hostViewport[1] = 0;
        ctx_.hostViewport[2] = kWidth;
        ctx_.hostViewport[3] = kHeight;
    }

    // The state the next simulation reads.
    void WriteCurrent(const Stages& stages) {
        const orv::DebrisView view = unit_.View();
        for (int s = 0; s < orv::kDebrisStages; ++s) {
            WriteTexels(view.stageTexture[view.side][s], stages[s]);
        }
    }

    Stages ReadCurrent() {
        const orv::DebrisView view = unit_.View();
        Stages stages;
        for (int s = 0; s < orv::kDebrisStages; ++s) {
            stages[s] = ReadTexels(view.stageTexture[view.side][s]);
        }
        return stages;
    }

    // One simulation step; returns the new state, which is then current.
    Stages Step(int material) {
        settings_.material = material;
        unit_.Simulate(quad_, ctx_, settings_);
        unit_.FlipSide();
        return ReadCurrent();
    }

    ffglex::ScreenQuad quad_;
    orv::DebrisUnit unit_;
    orv::FrameContext ctx_;
    orv::DebrisSettings settings_ = [] {
        orv::DebrisSettings s;
        s.amount = 1.0f;
        return s;
    }();
    fxhost::HostTexture mask_;
    fxhost::HostTexture physics_;
};

Texel Empty(float, float) { return {0, 0, 0, 0}; }

int Alive(const Stages& s) {
    int alive = 0;
    for (const Texel& t : s[1]) alive += t[0] > 0.0f ? 1 : 0;
    return alive;
}

// ---- Seeds and spawning -----------------------------------------------------------------------

TEST(DebrisSeed, FirstFrameAndThePeriodOf9973) {
    EXPECT_EQ(orv::DebrisUnit::SeedFor(1), 1.0f * 0.61803f + 1.0f);
    EXPECT_EQ(orv::DebrisUnit::SeedFor(9973), 1.0f);
    for (std::uint32_t k : {1u, 2u, 500u, 9972u}) {
        EXPECT_EQ(orv::DebrisUnit::SeedFor(k + 9973u), orv::DebrisUnit::SeedFor(k)) << k;
    }
}

TEST(DebrisMaterial, RoundingAndPresetChoice) {
    EXPECT_EQ(orv::DebrisUnit::RoundMaterial(0.49f), 0);
    EXPECT_EQ(orv::DebrisUnit::RoundMaterial(0.5f), 1);  // halves away from zero
    EXPECT_EQ(orv::DebrisUnit::RoundMaterial(10.6f), 11);
    EXPECT_EQ(orv::DebrisUnit::RoundMaterial(NAN), 0);
    EXPECT_FALSE(orv::DebrisUnit::Wanted(0, 1.0f));
    EXPECT_FALSE(orv::DebrisUnit::Wanted(2, 0.001f));
    EXPECT_TRUE(orv::DebrisUnit::Wanted(2, 0.0011f));
    EXPECT_EQ(orv::MaterialPresetIndex(1, 6), 6);   // Auto: the effect's default
    EXPECT_EQ(orv::MaterialPresetIndex(2, 6), 0);   // Fragment
    EXPECT_EQ(orv::MaterialPresetIndex(11, 6), 9);  // Digital
    EXPECT_EQ(orv::MaterialPresetIndex(40, 6), 9);
    EXPECT_EQ(orv::kMaterialPresets[6].mCollide, 0.0f);  // Light passes through
    EXPECT_EQ(orv::kMaterialPresets[0].mG, 0.03f);       // Fragment: light random gravity
}

TEST_F(DebrisUnitTest, TheFirstFrameUsesTheFirstSeedAndTheCountersAdvance) {
    Scene(Empty, 0, 0);
    Step(kFragment);
    const orv::DebrisView view = unit_.View();
    EXPECT_EQ(view.frameCounter, 1u);
    EXPECT_EQ(view.lastSeed, 1.0f * 0.61803f + 1.0f);
    EXPECT_EQ(view.clock, kDt);
    EXPECT_EQ(view.side, 1);
}

TEST_F(DebrisUnitTest, AnEmptyMaskSpawnsNothing) {
    // The most eager material, the body flying everywhere, the effect opaque: still nothing,
    // because no candidate lies on an outline.
    Scene(Empty, 1.5f, 0.5f);
    WriteCurrent(Free());
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_EQ(Alive(Step(kSandDust)), 0) << "frame " << frame;
    }
}

TEST_F(DebrisUnitTest, AStillBodyThrowsNothingButDrips) {
    // A body at rest: only the materials that drip shed pieces, from its downward-facing edge,
    // starting straight down at 0.05 without depth motion.
    const struct {
        Material material;
        bool drips;
    } cases[] = {{kFragment, false}, {kSandDust, false}, {kSparks, false},
                 {kWater, true},     {kViscous, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        Scene(Body, 0, 0);
        WriteCurrent(Free());
        int births = 0;
        for (int frame = 0; frame < 30; ++frame) {
            const Stages s = Step(c.material);
            for (int i = 0; i < orv::kDebrisPieces; ++i) {
                if (s[2][i][2] != 1.0f) continue;
                ++births;
                EXPECT_EQ(s[0][i][2], 0.0f) << "piece " << i;
                EXPECT_EQ(s[0][i][3], -0.05f) << "piece " << i;
                EXPECT_EQ(s[3][i][1], 0.0f) << "piece " << i;
                EXPECT_LT(s[0][i][1], 0.5f) << "a drip from the upper half, piece " << i;
            }
        }
        if (c.drips) {
            EXPECT_GT(births, 0);
        } else {
            EXPECT_EQ(births, 0);
        }
    }
}

TEST_F(DebrisUnitTest, APieceThatDiesCannotRespawnInTheSameFrame) {
    // A moving body where most free slots spawn at once; slot 5 runs out of life this frame
    // and slot 6 is beyond the top margin. Both are free afterwards, not reborn.
    Scene(Body, 1.0f, 0.4f);
    Stages start = Free();
    Piece dying;
    dying.life = 0.001f;
    dying.x = 0.9f;
    dying.y = 0.9f;
    Put(start, 5, dying);
    Piece gone;  // above the top margin: there is no ceiling to stop it
    gone.x = 0.9f;
    gone.y = 1.4f;
    Put(start, 6, gone);
    WriteCurrent(start);
    const Stages s = Step(kSandDust);
    int births = 0;
    for (int i = 0; i < orv::kDebrisPieces; ++i) births += s[2][i][2] == 1.0f ? 1 : 0;
    EXPECT_GT(births, 20) << "the scene must spawn for the check to mean anything";
    for (int i : {5, 6}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[1][i][0], 0.0f);
        EXPECT_EQ(s[2][i][2], 0.0f);
    }
    // From the next frame on they are free slots like any other.
    int reborn = 0;
    for (int frame = 0; frame < 10; ++frame) {
        const Stages next = Step(kSandDust);
        reborn += (next[1][5][0] > 0.0f ? 1 : 0) + (next[1][6][0] > 0.0f ? 1 : 0);
    }
    EXPECT_GT(reborn, 0);
}

// ---- Collisions -------------------------------------------------------------------------------

// A piece inside the body on its right side, flying into it.
Piece IntoTheBody() {
    Piece p;
    p.x = 0.5f + 0.25f / kAspect;
    p.y = 0.5f;
    p.vx = -0.4f;
    p.vy = 0.1f;
    p.grav = 0.0f;
    return p;
}

TEST_F(DebrisUnitTest, OnlyOlderPiecesAtTheBodysDepthCollide) {
    // Each piece against the same piece with collisions off (Collide 0, away from the floor
    // and the walls): the body must change it exactly when it is older than 0.08 s and within
    // 0.28 of the performer's plane.
    const struct {
        const char* name;
        float life;
        float z;
        bool collides;
    } cases[] = {
        {"old, at the body", 0.5f, 0.0f, true},
        {"old, a little in front", 0.5f, -0.2f, true},
        {"old, a little behind", 0.5f, 0.27f, true},
        {"young: age 0", 1.0f, 0.0f, false},
        {"young: age 0.072", 0.96f, 0.0f, false},  // Fragment life 1.8 s
        {"old, flying past in front", 0.5f, -0.3f, false},
        {"old, flying past behind", 0.5f, 0.29f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Piece p = IntoTheBody();
        p.life = c.life;
        p.z = c.z;
        Stages start = Free();
        Put(start, 3, p);
        Scene(Body, 0.0f, 0.0f);
        settings_.amount = 0.002f;  // keep the other slots free
        settings_.collide = 1.0f;
        WriteCurrent(start);
        const Stages with = Step(kFragment);
        settings_.collide = 0.0f;
        WriteCurrent(start);
        const Stages without = Step(kFragment);
        const bool changed = with[0][3] != without[0][3];
        EXPECT_EQ(changed, c.collides)
            << "position/velocity " << with[0][3][0] << " " << with[0][3][2] << " vs "
            << without[0][3][0] << " " << without[0][3][2];
        if (c.collides) {
            EXPECT_GT(with[0][3][2], without[0][3][2]) << "bounced back out to the right";
        }
    }
}

TEST_F(DebrisUnitTest, FloorAndWallsStopOnlyCollidingFallingPieces) {
    const struct {
        const char* name;
        Material material;
        float collide;
        float ground;
        float grav;
        bool floor;
        bool walls;
    } cases[] = {
        {"Fragment", kFragment, 1, 1, 0.1f, true, true},
        {"Light passes through", kLight, 1, 1, 0.1f, false, false},
        {"Collide 0", kFragment, 0, 1, 0.1f, false, false},
        {"Ground 0: walls only", kFragment, 1, 0, 0.1f, false, true},
        {"gravity 0.05 does not land", kFragment, 1, 1, 0.05f, false, true},
        {"Gas Fire rises, never lands", kGasFire, 1, 1, -0.9f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene(Empty, 0, 0);
        settings_.amount = 0.002f;
        settings_.collide = c.collide;
        settings_.ground = c.ground;
        Stages start = Free();
        Piece low;  // below its floor height, falling
        low.x = 0.5f;
        low.y = 0.02f;
        low.vy = -0.5f;
        low.grav = c.grav;
        low.size = 0.02f;
        Put(start, 0, low);
        Piece left;  // beyond the left side, moving out
        left.x = -0.01f;
        left.y = 0.6f;
        left.vx = -0.5f;
        left.grav = c.grav;
        Put(start, 1, left);
        WriteCurrent(start);
        const Stages s = Step(c.material);
        const float floorHeight = 0.03f + 0.02f * 0.5f;
        if (c.floor) {
            EXPECT_EQ(s[0][0][1], floorHeight);
            EXPECT_GE(s[0][0][3], 0.0f);
        } else {
            EXPECT_LT(s[0][0][1], floorHeight);
            EXPECT_LT(s[0][0][3], 0.0f);
        }
        if (c.walls) {
            EXPECT_EQ(s[0][1][0], 0.0f);
            EXPECT_GE(s[0][1][2], 0.0f);  // Gas Fire keeps no rebound (restitution 0)
        } else {
            EXPECT_LT(s[0][1][0], 0.0f);
            EXPECT_LT(s[0][1][2], 0.0f);
        }
    }
}

TEST_F(DebrisUnitTest, AFallingPieceComesToRestLyingFlat) {
    // A Solid piece dropped from 0.3 with a tilt: it ends at 0.03 + size / 2, no bounce left,
    // its tilt eased to the nearest multiple of pi.
    for (float tilt : {0.9f, 2.5f}) {
        SCOPED_TRACE(tilt);
        Scene(Empty, 0, 0);
        settings_.amount = 0.002f;
        Stages start = Free();
        Piece p;
        p.y = 0.3f;
        p.life = 1.0f;
        p.lifeScale = 1.4f;  // 3.1 s of life
        p.grav = 4.9f;
        p.size = 0.02f;
        p.tilt = tilt;
        Put(start, 0, p);
        WriteCurrent(start);
        Stages s;
        for (int frame = 0; frame < 150; ++frame) s = Step(kSolid);
        ASSERT_GT(s[1][0][0], 0.0f) << "still alive";
        EXPECT_FLOAT_EQ(s[0][0][1], 0.03f + 0.02f * 0.5f);
        EXPECT_EQ(s[0][0][3], 0.0f);
        const float flat = std::round(tilt / 3.14159f) * 3.14159f;
        EXPECT_NEAR(s[3][0][2], flat, 1e-3f);
    }
}

}  // namespace
