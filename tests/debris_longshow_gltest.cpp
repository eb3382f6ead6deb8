// A long show: the debris at minute 60 must behave as at minute 1.
//
// The debris clock (which wraps at 4096 s) and the frame counter (whose seed repeats every 9973
// frames) feed the hashes behind the Digital blink and behind spawning. Each row of the table
// below places them at a moment of a show through the unit's SetClockAndCounter, early (10 s)
// and late (up to 4000 s, and the counter near the end of its cycle), and measures on the GPU
// what a viewer sees:
//   - Digital: the share of pieces drawn in a 1/15 s slot, how often a piece changes between
//     shown and hidden per second, and whether any piece never blinks or never shows;
//   - spawning under a steadily moving body: the live pieces, the births per frame and the share
//     of births at a place no earlier birth of the window used;
//   - the Light twinkle (a sine of the clock): each light's brightness, how far it swings over
//     time and how much it changes from frame to frame.
// Late rows must equal the early row within sampling noise.
#include "framework/debris/debris_unit.h"
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
#include "host/screen_quad.h"
#include "support/debris_gl.h"
#include "support/debris_reference.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace cpuref = orv::cpuref;
namespace ref = orv::cpuref::debris;

constexpr int kDigital = 11;   // Material option values
constexpr int kLight = 8;
constexpr int kSparks = 9;

// Moments of a show: the debris clock in seconds and the frame counter. At 60 fps the counter's
// cycle lasts 166 s, so its late values are spread over the cycle, the last at its very end.
struct Moment {
    const char* name;
    float clock;
    std::uint32_t counter;
};
constexpr Moment kMoments[] = {
    {"10 s", 10.0f, 600u},
    {"600 s", 600.0f, 4000u},
    {"1300 s", 1300.0f, 6081u},
    {"2500 s", 2500.0f, 8189u},
    {"4000 s", 4000.0f, 9973u * 40u + 9643u},
};

// ---- Digital blink ------------------------------------------------------------------------------

// A wide strip, 24 x 4 cells of 16 pixels, one resting piece in each.
constexpr int kBlinkW = 384;
constexpr int kBlinkH = 64;
constexpr float kBlinkAspect = static_cast<float>(kBlinkW) / static_cast<float>(kBlinkH);
constexpr float kSquare = 1.0f / 32.0f;  // piece size, frame heights: the snapping grid
constexpr int kSlots = 60;               // four seconds of 1/15 s slots

// The piece's centre in true space: on the snapping grid, so snapping leaves it in place.
std::pair<float, float> BlinkCentre(int i)
{
    return {(8.0f * static_cast<float>(i % 24) + 4.5f) * kSquare,
            (8.0f * static_cast<float>(i / 24) + 4.5f) * kSquare};
}

ref::State RestingPieces()
{
    ref::State state;
    for (int i = 0; i < ref::kPieces; ++i) {
        ref::Piece p;
        const auto [x, y] = BlinkCentre(i);
        p.posX = x / kBlinkAspect;
        p.posY = y;
        p.life = 0.9f;
        p.grav = 0.05f;
        p.size = kSquare;
        p.sd = 97.0f * ref::H21(static_cast<float>(i), 5.0f);
        p.lifeS = 1.0f;
        ref::SetPiece(state, i, p);
    }
    return state;
}

struct TwinkleStats {
    double mean = 0.0;    // alpha summed over a light's cell, in codes, per frame
    double swing = 0.0;   // its standard deviation over the frames, mean over the lights
    double change = 0.0;  // mean absolute change from one frame to the next
};
constexpr int kTwinkleFrames = 30;  // half a second at 60 fps

struct BlinkStats {
    double drawnShare = 0.0;       // of piece-slots
    double changesPerSecond = 0.0;  // per piece
    int neverBlinks = 0;           // pieces shown in every slot
    int neverShown = 0;
    int unclear = 0;               // centre pixels neither shown nor empty
};

// ---- Spawning -----------------------------------------------------------------------------------

constexpr int kSpawnW = 192;
constexpr int kSpawnH = 108;
constexpr int kSpawnFrames = 240;  // four seconds at 60 fps
constexpr int kWarmUp = 60;

struct SpawnStats {
    double live = 0.0;          // pieces alive per frame
    double birthsPerFrame = 0.0;
    double freshPlaces = 0.0;   // share of births at a place not used before in the window
};

