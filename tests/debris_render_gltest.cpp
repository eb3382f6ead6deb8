// The debris atlas and render passes on the GPU against the CPU reference, pixel by pixel.
//
// For each material (all nine shapes) a handful of pieces is written straight into the state the
// simulation would have written: behind the performer and in front of it, over the transparent
// background, far and near, young, old and fading, fast, tilted edge-on and seen from behind,
// near the floor, and one that was not born this frame (its tile comes from the previous
// atlas). The atlas pass captures their tiles; the render pass draws them over a keyed
// performer. The atlas is compared with the reference atlas, and the frame with the reference
// render fed the atlas the GPU made, so each pass is judged on its own.
//
// Tolerance 2/255 per channel: both textures the passes read are 8-bit and llvmpipe filters
// them with 8-bit weights, and the output is rounded to 8 bits.
#include "framework/debris/debris_unit.h"
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
#include "host/screen_quad.h"
#include "support/debris_gl.h"
#include "support/debris_reference.h"
#include "support/gl_test_env.h"
#include "support/pipeline_images.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

namespace cpuref = orv::cpuref;
namespace ref = orv::cpuref::debris;

// A wide, short frame: every pixel visits all 96 pieces on a software rasteriser.
constexpr int kW = 320;
constexpr int kH = 120;
constexpr float kAspect = static_cast<float>(kW) / static_cast<float>(kH);
constexpr double kTolerance = 2.0;  // codes of 255
constexpr int kBorder = 7;  // around a frame drawn at an offset

// A keyed performer: an opaque disc, slightly see-through at its rim, over a transparent
// background with a faint floor strip, so layering, the floor bounce and the contact shadow
// all show.
fxhost::ImageRGBA8 PerformerPicture(int w, int h)
{
    return orv::test::PremultipliedPicture(w, h, [](float u, float v) {
        const float dx = (u - 0.5f) * kAspect;
        const float dy = v - 0.5f;
        const float a = 1.0f - cpuref::Smoothstep(0.28f, 0.32f, std::sqrt(dx * dx + dy * dy));
        if (a < 0.01f && v < 0.06f) {
            return cpuref::Rgba{0.3f, 0.6f, 0.3f, 0.5f};
        }
        return cpuref::Rgba{0.9f, 0.5f + 0.4f * v, 0.2f + 0.6f * u, a};
    });
}

// The previous atlas: a checker of two greys, so a copied tile is told from a captured one.
fxhost::ImageRGBA8 PreviousAtlas()
{
    fxhost::ImageRGBA8 img(ref::kAtlasWidth, ref::kAtlasHeight);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t g = ((x / 4 + y / 4) % 2) ? 200 : 90;
            std::uint8_t* p = img.At(x, y);
            p[0] = g;
            p[1] = g;
            p[2] = static_cast<std::uint8_t>(g / 2);
            p[3] = 255;
        }
    }
    return img;
}

// The pieces, spread over slots (and so over atlas tiles) with free slots between them, as
// they were born on the performer (`birth`, spawned flag set but for one piece, whose tile
// comes from the previous atlas) and as they fly some frames later (`flying`).
struct CraftedPieces {
    ref::State birth;
    ref::State flying;
};

