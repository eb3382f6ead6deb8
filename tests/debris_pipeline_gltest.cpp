// Debris through the frame pipeline, in-process through orv::Dispatch so that the unit behind
// an instance can be looked at: when it runs and allocates, the pieces a moving figure throws,
// size changes, GL release, and two instances sharing the effect target.
#include "framework/fx_base.h"
#include "framework/pipeline/shared_targets.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/textures.h"
#include "render/demo_clip.h"
#include "support/debris_state.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

namespace {

using orv::test::EffectOf;

// One in-process instance drawing the walking figure into its own output framebuffer.
struct Rig {
    FFInstanceID instance = nullptr;
    fxhost::OutputFramebuffer output;
    fxhost::HostTexture input;
    int width = 0;
    int height = 0;
    int frame = 0;
    // The clip; the demo figure when null.
    fxhost::ImageRGBA8 (*source)(int frame, int width, int height) = nullptr;

    bool Init(int w, int h, std::vector<std::pair<const char*, float>> params) {
        width = w;
        height = h;
        std::string error;
        instance = orv::test::Instantiate(
            {0, 0, static_cast<FFUInt32>(w), static_cast<FFUInt32>(h)});
        if (!instance || !output.Create(w, h, fxhost::ColorFormat::kRGBA8, &error)) return false;
        for (const auto& param : params) {
            if (orv::test::SetParam(instance, param.first, param.second) != ffgl::kSuccess) {
                return false;
            }
        }
        return true;
    }

    // A new host viewport and output size, as a host resizing its layer.
    bool Resize(int w, int h) {
        width = w;
        height = h;
        output.Release();
        std::string error;
        return output.Create(w, h, fxhost::ColorFormat::kRGBA8, &error) &&
               orv::test::Resize(instance, {0, 0, static_cast<FFUInt32>(w),
                                            static_cast<FFUInt32>(h)}) == ffgl::kSuccess;
    }

    // The next frame of the clip; its output.
    fxhost::ImageRGBA8 Frame() {
        std::string error;
        EXPECT_TRUE(input.Upload(source ? source(frame, width, height)
                                        : render::DrawDemoFrame(render::DemoClipKind::kFigure,
                                                                frame, width, height),
                                 0, 0, {0, 0, 0, 0}, &error))
            << error;
        orv::test::SetTime(instance, frame / 30.0);
        ++frame;
        output.BindAsHostTarget();
        glViewport(0, 0, width, height);
        EXPECT_EQ(orv::test::Process(instance, &input.Record(), output.Fbo()), ffgl::kSuccess);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return output.ReadRGBA8();
    }

    FXBase& Fx() const { return *EffectOf(instance); }