class DebrisLongShow : public orv::test::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        std::string error;
        ASSERT_TRUE(quad_.Initialise());
        // The outline runs down the middle of the frame: the large blur ramps across it, so the
        // edge test passes in the middle two thirds. No mask, so nothing collides.
        ASSERT_TRUE(maskTex_.Upload(orv::test::FloatPicture(96, 54, [](float u, float) {
                                        return cpuref::Rgba{0.0f, 0.0f, u, 0.5f};
                                    }),
                                    0, 0, {0, 0, 0, 0}, &error))
            << error;
        // The body moves steadily, fast enough to throw pieces everywhere.
        ASSERT_TRUE(physTex_.Upload(orv::test::FloatPicture(
                                        96, 54, [](float, float) { return cpuref::Rgba{0.5f, 0.2f, 0.0f, 0.0f}; }),
                                    0, 0, {0, 0, 0, 0}, &error))
            << error;
        ASSERT_TRUE(output_.Create(kBlinkW, kBlinkH, fxhost::ColorFormat::kRGBA8, &error)) << error;
    }
    void TearDown() override
    {
        unit_.Release();
        quad_.release();
        maskTex_.Release();
        physTex_.Release();
        output_.Release();
        GlTest::TearDown();
    }

    BlinkStats Blink(const Moment& moment)
    {
        orv::DebrisSettings settings;
        settings.material = kDigital;
        settings.amount = 0.5f;
        EXPECT_TRUE(unit_.Prepare(kBlinkW, kBlinkH, settings));
        const orv::DebrisView view = unit_.View();
        orv::test::WriteState(view.stageTexture[view.side], RestingPieces());
        orv::test::WriteTexture(view.effectTexture, fxhost::ImageRGBA8(kBlinkW, kBlinkH));  // transparent
        orv::test::WriteTexture(view.atlasTexture[view.side],
                                orv::test::PremultipliedPicture(ref::kAtlasWidth, ref::kAtlasHeight, [](float, float) {
                                    return cpuref::Rgba{0.6f, 0.6f, 0.6f, 1.0f};
                                }));
        orv::FrameContext ctx;
        ctx.frameDt = 1.0f / 60.0f;
        ctx.hostViewport[2] = kBlinkW;
        ctx.hostViewport[3] = kBlinkH;

        BlinkStats stats;
        std::vector<int> shownSlots(ref::kPieces, 0);
        std::vector<int> last(ref::kPieces, -1);
        long changes = 0;
        for (int slot = 0; slot < kSlots; ++slot) {
            unit_.SetClockAndCounter(moment.clock + (static_cast<float>(slot) + 0.5f) / 15.0f, moment.counter);
            output_.Clear(0.0f, 0.0f, 0.0f, 0.0f);
            output_.BindAsHostTarget();
            unit_.Render(ctx, quad_, settings);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            const fxhost::ImageRGBA8 frame = output_.ReadRGBA8();
            for (int i = 0; i < ref::kPieces; ++i) {
                const auto [x, y] = BlinkCentre(i);
                const int px = static_cast<int>(x / kBlinkAspect * kBlinkW);
                const int py = static_cast<int>(y * kBlinkH);
                const int alpha = frame.At(px, py)[3];
                const int shown = alpha > 128 ? 1 : 0;
                stats.unclear += (alpha != 0 && alpha <= 128) ? 1 : 0;
                shownSlots[static_cast<size_t>(i)] += shown;
                changes += (last[static_cast<size_t>(i)] >= 0 && last[static_cast<size_t>(i)] != shown) ? 1 : 0;
                last[static_cast<size_t>(i)] = shown;
            }
        }
        long shownTotal = 0;
        for (int n : shownSlots) {
            shownTotal += n;
            stats.neverBlinks += n == kSlots ? 1 : 0;
            stats.neverShown += n == 0 ? 1 : 0;
        }
        stats.drawnShare = static_cast<double>(shownTotal) / (ref::kPieces * kSlots);
        stats.changesPerSecond = static_cast<double>(changes) / (ref::kPieces * (kSlots - 1)) * 15.0;
        return stats;
    }

    // The resting pieces as light points (whose glow decides the alpha), frame by frame at
    // 60 fps from the moment's clock.
    TwinkleStats Twinkle(const Moment& moment)
    {
        orv::DebrisSettings settings;
        settings.material = kLight;
        settings.amount = 0.5f;
        EXPECT_TRUE(unit_.Prepare(kBlinkW, kBlinkH, settings));
        const orv::DebrisView view = unit_.View();
        orv::test::WriteState(view.stageTexture[view.side], RestingPieces());
        orv::test::WriteTexture(view.effectTexture, fxhost::ImageRGBA8(kBlinkW, kBlinkH));
        // A dark tint, so that the glow stays below full brightness round the centre.
        orv::test::WriteTexture(view.atlasTexture[view.side],
                                orv::test::PremultipliedPicture(ref::kAtlasWidth, ref::kAtlasHeight, [](float, float) {
                                    return cpuref::Rgba{0.05f, 0.05f, 0.05f, 1.0f};
                                }));
        orv::FrameContext ctx;
        ctx.frameDt = 1.0f / 60.0f;
        ctx.hostViewport[2] = kBlinkW;
        ctx.hostViewport[3] = kBlinkH;

        std::vector<std::vector<double>> sums(ref::kPieces);
        for (int f = 0; f < kTwinkleFrames; ++f) {
            unit_.SetClockAndCounter(moment.clock + static_cast<float>(f) / 60.0f, moment.counter);
            output_.Clear(0.0f, 0.0f, 0.0f, 0.0f);
            output_.BindAsHostTarget();
            unit_.Render(ctx, quad_, settings);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            const fxhost::ImageRGBA8 frame = output_.ReadRGBA8();
            for (int i = 0; i < ref::kPieces; ++i) {
                const int x0 = (i % 24) * 16;
                const int y0 = (i / 24) * 16;
                double sum = 0.0;
                for (int y = y0; y < y0 + 16; ++y) {
                    for (int x = x0; x < x0 + 16; ++x) {
                        sum += frame.At(x, y)[3];
                    }
                }
                sums[static_cast<size_t>(i)].push_back(sum);
            }
        }
        TwinkleStats stats;
        for (const std::vector<double>& s : sums) {
            double mean = 0.0;
            for (double v : s) mean += v;
            mean /= static_cast<double>(s.size());
            double var = 0.0;
            double change = 0.0;
            for (size_t f = 0; f < s.size(); ++f) {
                var += (s[f] - mean) * (s[f] - mean);
                change += f > 0 ? std::fabs(s[f] - s[f - 1]) : 0.0;
            }
            stats.mean += mean;
            stats.swing += std::sqrt(var / static_cast<double>(s.size()));
            stats.change += change / static_cast<double>(s.size() - 1);
        }
        stats.mean /= ref::kPieces;
        stats.swing /= ref::kPieces;
        stats.change /= ref::kPieces;
        return stats;
    }

    SpawnStats Spawn(const Moment& moment)
    {
        orv::DebrisSettings settings;
        // Sparks fall out of the frame within a second, so slots free up and spawn again.
        settings.material = kSparks;
        settings.amount = 0.1f;
        settings.collide = 0.0f;  // no walls: pieces leave the frame and their slots spawn again
        EXPECT_TRUE(unit_.Prepare(kSpawnW, kSpawnH, settings));
        orv::DebrisView view = unit_.View();
        orv::test::WriteState(view.stageTexture[view.side], ref::State{});  // every slot free
        orv::test::WriteTexture(view.effectTexture,
                                orv::test::PremultipliedPicture(kSpawnW, kSpawnH, [](float, float) {
                                    return cpuref::Rgba{0.8f, 0.5f, 0.3f, 1.0f};
                                }));
        orv::FrameContext ctx;
        ctx.maskField = maskTex_.Handle();
        ctx.physicsField = physTex_.Handle();
        ctx.motionField = 0;
        ctx.frameDt = 1.0f / 60.0f;
        unit_.SetClockAndCounter(moment.clock, moment.counter);

        SpawnStats stats;
        long live = 0;
        long births = 0;
        long fresh = 0;
        std::set<std::pair<float, float>> places;
        for (int f = 0; f < kSpawnFrames; ++f) {
            unit_.Simulate(ctx, quad_, settings);
            unit_.FlipSide();
            if (f < kWarmUp) {
                continue;
            }
            view = unit_.View();
            const ref::State state = orv::test::ReadState(view.stageTexture[view.side]);
            for (int i = 0; i < ref::kPieces; ++i) {
                const ref::Piece p = ref::GetPiece(state, i);
                live += p.life > 0.0f ? 1 : 0;
                if (p.spawned > 0.5f) {
                    ++births;
                    fresh += places.insert({p.posX, p.posY}).second ? 1 : 0;
                }
            }
        }
        const double frames = kSpawnFrames - kWarmUp;
        stats.live = static_cast<double>(live) / frames;
        stats.birthsPerFrame = static_cast<double>(births) / frames;
        stats.freshPlaces = births > 0 ? static_cast<double>(fresh) / static_cast<double>(births) : 0.0;
        return stats;
    }

    orv::DebrisUnit unit_;
    ffglex::ScreenQuad quad_;
    fxhost::HostTexture maskTex_, physTex_;
    fxhost::OutputFramebuffer output_;
};