CraftedPieces MakePieces(const ref::Material& mt)
{
    struct PieceCase {
        int slot;
        float bx, by;  // birth point, on the performer
        float x, y, vx, vy, life, ang, size, z, tilt;
        bool born;  // captured in this frame's atlas pass
    };
    // Sizes are several times the materials' own so that each shape covers many pixels.
    const PieceCase cases[] = {
        {3, 0.45f, 0.6f, 0.5f, 0.52f, 0.1f, 0.0f, 0.9f, 0.3f, 0.09f, 0.0f, 0.2f, true},    // behind the performer
        {10, 0.5f, 0.4f, 0.5f, 0.35f, 0.0f, 0.2f, 0.7f, 1.2f, 0.08f, -0.4f, 0.5f, true},   // in front of it
        {17, 0.42f, 0.5f, 0.12f, 0.6f, 0.6f, -0.3f, 1.0f, 0.7f, 0.1f, 0.0f, 0.4f, true},   // in the background, moving
        {30, 0.56f, 0.62f, 0.85f, 0.7f, -0.2f, 0.1f, 0.35f, 2.0f, 0.09f, 0.8f, 1.5f, true},// far, in its end blur
        {41, 0.47f, 0.3f, 0.27f, 0.07f, 0.05f, 0.0f, 0.95f, 0.0f, 0.05f, 0.0f, 3.1f, true},// low over the floor
        {55, 0.55f, 0.45f, 0.75f, 0.3f, 1.5f, 1.0f, 0.12f, 0.9f, 0.1f, -0.1f, 0.0f, true}, // fast and fading
        {68, 0.52f, 0.7f, 0.92f, 0.25f, 0.0f, -0.1f, 0.6f, 2.6f, 0.1f, 0.1f, 2.6f, true},  // seen from behind
        {80, 0.5f, 0.5f, 0.2f, 0.3f, -0.1f, 0.0f, 0.8f, 0.4f, 0.1f, 0.0f, 1.5f, false},    // born earlier, edge-on
    };
    CraftedPieces out;
    for (const PieceCase& sp : cases) {
        ref::Piece p;
        p.posX = sp.x;
        p.posY = sp.y;
        p.velX = sp.vx;
        p.velY = sp.vy;
        p.life = sp.life;
        p.grav = std::max(mt.mG, 0.05f);
        p.ang = sp.ang;
        p.size = sp.size;
        p.sd = 97.0f * ref::H21(static_cast<float>(sp.slot), 5.0f);
        p.lifeS = 1.0f;
        p.z = sp.z;
        p.tilt = sp.tilt;
        ref::SetPiece(out.flying, sp.slot, p);
        p.posX = sp.bx;
        p.posY = sp.by;
        p.spawned = sp.born ? 1.0f : 0.0f;
        ref::SetPiece(out.birth, sp.slot, p);
    }
    return out;
}

// All 96 slots alive, scattered over the frame and beyond its sides, at every depth, many of
// them low enough to cast a contact shadow and many overlapping: the render pass must visit
// every piece that reaches a pixel, in index order, however it finds them.
CraftedPieces Crowd(const ref::Material& mt)
{
    CraftedPieces out;
    for (int i = 0; i < ref::kPieces; ++i) {
        auto r = [i](float k) { return ref::H21(static_cast<float>(i), k); };
        ref::Piece p;
        p.posX = -0.1f + 1.2f * r(1.0f);
        p.posY = r(2.0f) < 0.4f ? 0.03f + 0.2f * r(3.0f) : -0.05f + 1.1f * r(3.0f);
        p.velX = (r(4.0f) - 0.5f) * 3.0f;
        p.velY = (r(5.0f) - 0.5f) * 3.0f;
        p.life = 0.05f + 0.95f * r(6.0f);
        p.grav = std::max(mt.mG, 0.05f);
        p.ang = 6.28f * r(7.0f);
        p.spin = 0.0f;
        p.size = 0.02f + 0.06f * r(8.0f);
        p.sd = 97.0f * r(9.0f);
        p.lifeS = 1.0f;
        p.z = -0.6f + 1.8f * r(10.0f);
        p.tilt = 3.14f * r(11.0f);
        ref::SetPiece(out.flying, i, p);
        // Born on the performer's disc.
        p.posX = 0.5f + (r(12.0f) - 0.5f) * 0.3f / kAspect;
        p.posY = 0.5f + (r(13.0f) - 0.5f) * 0.3f;
        p.spawned = 1.0f;
        ref::SetPiece(out.birth, i, p);
    }
    return out;
}

