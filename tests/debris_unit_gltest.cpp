// The debris unit on crafted state: the test writes piece states straight into the stage
// textures and hands the passes field textures of its own (mask, physics, effect output), then
// reads the new state back. Cases the rules state outright, checked without a CPU model of
// the whole simulation: seeds, when slots spawn, collisions that happen or must not, the rest
// on the floor; then the lifecycle (size change, release, failures), and the render pass's
// per-cell piece lists and quiet blocks against visiting every piece everywhere.
//
// Sections: scene (fields, state textures, frames); seeds and spawning; collisions; floor;
// render lists; lifecycle.
#include "framework/debris/debris_unit.h"
#include "framework/pipeline/program_builder.h"
#include "fxhost/gl_context.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/textures.h"
#include "support/debris_state.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Texel = orv::test::StageTexel;
using orv::test::ReadStage;
using orv::test::WriteStage;
using Stages = std::array<std::vector<Texel>, orv::kDebrisStages>;

constexpr int kWidth = 480;  // the effect target and the render output
constexpr int kHeight = 64;
constexpr float kAspect = static_cast<float>(kWidth) / kHeight;
constexpr float kDt = 1.0f / 60.0f;

// Material option values: the preset index + 2.
enum Material { kFragment = 2, kSolid, kLeafPaper, kWater, kViscous, kGasFire, kLight, kSparks,
                kSandDust, kDigital };

// ---- Scene ------------------------------------------------------------------------------------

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
            WriteStage(view.stageTexture[view.side][s], stages[s]);
        }
    }

    Stages ReadCurrent() {
        const orv::DebrisView view = unit_.View();
        Stages stages;
        for (int s = 0; s < orv::kDebrisStages; ++s) {
            stages[s] = ReadStage(view.stageTexture[view.side][s]);
        }
        return stages;
    }

    // One simulation step; returns the new state, which is then current.
    Stages Step(int material) {
        settings_.material = material;
        unit_.Simulate(ctx_, quad_, settings_);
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

// ---- Render lists -----------------------------------------------------------------------------

// Pieces of every kind spread over the frame: some near the floor (contact shadows), some in
// front of the performer, some behind, moving and still, young and dying.
Stages Crowd() {
    Stages s = Free();
    for (int i = 0; i < 60; ++i) {
        Piece p;
        p.x = 0.05f + 0.9f * std::fmod(i * 0.618034f, 1.0f);
        p.y = (i % 7 == 0) ? 0.04f + 0.01f * (i % 3) : 0.1f + 0.8f * std::fmod(i * 0.381966f, 1.0f);
        p.vx = (i % 5 - 2) * 0.3f;
        p.vy = (i % 3 - 1) * 0.4f;
        p.life = 0.05f + 0.95f * std::fmod(i * 0.7548f, 1.0f);
        p.ang = i * 0.9f;
        p.size = 0.01f + 0.03f * std::fmod(i * 0.5698f, 1.0f);
        p.seed = std::fmod(i * 13.37f, 97.0f);
        p.spawned = 1.0f;  // capture every tile this frame
        p.lifeScale = 1.0f;
        p.z = (i % 4 == 0) ? -0.4f : (i % 4 == 1 ? 0.6f : 0.0f);
        p.tilt = i * 0.5f;
        Put(s, i * 96 / 60, p);
    }
    return s;
}

// The bins target, texel by texel, rows from the bottom.
std::vector<Texel> ReadBinTarget(unsigned int texture) {
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<Texel> texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
    EXPECT_EQ(width, orv::kBinColumns);
    EXPECT_EQ(height, orv::kBlockFlagRow + orv::kBlockRows);
    return texels;
}

// The bins pass's lists, cell by cell: kBinColumns x kBinRows texels, 24 piece bits a channel.
std::vector<std::array<std::uint32_t, 4>> ReadBinLists(unsigned int texture) {
    const std::vector<Texel> texels = ReadBinTarget(texture);
    std::vector<std::array<std::uint32_t, 4>> lists(orv::kBinColumns * orv::kBinRows);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        for (int c = 0; c < 4; ++c) lists[i][c] = static_cast<std::uint32_t>(texels[i][c]);
    }
    return lists;
}