TEST_F(DebrisLongShow, DigitalBlinkLooksTheSameAtEveryMomentOfTheClock)
{
    std::vector<BlinkStats> rows;
    for (const Moment& m : kMoments) {
        rows.push_back(Blink(m));
        const BlinkStats& s = rows.back();
        std::printf("Digital at %-7s drawn %.3f  changes/s %.2f  never blink %d  never shown %d\n", m.name,
                    s.drawnShare, s.changesPerSecond, s.neverBlinks, s.neverShown);
    }
    const BlinkStats& early = rows.front();
    // About 18 percent of the slots hidden, each slot independent: a piece changes in
    // 2 x 0.18 x 0.82 of the slot boundaries, about 4.4 times a second.
    EXPECT_NEAR(0.82, early.drawnShare, 0.03);
    EXPECT_NEAR(4.4, early.changesPerSecond, 0.5);
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(kMoments[r].name);
        const BlinkStats& s = rows[r];
        // 5760 piece-slots per row: the standard error of the share is 0.005.
        EXPECT_NEAR(early.drawnShare, s.drawnShare, 0.03);
        EXPECT_NEAR(early.changesPerSecond, s.changesPerSecond, 0.5);
        // Over 60 slots a fair piece blinks for certain (0.82^60 is 7e-6) and shows for certain.
        EXPECT_EQ(0, s.neverBlinks);
        EXPECT_EQ(0, s.neverShown);
        EXPECT_EQ(0, s.unclear);
    }
}