    void Release() {
        if (instance) {
            EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
        }
        instance = nullptr;
        output.Release();
        input.Release();
    }
};

bool SameBytes(const fxhost::ImageRGBA8& a, const fxhost::ImageRGBA8& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

constexpr int kW = 480;
constexpr int kH = 96;

class DebrisPipeline : public orv::test::GlTest {};

TEST_F(DebrisPipeline, FramesWithoutDebrisAreUntouchedAndAllocateNothing) {
    // Material "None", or Debris at 0.001 or less: the same bytes as the defaults (which have
    // no debris either), and nothing of the debris built, acquired or counted.
    Rig reference;
    ASSERT_TRUE(reference.Init(kW, kH, {{"Scope", 1.0f}}));
    std::vector<fxhost::ImageRGBA8> expected;
    for (int i = 0; i < 3; ++i) expected.push_back(reference.Frame());
    const std::size_t shared = orv::SharedTargetCount();
    reference.Release();

    const struct {
        const char* name;
        float material;
        float amount;
    } cases[] = {{"None, Debris 1", 0.0f, 1.0f},
                 {"Fragment, Debris 0.001", 2.0f, 0.001f},
                 {"Sparks, Debris 0", 9.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_TRUE(rig.Init(kW, kH, {{"Scope", 1.0f}, {"Material", c.material},
                                      {"Debris", c.amount}}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(SameBytes(rig.Frame(), expected[i])) << "frame " << i;
        }
        const orv::DebrisView view = FXBaseProbe(rig.Fx()).Debris();
        EXPECT_EQ(view.targetsAlive, 0);
        EXPECT_FALSE(view.programsBuilt);
        EXPECT_EQ(view.buildAttempts, 0);
        EXPECT_EQ(view.effectRecord, nullptr);
        EXPECT_EQ(view.frameCounter, 0u);
        EXPECT_EQ(view.clock, 0.0f);
        EXPECT_EQ(orv::SharedTargetCount(), shared);
        EXPECT_NE(FXBaseProbe(rig.Fx()).LastFrame().destination, orv::Destination::EffectTarget);
        rig.Release();
    }
}

TEST_F(DebrisPipeline, AWalkingFigureThrowsPiecesOverTheEffect) {
    Rig plain;
    ASSERT_TRUE(plain.Init(kW, kH, {{"Scope", 1.0f}}));
    Rig debris;
    ASSERT_TRUE(debris.Init(kW, kH, {{"Scope", 1.0f}, {"Material", 2.0f}, {"Debris", 1.0f}}));
    fxhost::ImageRGBA8 withPieces;
    fxhost::ImageRGBA8 without;
    for (int i = 0; i < 30; ++i) {
        without = plain.Frame();
        withPieces = debris.Frame();
    }
    const orv::DebrisView view = FXBaseProbe(debris.Fx()).Debris();
    EXPECT_EQ(FXBaseProbe(debris.Fx()).LastFrame().destination, orv::Destination::EffectTarget);
    EXPECT_EQ(view.frameCounter, 30u);
    EXPECT_GE(orv::test::LivePieces(view), 48);
    long changed = 0;
    long invalid = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::uint8_t* a = withPieces.At(x, y);
            const std::uint8_t* b = without.At(x, y);
            changed += (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3]) ? 1 : 0;
            invalid += (a[0] > a[3] || a[1] > a[3] || a[2] > a[3]) ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 300) << "pieces drawn";
    EXPECT_EQ(invalid, 0) << "premultiplied: no channel above alpha";
    plain.Release();
    debris.Release();
}

TEST_F(DebrisPipeline, ARenderSizeChangeKeepsThePiecesFlying) {
    Rig rig;
    ASSERT_TRUE(rig.Init(kW, kH, {{"Scope", 1.0f}, {"Material", 4.0f}, {"Debris", 1.0f}}));
    for (int i = 0; i < 20; ++i) rig.Frame();
    const orv::DebrisView before = FXBaseProbe(rig.Fx()).Debris();
    ASSERT_GT(orv::test::LivePieces(before), 10);

    ASSERT_TRUE(rig.Resize(320, 96));
    rig.Frame();
    const orv::DebrisView after = FXBaseProbe(rig.Fx()).Debris();
    EXPECT_EQ(after.effectSize, (orv::Size{320, 96}));
    EXPECT_EQ(after.frameCounter, before.frameCounter + 1);
    for (int side = 0; side < 2; ++side) {
        for (int s = 0; s < orv::kDebrisStages; ++s) {
            EXPECT_EQ(after.stageTexture[side][s], before.stageTexture[side][s]);
        }
    }
    EXPECT_GT(orv::test::LivePieces(after), orv::test::LivePieces(before) / 2)
        << "not started over";

    // Render_Scale moves the effect target too, and the pieces still fly on.
    ASSERT_EQ(orv::test::SetParam(rig.instance, "Render_Scale", 3.0f), ffgl::kSuccess);
    rig.Frame();
    EXPECT_EQ(FXBaseProbe(rig.Fx()).Debris().effectSize, (orv::Size{160, 48}));
    EXPECT_EQ(FXBaseProbe(rig.Fx()).Debris().frameCounter, before.frameCounter + 2);
    EXPECT_GT(orv::test::LivePieces(FXBaseProbe(rig.Fx()).Debris()), 0);
    rig.Release();
}

TEST_F(DebrisPipeline, InstancesOfOneSizeShareTheEffectTargetSafely) {
    // A and its twin C render the same frames with the same settings; B, in between them,
    // another material on another clip frame into the same shared target. Each clears and
    // refills the target within its own frame, so A and C agree byte for byte.
    const std::size_t sharedBefore = orv::SharedTargetCount();
    const std::vector<std::pair<const char*, float>> settings = {
        {"Scope", 1.0f}, {"Material", 3.0f}, {"Debris", 1.0f}};
    Rig a, b, c;
    ASSERT_TRUE(a.Init(kW, kH, settings));
    ASSERT_TRUE(b.Init(kW, kH, {{"Scope", 1.0f}, {"Material", 9.0f}, {"Debris", 1.0f}}));
    ASSERT_TRUE(c.Init(kW, kH, settings));
    b.frame = 40;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const fxhost::ImageRGBA8 fromA = a.Frame();
        b.Frame();
        EXPECT_TRUE(SameBytes(c.Frame(), fromA));
    }
    const orv::SharedTarget* record = FXBaseProbe(a.Fx()).Debris().effectRecord;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(FXBaseProbe(b.Fx()).Debris().effectRecord, record);
    EXPECT_EQ(FXBaseProbe(c.Fx()).Debris().effectRecord, record);
    EXPECT_EQ(record->references, 3);
    EXPECT_EQ(orv::SharedTargetCount(), sharedBefore + 1);
    b.Release();
    EXPECT_EQ(record->references, 2);
    a.Release();
    c.Release();
    EXPECT_EQ(orv::SharedTargetCount(), sharedBefore);
}

// Edge Smooth far above its range (a host may send any value, and it is stored as sent): the
// steadying must still let the old outline go once the scope turns to Full Frame. Were it to hold
// the outline, pieces would go on spawning from it while the quiet-frame skip counts the mask as
// outlineless, and the skip would then drop live pieces in one frame. The figure walks under
// Person and sheds pieces, then Edge Smooth goes to 2 and the scope to Full Frame: every frame
// the skip leaves out, and the last one before it, must be the frame without debris, with no
// piece alive. The figure is a keyed disc that walks, then dances on the spot: its brightness
// pulses every frame, so there is motion all along its outline, old and new, and Water drips
// from an outline's lower edge even where the body stands still.
constexpr int kSwitch = 60;  // 2 s under Person, at 30 frames a second

fxhost::ImageRGBA8 WalkThenDance(int frame, int width, int height) {
    fxhost::ImageRGBA8 img(width, height);
    const float cx = 60.0f + 3.0f * static_cast<float>(std::min(frame, kSwitch));
    const float cy = 0.5f * static_cast<float>(height);
    const float bright = frame > kSwitch && frame % 2 == 1 ? 0.45f : 1.0f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            const float a = std::clamp(30.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            std::uint8_t* p = img.At(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(a * bright * 230.0f));
            p[1] = static_cast<std::uint8_t>(std::lround(a * bright * (120.0f + y)));
            p[2] = static_cast<std::uint8_t>(std::lround(a * bright * 90.0f));
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
    }
    return img;
}

TEST_F(DebrisPipeline, TheQuietSkipDropsNoLivePieceWithEdgeSmoothOutOfRange) {
    constexpr int kClipFrames = 215;  // 0.5 s + 4.2 s after the switch, and a little more
    Rig plain;
    plain.source = WalkThenDance;
    ASSERT_TRUE(plain.Init(kW, kH, {{"Scope", 1.0f}}));
    Rig debris;
    debris.source = WalkThenDance;
    ASSERT_TRUE(debris.Init(kW, kH, {{"Scope", 1.0f}, {"Material", 5.0f}, {"Debris", 1.0f}}));
    int firstSkipped = -1;
    int alive = 0;  // in the last frame that ran the passes
    int aliveAtSwitch = 0;
    bool lastRunWasPlain = false;
    for (int i = 0; i < kClipFrames; ++i) {
        if (i == kSwitch) {
            aliveAtSwitch = alive;
            for (Rig* rig : {&plain, &debris}) {
                ASSERT_EQ(orv::test::SetParam(rig->instance, "Edge_Smooth", 2.0f), ffgl::kSuccess);
                ASSERT_EQ(orv::test::SetParam(rig->instance, "Scope", 0.0f), ffgl::kSuccess);
            }
        }
        const fxhost::ImageRGBA8 without = plain.Frame();
        const fxhost::ImageRGBA8 withPieces = debris.Frame();
        const orv::DebrisView view = FXBaseProbe(debris.Fx()).Debris();
        if (view.skippedFrames == 0) {
            alive = orv::test::LivePieces(view);
            lastRunWasPlain = SameBytes(withPieces, without);
            continue;
        }
        if (firstSkipped < 0) {
            firstSkipped = i;
            EXPECT_EQ(alive, 0) << "pieces alive in frame " << i - 1 << ", the last before the skip";
            EXPECT_TRUE(lastRunWasPlain) << "pieces drawn in frame " << i - 1;
        }
        EXPECT_TRUE(SameBytes(withPieces, without)) << "frame " << i;
    }
    EXPECT_GE(aliveAtSwitch, 20) << "the walk shed too few pieces to show anything";
    EXPECT_GE(firstSkipped, kSwitch + 140);
    EXPECT_LE(firstSkipped, kSwitch + 145);
    plain.Release();
    debris.Release();
}

}  // namespace