class DebrisRender : public orv::test::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        std::string error;
        ASSERT_TRUE(quad_.Initialise());
        // An empty mask and a still body: the simulation frames that advance the clock spawn
        // nothing.
        ASSERT_TRUE(emptyField_.Upload(fxhost::ImageRGBA32F(4, 4), 0, 0, {0, 0, 0, 0}, &error)) << error;
        ASSERT_TRUE(output_.Create(kW, kH, fxhost::ColorFormat::kRGBA8, &error)) << error;
        prevAtlas_ = PreviousAtlas();
    }
    void TearDown() override
    {
        unit_.Release();
        quad_.release();
        emptyField_.Release();
        output_.Release();
        GlTest::TearDown();
    }

    struct Outcome {
        double atlasMax = 0.0;
        double renderMax = 0.0;
        double renderMean = 0.0;
        long invalidPremultiplied = 0;
        long changedPixels = 0;  // pixels where the pieces or the shadow changed the effect
        long touchedOutside = 0;  // framebuffer pixels outside the host viewport that changed
        std::string where;
    };

    // One debris frame of crafted pieces for an option value of Material, after `clockFrames`
    // simulation frames that only move the clock on. The effect target is effectW x effectH
    // (the internal render size); the frame is always kW x kH, at (originX, originY) of a
    // framebuffer with a border of kBorder pixels around it when the origin is not 0.
    Outcome Draw(int material, int clockFrames, const CraftedPieces& pieces, int effectW = kW, int effectH = kH,
                 int originX = 0, int originY = 0)
    {
        Outcome out;
        const ref::Material mt = ref::kMaterials[static_cast<size_t>(material - 2)];
        const fxhost::ImageRGBA8 effect = PerformerPicture(effectW, effectH);
        EXPECT_TRUE(unit_.Prepare(effectW, effectH));
        orv::FrameContext ctx;
        ctx.maskField = emptyField_.Handle();
        ctx.physicsField = emptyField_.Handle();
        ctx.frameDt = 1.0f / 50.0f;
        ctx.hostViewport[0] = originX;
        ctx.hostViewport[1] = originY;
        ctx.hostViewport[2] = kW;
        ctx.hostViewport[3] = kH;
        orv::DebrisSettings settings;
        settings.material = material;
        settings.amount = 0.5f;
        for (int f = 0; f < clockFrames; ++f) {
            unit_.Simulate(ctx, quad_, settings);
            unit_.FlipSide();
        }
        // The frame under test: its simulation moves the clock, then the pieces at their birth
        // replace what it wrote.
        unit_.Simulate(ctx, quad_, settings);
        orv::DebrisView view = unit_.View();
        const int next = view.side ^ 1;
        orv::test::WriteState(view.stageTexture[next], pieces.birth);
        orv::test::WriteTexture(view.effectTexture, effect);
        orv::test::WriteTexture(view.atlasTexture[view.side], prevAtlas_);

        unit_.CaptureAtlas(quad_);
        fxhost::ImageRGBA8 atlas;
        std::string error;
        EXPECT_TRUE(fxhost::ReadTextureRGBA8(view.atlasTexture[next], ref::kAtlasWidth, ref::kAtlasHeight,
                                             &atlas, &error))
            << error;
        const cpuref::Image fx = orv::test::ToFloatImage(effect);
        const cpuref::Image expectedAtlas =
            ref::Atlas(orv::test::ToFloatImage(prevAtlas_), fx, pieces.birth, kAspect);
        out.atlasMax = orv::test::Compare(atlas, expectedAtlas).max;

        // The render pass draws the pieces where they have flown to since.
        unit_.FlipSide();
        orv::test::WriteState(view.stageTexture[next], pieces.flying);
        const bool offset = originX != 0 || originY != 0;
        fxhost::OutputFramebuffer framed;
        if (offset) {
            std::string createError;
            EXPECT_TRUE(framed.Create(static_cast<unsigned>(originX + kW + kBorder),
                                      static_cast<unsigned>(originY + kH + kBorder), fxhost::ColorFormat::kRGBA8,
                                      &createError))
                << createError;
        }
        fxhost::OutputFramebuffer& target = offset ? framed : output_;
        target.Clear(0.3f, 0.1f, 0.2f, 0.4f);  // anything not overwritten shows
        target.BindAsHostTarget();
        unit_.Render(ctx, quad_, settings);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const fxhost::ImageRGBA8 whole = target.ReadRGBA8();
        framed.Release();
        fxhost::ImageRGBA8 frame(kW, kH);
        for (int y = 0; y < whole.height; ++y) {
            for (int x = 0; x < whole.width; ++x) {
                const std::uint8_t* p = whole.At(x, y);
                const bool inside = x >= originX && x < originX + kW && y >= originY && y < originY + kH;
                if (inside) {
                    std::copy(p, p + 4, frame.At(x - originX, y - originY));
                } else {
                    const std::uint8_t* cleared = whole.At(0, 0);  // the corner is outside
                    out.touchedOutside += std::equal(p, p + 4, cleared) ? 0 : 1;
                }
            }
        }

        view = unit_.View();
        ref::RenderInputs in;
        const cpuref::Image gpuAtlas = orv::test::ToFloatImage(atlas);
        in.fx = &fx;
        in.atlas = &gpuAtlas;
        in.state = &pieces.flying;
        in.lastDt = ctx.frameDt;
        in.aspect = kAspect;
        in.ptime = view.clock;
        in.material = mt;
        const cpuref::Image expected = ref::Render(in, kW, kH);
        const orv::test::ErrorStats stats = orv::test::Compare(frame, expected);
        out.renderMax = stats.max;
        out.renderMean = stats.mean;
        char where[96];
        std::snprintf(where, sizeof where, "worst at (%d, %d) channel %d", stats.worstX, stats.worstY,
                      stats.worstChannel);
        out.where = where;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const std::uint8_t* p = frame.At(x, y);
                out.invalidPremultiplied += (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) ? 1 : 0;
                // What the pixel shows without pieces: the effect, colour clamped to alpha.
                const cpuref::Rgba e = fx.Sample((x + 0.5f) / kW, (y + 0.5f) / kH);
                out.changedPixels += std::fabs(p[3] - e.a * 255.0f) > 2.0f ||
                                             std::fabs(p[0] - std::min(e.r, e.a) * 255.0f) > 2.0f
                                         ? 1
                                         : 0;
            }
        }
        return out;
    }

    orv::DebrisUnit unit_;
    ffglex::ScreenQuad quad_;
    fxhost::HostTexture emptyField_;
    fxhost::OutputFramebuffer output_;
    fxhost::ImageRGBA8 prevAtlas_;
};