bool Listed(const std::array<std::uint32_t, 4>& cell, int piece) {
    return (cell[piece / 24] >> (piece % 24) & 1u) != 0;
}

// The default unit against a reference unit built from other shader texts, both drawing the
// crowd of Crowd() over an effect output with colour and alpha varying over the frame, at
// width x height: they must write the same bytes for each of the ten materials.
class DebrisRenderPass : public DebrisUnitTest {
protected:
    void ExpectSamePictureAs(orv::DebrisShaderTexts referenceTexts, int width, int height) {
        orv::DebrisUnit reference(std::move(referenceTexts));
        std::vector<std::uint8_t> effect(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int a = (x * 255 / width + y * 2) % 256;
                std::uint8_t* p = &effect[(static_cast<std::size_t>(y) * width + x) * 4];
                p[0] = static_cast<std::uint8_t>(a * (y * 4 % 256) / 255);
                p[1] = static_cast<std::uint8_t>(a * 120 / 255);
                p[2] = static_cast<std::uint8_t>(a * (x % 256) / 255);
                p[3] = static_cast<std::uint8_t>(a);
            }
        }
        Scene(Empty, 0, 0);
        ASSERT_TRUE(unit_.Prepare(width, height));
        ASSERT_TRUE(reference.Prepare(width, height));
        ASSERT_EQ(reference.View().effectRecord, unit_.View().effectRecord) << "one shared target";
        ctx_.hostViewport[2] = width;
        ctx_.hostViewport[3] = height;
        GLint saved = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
        glBindTexture(GL_TEXTURE_2D, unit_.View().effectTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        effect.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));

        std::string error;
        fxhost::OutputFramebuffer outputs[2];
        for (auto& output : outputs) {
            ASSERT_TRUE(output.Create(width, height, fxhost::ColorFormat::kRGBA8, &error)) << error;
        }
        const Stages crowd = Crowd();
        for (int material = kFragment; material <= kDigital; ++material) {
            SCOPED_TRACE(material);
            settings_.material = material;
            orv::DebrisUnit* units[2] = {&unit_, &reference};
            for (int u = 0; u < 2; ++u) {
                // The crowd as the state just simulated: atlas capture, flip, render.
                const orv::DebrisView view = units[u]->View();
                for (int s = 0; s < orv::kDebrisStages; ++s) {
                    WriteStage(view.stageTexture[view.side ^ 1][s], crowd[s]);
                }
                units[u]->CaptureAtlas(quad_);
                units[u]->FlipSide();
                outputs[u].BindAsHostTarget();
                units[u]->Render(ctx_, quad_, settings_);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            const fxhost::ImageRGBA8 mine = outputs[0].ReadRGBA8();
            const fxhost::ImageRGBA8 theirs = outputs[1].ReadRGBA8();
            long differing = 0;
            long drawn = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* a = mine.At(x, y);
                    const std::uint8_t* b = theirs.At(x, y);
                    const std::uint8_t* e = &effect[(static_cast<std::size_t>(y) * width + x) * 4];
                    bool same = true;
                    bool pieces = false;
                    for (int c = 0; c < 4; ++c) {
                        same = same && a[c] == b[c];
                        pieces = pieces || b[c] != e[c];
                    }
                    differing += same ? 0 : 1;
                    drawn += pieces ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0);
            EXPECT_GT(drawn, 300) << "the pieces must show for the comparison to mean anything";
        }
        for (auto& output : outputs) output.Release();
        reference.Release();
    }

    // `texts` with the compile-time switch `name` on in the text `field` of it.
    static orv::DebrisShaderTexts Switched(orv::DebrisShaderTexts texts,
                                           std::string orv::DebrisShaderTexts::*field,
                                           const std::string& name) {
        std::string& text = texts.*field;
        EXPECT_NE(text.find("#ifdef " + name + "\n"), std::string::npos)
            << "the shader no longer has the switch " << name;
        text = orv::WithDefine(text, name, "1");
        return texts;
    }

    // Every block drawn by the render program, none by the plain copy.
    static orv::DebrisShaderTexts EveryBlockBusy(orv::DebrisShaderTexts texts) {
        return Switched(std::move(texts), &orv::DebrisShaderTexts::blocks,
                        "FX_DEBRIS_EVERY_BLOCK_BUSY");
    }
};