TEST_F(DebrisLongShow, LightTwinkleLooksTheSameAtEveryMomentOfTheClock)
{
    std::vector<TwinkleStats> rows;
    for (const Moment& m : kMoments) {
        rows.push_back(Twinkle(m));
        const TwinkleStats& s = rows.back();
        std::printf("Light twinkle at %-7s brightness %.0f  swing %.0f  change/frame %.0f\n", m.name, s.mean,
                    s.swing, s.change);
    }
    const TwinkleStats& early = rows.front();
    ASSERT_GT(early.swing, 0.1 * early.mean);  // the lights do twinkle
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(kMoments[r].name);
        // 96 lights of their own phases and speeds over half a second: the figures of a moment
        // differ from another's by a few percent.
        EXPECT_NEAR(early.mean, rows[r].mean, 0.05 * early.mean);
        EXPECT_NEAR(early.swing, rows[r].swing, 0.15 * early.swing);
        EXPECT_NEAR(early.change, rows[r].change, 0.15 * early.change);
    }
}

TEST_F(DebrisLongShow, SpawningLooksTheSameAtEveryMomentOfTheCounter)
{
    std::vector<SpawnStats> rows;
    for (const Moment& m : kMoments) {
        rows.push_back(Spawn(m));
        const SpawnStats& s = rows.back();
        std::printf("Spawning at %-7s (counter %5u of the cycle) live %.1f  births/frame %.2f  fresh places %.3f\n",
                    m.name, m.counter % 9973u, s.live, s.birthsPerFrame, s.freshPlaces);
    }
    const SpawnStats& early = rows.front();
    ASSERT_GT(early.birthsPerFrame, 1.0);  // the scene throws pieces at all
    ASSERT_LT(early.live, 85.0);           // and frees slots, so spawning limits the count
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(kMoments[r].name);
        const SpawnStats& s = rows[r];
        EXPECT_NEAR(early.live, s.live, 0.12 * early.live);
        EXPECT_NEAR(early.birthsPerFrame, s.birthsPerFrame, 0.2 * early.birthsPerFrame);
        // Hashes of a well-spread seed almost never repeat a birth point within four seconds.
        EXPECT_GT(s.freshPlaces, 0.95);
    }
}

}  // namespace