TEST_F(DebrisRender, EveryShapeMatchesTheReference)
{
    static const char* const kNames[10] = {"Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                                           "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"};
    for (int preset = 0; preset < 10; ++preset) {
        SCOPED_TRACE(kNames[preset]);
        // A few clock frames, different per material, so the flicker of light points, sparks and
        // pixel squares is seen at several times.
        const Outcome o = Draw(preset + 2, preset % 4, MakePieces(ref::kMaterials[static_cast<size_t>(preset)]));
        std::printf("%-11s atlas max %.2f/255, render max %.2f/255 mean %.3f/255 (%s), %ld pixels changed\n",
                    kNames[preset], o.atlasMax, o.renderMax, o.renderMean, o.where.c_str(), o.changedPixels);
        EXPECT_LE(o.atlasMax, kTolerance);
        EXPECT_LE(o.renderMax, kTolerance) << o.where;
        EXPECT_EQ(0, o.invalidPremultiplied);
        EXPECT_GT(o.changedPixels, 200);  // the pieces are there to be compared
    }
}

TEST_F(DebrisRender, ACrowdOfPiecesMatchesTheReference)
{
    // Shapes with the widest reach (the spreading cloud), glow only (light points) and grid
    // snapping (pixel squares), next to the plain fragment.
    const int presets[] = {ref::kFragment, ref::kGasFire, ref::kLight, ref::kDigital};
    for (int preset : presets) {
        SCOPED_TRACE(preset);
        const Outcome o = Draw(preset + 2, 1, Crowd(ref::kMaterials[static_cast<size_t>(preset)]));
        std::printf("crowd %-5d atlas max %.2f/255, render max %.2f/255 mean %.3f/255 (%s), %ld pixels changed\n",
                    preset, o.atlasMax, o.renderMax, o.renderMean, o.where.c_str(), o.changedPixels);
        EXPECT_LE(o.atlasMax, kTolerance);
        EXPECT_LE(o.renderMax, kTolerance) << o.where;
        EXPECT_EQ(0, o.invalidPremultiplied);
        EXPECT_GT(o.changedPixels, 2000);
    }
}

TEST_F(DebrisRender, AnEffectTargetSmallerThanTheFrameIsStretchedOverIt)
{
    // A render scale of one half: the render pass reads the effect target filtered.
    const Outcome o = Draw(ref::kSolid + 2, 0, MakePieces(ref::kMaterials[ref::kSolid]), kW / 2, kH / 2);
    std::printf("half size   atlas max %.2f/255, render max %.2f/255 mean %.3f/255 (%s), %ld pixels changed\n",
                o.atlasMax, o.renderMax, o.renderMean, o.where.c_str(), o.changedPixels);
    EXPECT_LE(o.atlasMax, kTolerance);
    EXPECT_LE(o.renderMax, kTolerance) << o.where;
    EXPECT_EQ(0, o.invalidPremultiplied);
    EXPECT_GT(o.changedPixels, 200);
}

TEST_F(DebrisRender, AHostViewportAwayFromTheCornerIsDrawnInPlaceAndNothingOutsideIt)
{
    // The pixel's place comes from its window position less the viewport's origin, and the
    // render program's cell quads reach past their cells: both must stay inside the viewport.
    // Odd offsets, so that cells of 2.5 by 1.67 pixels fall on other pixel edges than at 0.
    const Outcome o = Draw(ref::kFragment + 2, 1, Crowd(ref::kMaterials[ref::kFragment]), kW, kH, 13, 5);
    std::printf("offset      render max %.2f/255 mean %.3f/255 (%s), %ld pixels changed, %ld outside\n",
                o.renderMax, o.renderMean, o.where.c_str(), o.changedPixels, o.touchedOutside);
    EXPECT_LE(o.renderMax, kTolerance) << o.where;
    EXPECT_EQ(0, o.invalidPremultiplied);
    EXPECT_EQ(0, o.touchedOutside);
    EXPECT_GT(o.changedPixels, 2000);
}

}  // namespace