TEST_F(DebrisRenderPass, ListsAndQuietBlocksGiveTheSamePictureAsVisitingEveryPieceEverywhere) {
    // The render pass visits only the pieces its cell lists, and runs at all only in the
    // blocks a piece can touch. The reference lists every piece for every pixel and draws
    // every block with the render program. (The lists leave out the faint tail of the contact
    // shadows, which moves a pixel by at most a sixtieth of a code: in this crowd, by none.)
    ExpectSamePictureAs(EveryBlockBusy(Switched(orv::DefaultDebrisShaderTexts(),
                                                &orv::DebrisShaderTexts::render,
                                                "FX_DEBRIS_EVERY_PIECE")),
                        kWidth, kHeight);
}

TEST_F(DebrisRenderPass, QuietBlocksGetWhatTheRenderProgramWouldWriteThereToTheBit) {
    // The plain copy in the blocks no piece can touch against the render program everywhere.
    // At 472 pixels across every other block edge falls on a pixel centre (x + 0.5), where the
    // rasteriser and the render program's own choice of cell may disagree by a cell; 63 up
    // makes the rows of cells thinner than a pixel.
    ExpectSamePictureAs(EveryBlockBusy(orv::DefaultDebrisShaderTexts()), 472, 63);

    // The last material's lists and block flags: a block is busy wherever a cell in it or in
    // the ring around it lists a piece, and the crowd leaves some blocks quiet.
    const std::vector<Texel> target = ReadBinTarget(unit_.View().binTexture);
    auto busy = [&target](int bx, int by) {
        const int row = orv::kBlockFlagRow + by;
        return target[static_cast<std::size_t>(row) * orv::kBinColumns + bx][0] > 0.5f;
    };
    int busyBlocks = 0;
    for (int by = 0; by < orv::kBlockRows; ++by) {
        for (int bx = 0; bx < orv::kBlockColumns; ++bx) busyBlocks += busy(bx, by) ? 1 : 0;
    }
    EXPECT_GT(busyBlocks, 0);
    EXPECT_LT(busyBlocks, orv::kBlockColumns * orv::kBlockRows) << "no quiet block to compare";
    for (int cy = 0; cy < orv::kBinRows; ++cy) {
        for (int cx = 0; cx < orv::kBinColumns; ++cx) {
            const Texel& list = target[static_cast<std::size_t>(cy) * orv::kBinColumns + cx];
            if (list[0] == 0.0f && list[1] == 0.0f && list[2] == 0.0f && list[3] == 0.0f) continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int bx = (cx + dx) / orv::kBlockCells;
                    const int by = (cy + dy) / orv::kBlockCells;
                    if (cx + dx < 0 || cy + dy < 0 || bx >= orv::kBlockColumns || by >= orv::kBlockRows) {
                        continue;
                    }
                    EXPECT_TRUE(busy(bx, by)) << "cell " << cx << ", " << cy << " lists a piece, block "
                                              << bx << ", " << by << " is quiet";
                }
            }
        }
    }
}

TEST_F(DebrisUnitTest, ALowPieceIsListedAlongTheFloorOnlyWhereItsShadowCanShow) {
    // Still pieces that cast no body on the bottom row of cells, only a contact shadow: a
    // Gaussian that never reaches zero. A cell must list the piece wherever the shadow can
    // still darken a pixel by more than the tail left out (1/16384 of full alpha), and may
    // leave it out only where the shadow stays below that everywhere in the cell; listing a
    // faint tail across the whole strip is what made the bottom of the frame slow.
    struct Low {
        int slot;
        float x, y, size;
    };
    const Low lows[] = {{3, 0.2f, 0.031f, 0.01f}, {40, 0.55f, 0.06f, 0.02f}, {77, 0.9f, 0.12f, 0.005f}};
    Scene(Empty, 0.0f, 0.0f);
    Stages state = Free();
    for (const Low& low : lows) {
        Piece p;
        p.x = low.x;
        p.y = low.y;
        p.life = 0.8f;
        p.size = low.size;
        p.lifeScale = 1.0f;
        Put(state, low.slot, p);
    }
    // Still grains: listed for their bodies within their reach circles (1.7 sizes), and for
    // their shadows alone everywhere else.
    settings_.material = kSandDust;
    const orv::DebrisView view = unit_.View();
    for (int s = 0; s < orv::kDebrisStages; ++s) WriteStage(view.stageTexture[view.side ^ 1][s], state[s]);
    unit_.CaptureAtlas(quad_);
    unit_.FlipSide();
    std::string error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    output.BindAsHostTarget();
    unit_.Render(ctx_, quad_, settings_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    output.Release();
    const auto lists = ReadBinLists(unit_.View().binTexture);

    const double floorValue = 1.0 / 16384.0;
    for (const Low& low : lows) {
        SCOPED_TRACE(low.slot);
        const double cx = low.x * kAspect;
        const double spread = std::max(2.0 * low.size * low.size, 1e-6);
        const double fade = std::exp(-12.0 * std::max(low.y - 0.03, 0.0)) * 0.5;
        int listedCells = 0;
        for (int row = 0; row < orv::kBinRows; ++row) {
            const double lo = static_cast<double>(row) / orv::kBinRows;
            const double hi = static_cast<double>(row + 1) / orv::kBinRows;
            if (lo >= 0.08) break;  // the shadow is drawn only in the bottom 8 percent
            const double gy = (0.03 - std::clamp(0.03, lo, hi)) * 5.0;
            for (int col = 0; col < orv::kBinColumns; ++col) {
                const double left = static_cast<double>(col) / orv::kBinColumns * kAspect;
                const double right = static_cast<double>(col + 1) / orv::kBinColumns * kAspect;
                const double gx = cx - std::clamp(cx, left, right);
                // The shadow's largest value anywhere in the cell.
                const double most = std::exp(-(gx * gx + gy * gy) / spread) * fade;
                const bool listed = Listed(lists[row * orv::kBinColumns + col], low.slot);
                listedCells += listed ? 1 : 0;
                const double bx = cx - std::clamp(cx, left, right);
                const double by = low.y - std::clamp(static_cast<double>(low.y), lo, hi);
                const double reach = 1.7 * low.size * 1.01;
                const bool body = bx * bx + by * by <= reach * reach;
                if (most > floorValue * 1.05) {
                    EXPECT_TRUE(listed) << "row " << row << " column " << col << ": shadow up to " << most;
                } else if (most < floorValue * 0.95 && !body) {
                    EXPECT_FALSE(listed) << "row " << row << " column " << col << ": shadow up to " << most;
                }
            }
        }
        EXPECT_GT(listedCells, 0);
        EXPECT_LT(listedCells, orv::kBinColumns) << "listed across the whole strip";
    }
}

// ---- Lifecycle --------------------------------------------------------------------------------

TEST_F(DebrisUnitTest, ASizeChangeExchangesOnlyTheEffectTarget) {
    Scene(Body, 1.0f, 0.3f);
    Stages start = Free();
    Put(start, 7, IntoTheBody());
    WriteCurrent(start);
    Step(kFragment);
    const orv::DebrisView before = unit_.View();
    const Stages state = ReadCurrent();

    ASSERT_TRUE(unit_.Prepare(kWidth / 2, kHeight / 2));
    const orv::DebrisView after = unit_.View();
    EXPECT_EQ(after.effectSize, (orv::Size{kWidth / 2, kHeight / 2}));
    EXPECT_NE(after.effectRecord, before.effectRecord);
    for (int side = 0; side < 2; ++side) {
        for (int s = 0; s < orv::kDebrisStages; ++s) {
            EXPECT_EQ(after.stageTexture[side][s], before.stageTexture[side][s]);
        }
        EXPECT_EQ(after.atlasTexture[side], before.atlasTexture[side]);
    }
    EXPECT_EQ(ReadCurrent(), state) << "the pieces are where they were";
    EXPECT_GT(Alive(state), 0);
}

TEST_F(DebrisUnitTest, ReleaseKeepsTheCountersAndAFreshStartHasFreeSlots) {
    Scene(Body, 1.0f, 0.3f);
    WriteCurrent(Free());
    for (int frame = 0; frame < 3; ++frame) Step(kSandDust);
    ASSERT_GT(Alive(ReadCurrent()), 0);
    const orv::DebrisView before = unit_.View();
    mask_.Release();
    physics_.Release();

    unit_.Release();
    const orv::DebrisView released = unit_.View();
    EXPECT_EQ(released.targetsAlive, 0);
    EXPECT_FALSE(released.programsBuilt);
    EXPECT_EQ(released.effectRecord, nullptr);
    EXPECT_EQ(released.storedSize, (orv::Size{}));
    EXPECT_EQ(released.frameCounter, 3u);
    EXPECT_EQ(released.clock, before.clock);
    EXPECT_EQ(released.side, before.side);

    // A new context: made current for the rest of this test, then the shared one again.
    std::string error;
    std::unique_ptr<fxhost::GlContext> other = fxhost::GlContext::Create(&error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->MakeCurrent(&error)) << error;
    {
        ffglex::ScreenQuad quad;
        ASSERT_TRUE(quad.Initialise());
        ASSERT_TRUE(unit_.Prepare(kWidth, kHeight));
        EXPECT_EQ(unit_.View().targetsAlive, 11);
        EXPECT_EQ(Alive(ReadCurrent()), 0) << "every slot starts free";
        EXPECT_EQ(unit_.View().frameCounter, 3u);
        quad.release();
        unit_.Release();
    }
    ASSERT_TRUE(Context().MakeCurrent(&error)) << error;
    other.reset();
}

TEST_F(DebrisUnitTest, AProgramThatFailsToBuildKeepsDebrisOffUntilRelease) {
    orv::DebrisShaderTexts broken = orv::DefaultDebrisShaderTexts();
    broken.atlas = "#version 410 core\nthis is not GLSL\n";
    orv::DebrisUnit unit(broken);
    EXPECT_FALSE(unit.Prepare(kWidth, kHeight));
    orv::DebrisView view = unit.View();
    EXPECT_TRUE(view.buildFailed);
    EXPECT_FALSE(view.programsBuilt) << "all programs are given back";
    EXPECT_EQ(view.buildAttempts, 1);
    EXPECT_EQ(view.targetsAlive, 0);
    EXPECT_EQ(view.effectRecord, nullptr);

    EXPECT_FALSE(unit.Prepare(kWidth, kHeight));
    EXPECT_EQ(unit.View().buildAttempts, 1) << "not tried again before release";

    unit.Release();
    EXPECT_FALSE(unit.View().buildFailed);
    EXPECT_FALSE(unit.Prepare(kWidth, kHeight));
    EXPECT_EQ(unit.View().buildAttempts, 2) << "tried again after release";
    unit.Release();
}

TEST_F(DebrisUnitTest, RenderProgramsAreBuiltPerShapeOnceAndAFailedOneStopsTheDebris) {
    // Fragment is shape 0, Sparks 6, Water and Viscous share 3. A render text that does not
    // compile for Sparks only: the other shapes build and draw, Sparks fails and takes every
    // program with it until Release, as any failed build does.
    orv::DebrisShaderTexts texts = orv::DefaultDebrisShaderTexts();
    texts.render = orv::WithLines(texts.render, "#if FX_DEBRIS_SHAPE == 6\nnot GLSL\n#endif\n");
    orv::DebrisUnit unit(texts);
    auto settingsFor = [](int material) {
        orv::DebrisSettings s;
        s.material = material;
        s.amount = 1.0f;
        return s;
    };
    auto built = [&unit] {
        const orv::DebrisView view = unit.View();
        std::string shapes;
        for (bool b : view.renderBuilt) shapes += b ? '1' : '0';
        return shapes;
    };

    ASSERT_TRUE(unit.Prepare(kWidth, kHeight, settingsFor(kFragment)));
    EXPECT_EQ(built(), "100000000");
    EXPECT_EQ(unit.View().buildAttempts, 1);
    ASSERT_TRUE(unit.Prepare(kWidth, kHeight, settingsFor(kWater)));
    ASSERT_TRUE(unit.Prepare(kWidth, kHeight, settingsFor(kViscous)));
    ASSERT_TRUE(unit.Prepare(kWidth, kHeight, settingsFor(kFragment)));
    EXPECT_EQ(built(), "100100000") << "one program for the two liquids, the first one kept";
    EXPECT_EQ(unit.View().buildAttempts, 2) << "only the new shape was compiled";
    EXPECT_TRUE(unit.View().programsBuilt);

    EXPECT_FALSE(unit.Prepare(kWidth, kHeight, settingsFor(kSparks)));
    orv::DebrisView view = unit.View();
    EXPECT_TRUE(view.buildFailed);
    EXPECT_FALSE(view.programsBuilt);
    EXPECT_EQ(built(), "000000000") << "every program is given back";
    EXPECT_EQ(view.buildAttempts, 3);
    EXPECT_FALSE(unit.Prepare(kWidth, kHeight, settingsFor(kFragment)))
        << "a built shape does not bring the debris back before release";
    EXPECT_EQ(unit.View().buildAttempts, 3);

    unit.Release();
    EXPECT_TRUE(unit.Prepare(kWidth, kHeight, settingsFor(kFragment)));
    EXPECT_EQ(built(), "100000000");
    EXPECT_EQ(unit.View().buildAttempts, 4);
    unit.Release();
}

// glGenFramebuffers failing on one chosen call, to fail one target creation.
int gFramebufferCallsLeft = -1;
PFNGLGENFRAMEBUFFERSPROC gRealGenFramebuffers = nullptr;
void GLAPIENTRY FailingGenFramebuffers(GLsizei n, GLuint* names) {
    if (gFramebufferCallsLeft == 0) {
        for (GLsizei i = 0; i < n; ++i) names[i] = 0;
        gFramebufferCallsLeft = -1;
        return;
    }
    if (gFramebufferCallsLeft > 0) --gFramebufferCallsLeft;
    gRealGenFramebuffers(n, names);
}

TEST_F(DebrisUnitTest, AFailedTargetCreationFailsOnlyThatPreparation) {
    // The effect target and the eleven debris targets, each failing in turn: preparation
    // fails, and the next one (with GL behaving again) succeeds with every target.
    gRealGenFramebuffers = __glewGenFramebuffers;
    __glewGenFramebuffers = FailingGenFramebuffers;
    for (int failing = 0; failing < 12; ++failing) {
        SCOPED_TRACE(failing);
        orv::DebrisUnit unit;
        gFramebufferCallsLeft = failing;
        EXPECT_FALSE(unit.Prepare(kWidth, kHeight));
        gFramebufferCallsLeft = -1;
        EXPECT_TRUE(unit.Prepare(kWidth, kHeight));
        EXPECT_EQ(unit.View().targetsAlive, 11);
        EXPECT_NE(unit.View().effectRecord, nullptr);
        unit.Release();
    }
    __glewGenFramebuffers = gRealGenFramebuffers;
    // A size no texture can have fails at the effect target, and the next frame goes on.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_FALSE(unit_.Prepare(maxSize + 1, 16));
    EXPECT_EQ(unit_.View().effectRecord, nullptr);
    EXPECT_TRUE(unit_.Prepare(kWidth, kHeight));
}

}  // namespace
