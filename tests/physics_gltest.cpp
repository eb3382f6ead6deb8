// The physics unit (PhysicsUnit): body velocity, the inertial spring and the generic inertia
// shift, driven in-process like a host (support/temporal_rig.h).
#include "support/temporal_rig.h"

// ---- Physics and generic inertia ------------------------------------------------------------

namespace {

// A person-like blob: an opaque white ellipse, 60 x 48 pixels, on a transparent background.
ImageRGBA8 Blob(int centreX) {
    return Picture8([=](int x, int y) {
        const double dx = (x + 0.5 - centreX) / 30.0;
        const double dy = (y + 0.5 - kH / 2) / 24.0;
        return dx * dx + dy * dy <= 1.0 ? kWhite : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    });
}

constexpr int kStillFrames = 6;
constexpr int kJumpFrames = 64;
constexpr int kReferenceFrames = 4;  // jump frames also computed by the CPU physics
constexpr int kBlobBefore = 150;
constexpr int kBlobAfter = 200;
// Rows whose edges are measured: the ellipse is 48 rows tall; its flat top and bottom are
// skipped.
constexpr int kBlobTop = kH / 2 + 20;
constexpr int kBlobBottom = kH / 2 - 20;

// Where the output's alpha crosses one half along row y, left and right edge of the blob, to a
// fraction of a pixel by linear interpolation; -1 when there is no such crossing.
struct Edges {
    double left = -1.0;
    double right = -1.0;
};

Edges FindEdges(const ImageRGBA8& out, int y) {
    Edges e;
    for (int x = 0; x + 1 < out.width; ++x) {
        const double a = out.At(x, y)[3] / 255.0;
        const double b = out.At(x + 1, y)[3] / 255.0;
        if (e.left < 0.0 && a < 0.5 && b >= 0.5) e.left = x + (0.5 - a) / (b - a);
        if (a >= 0.5 && b < 0.5) e.right = x + (a - 0.5) / (a - b);
    }
    return e;
}

std::vector<Edges> BlobEdges(const ImageRGBA8& out) {
    std::vector<Edges> rows;
    for (int y = kBlobBottom; y <= kBlobTop; ++y) rows.push_back(FindEdges(out, y));
    return rows;
}

// One run of the jump clip: the blob still for kStillFrames, then moved sideways by 50 pixels
// (0.104 of the width) in one frame and held there for `jumpFrames`.
struct JumpRun {
    float inertia = 0.0f;
    std::vector<float> stillVelocity;       // max |rg| over the field, still frames
    std::vector<float> stillDisplacement;   // max |ba| over the field, still frames
    std::vector<double> bodyDx;             // mean b over the body (mask >= 0.5), after the jump
    std::vector<float> centreDx;            // b at the blob's centre, after the jump
    float maxDisplacement = 0.0f;           // max |b|, |a| over field and frames
    float worstReference = 0.0f;            // physics against the CPU pass, first jump frames
    std::vector<std::vector<Edges>> edges;  // output edges per row, every frame after the jump
};

void PlayJump(float inertia, int jumpFrames, JumpRun* run) {
    run->inertia = inertia;
    Rig rig;
    std::string error;
    ASSERT_TRUE(rig.Init(&error)) << error;
    // Amount, Glow and Warm 0 make the radial blur an identity, so the output shows where the
    // generic inertia reads the picture from and nothing else.
    ASSERT_TRUE(rig.instance.Set("Amount", 0.0f));
    ASSERT_TRUE(rig.instance.Set("Glow", 0.0f));
    ASSERT_TRUE(rig.instance.Set("Warm", 0.0f));
    ASSERT_TRUE(rig.instance.Set("Scope", 1.0f));
    ASSERT_TRUE(rig.instance.Set("Inertia", inertia));
    const ImageRGBA8 before = Blob(kBlobBefore);
    const ImageRGBA8 after = Blob(kBlobAfter);
    for (int n = 0; n < kStillFrames; ++n) {
        ASSERT_TRUE(rig.Show(before));
        const ImageRGBA32F phys = PhysicsField(rig.Fx());
        run->stillVelocity.push_back(std::max(MaxAbs(phys, 0), MaxAbs(phys, 1)));
        run->stillDisplacement.push_back(std::max(MaxAbs(phys, 2), MaxAbs(phys, 3)));
    }
    ImageRGBA32F phys = PhysicsField(rig.Fx());
    for (int n = 0; n < jumpFrames; ++n) {
        const bool compare = n < kReferenceFrames;
        ImageRGBA32F springBefore;
        if (compare) springBefore = ReadFloat(FXBaseProbe(rig.Fx()).Buffers().springState, kW, kH);
        const ImageRGBA32F physBefore = phys;
        ASSERT_TRUE(rig.Show(after));
        phys = PhysicsField(rig.Fx());
        const ImageRGBA32F mask = MaskField(rig.Fx());
        if (compare) {
            const cpuref::PhysicsOutput expected =
                cpuref::Physics(ToReference(mask), ToReference(physBefore),
                                ToReference(springBefore), FXBaseProbe(rig.Fx()).FrameDt(), 1.0f,
                                inertia);
            const ImageRGBA32F spring =
                ReadFloat(FXBaseProbe(rig.Fx()).Buffers().springState, kW, kH);
            run->worstReference =
                std::max({run->worstReference, MaxDifference(phys, expected.physicsField),
                          MaxDifference(spring, expected.springState)});
        }
        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                if (mask.At(x, y)[0] >= 0.5f) {
                    sum += phys.At(x, y)[2];
                    ++count;
                }
            }
        }
        run->bodyDx.push_back(count ? sum / count : 0.0);
        run->centreDx.push_back(phys.At(kBlobAfter, kH / 2)[2]);
        run->maxDisplacement = std::max({run->maxDisplacement, MaxAbs(phys, 2), MaxAbs(phys, 3)});
        run->edges.push_back(BlobEdges(rig.output.ReadRGBA8()));
    }
}

// The runs are shared by the physics and inertia tests: each costs about seventy frames. With
// Inertia 0 the wrapper applies no shift at all, so a few frames after the jump are enough for
// the reference output.
const JumpRun& Jump(float inertia) {
    static std::vector<std::unique_ptr<JumpRun>> runs;
    for (const auto& run : runs) {
        if (run->inertia == inertia) return *run;
    }
    runs.push_back(std::make_unique<JumpRun>());
    PlayJump(inertia, inertia > 0.0f ? kJumpFrames : 3, runs.back().get());
    return *runs.back();
}

}  // namespace

TEST_F(TemporalTest, StillMaskHasNoVelocityOrDisplacement) {
    for (float inertia : {1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        const JumpRun& run = Jump(inertia);
        ASSERT_EQ(run.stillVelocity.size(), static_cast<std::size_t>(kStillFrames));
        for (int n = 0; n < kStillFrames; ++n) {
            // The temporal derivative of a still signal is exactly 0, so anything beyond
            // rounding noise is motion the body does not make.
            EXPECT_LE(run.stillVelocity[n], 1e-6f) << "velocity, still frame " << n;
            EXPECT_LE(run.stillDisplacement[n], 1e-6f) << "displacement, still frame " << n;
        }
    }
}

TEST_F(TemporalTest, MainPassReadsTheNewestPhysicsFieldExactly) {
    // The main pass and the next physics pass read a 32-bit float copy of the half-float
    // physics field: after every frame, from the cleared start through a jump that drives the
    // spring, it must hold the newest physics field value for value, or the inertia and the
    // flow would work from stale or rounded numbers.
    Rig rig;
    ASSERT_RIG(rig);
    ASSERT_TRUE(rig.instance.Set("Inertia", 2.0f));
    const std::vector<int> centres = {kBlobBefore, kBlobBefore, kBlobBefore, kBlobAfter,
                                      kBlobAfter,  kBlobAfter - 8, kBlobAfter - 16};
    float largest = 0.0f;
    for (std::size_t f = 0; f < centres.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_TRUE(rig.Show(Blob(centres[f])));
        const auto b = FXBaseProbe(rig.Fx()).Buffers();
        ASSERT_NE(b.physicsFloat, 0u);
        const ImageRGBA32F newest = ReadFloat(b.physicsField, b.fieldSize.width, b.fieldSize.height);
        const ImageRGBA32F copy = ReadFloat(b.physicsFloat, b.fieldSize.width, b.fieldSize.height);
        ASSERT_EQ(copy.pixels.size(), newest.pixels.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < copy.pixels.size(); ++i) {
            if (copy.pixels[i] != newest.pixels[i]) ++differing;
            largest = std::max(largest, std::fabs(newest.pixels[i]));
        }
        EXPECT_EQ(differing, 0u);
    }
    // The jump must have put numbers into the field, or the comparison proves little.
    EXPECT_GT(largest, 1e-4f);
}

TEST_F(TemporalTest, PhysicsMatchesTheCpuPassAfterAJump) {
    // The first frames after the jump carry the largest flow, acceleration and spring terms.
    for (float inertia : {1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        const JumpRun& run = Jump(inertia);
        Note(Fmt("Inertia %.0f: physics vs CPU pass, first %.0f jump frames: max difference %.2g",
                 inertia, kReferenceFrames, run.worstReference));
        // Velocities reach the 4 uv/s clamp, where a half float steps by 2^-9 = 0.002; the
        // GPU stores its float result in half, the reference keeps it in float.
        EXPECT_LE(run.worstReference, 4e-3f);
    }
}

TEST_F(TemporalTest, SidewaysJumpSwingsPastZeroAndSettles) {
    // The trace is the body's mean horizontal displacement (field texels with mask >= 0.5).
    // The blob's centre itself hardly moves (|D| stays near 1e-4): the flow is measured at
    // the edges, where the soft mask has a gradient, and inside the flat body it only arrives
    // through the neighbour spread.
    for (float inertia : {1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        const JumpRun& run = Jump(inertia);
        ASSERT_EQ(run.bodyDx.size(), static_cast<std::size_t>(kJumpFrames));
        std::size_t peakAt = 0;
        for (std::size_t i = 0; i < run.bodyDx.size(); ++i) {
            if (std::fabs(run.bodyDx[i]) > std::fabs(run.bodyDx[peakAt])) peakAt = i;
        }
        const double peak = run.bodyDx[peakAt];
        double overshoot = 0.0;  // the largest swing to the other side after the peak
        for (std::size_t i = peakAt; i < run.bodyDx.size(); ++i) {
            if (run.bodyDx[i] * peak < 0.0)
                overshoot = std::max(overshoot, std::fabs(run.bodyDx[i]));
        }
        double tail = 0.0;  // the last eight frames
        for (std::size_t i = run.bodyDx.size() - 8; i < run.bodyDx.size(); ++i) {
            tail = std::max(tail, std::fabs(run.bodyDx[i]));
        }
        int crossings = 0;
        for (std::size_t i = 1; i < run.bodyDx.size(); ++i) {
            if (run.bodyDx[i - 1] * run.bodyDx[i] < 0.0) ++crossings;
        }
        float centre = 0.0f;
        for (float d : run.centreDx) centre = std::max(centre, std::fabs(d));
        Note(Fmt("Inertia %.0f: body displacement peak %+.5f at frame %.0f, overshoot %.5f, ",
                 inertia, peak, static_cast<double>(peakAt), overshoot) +
             Fmt("last eight frames within %.5f, %.0f zero crossings; max |D| over the field "
                 "%.5f; at the centre %.5f",
                 tail, crossings, run.maxDisplacement, centre));
        EXPECT_GT(std::fabs(peak), 5e-4) << "the jump hardly moved the spring";
        // Damping ratio 0.35: the first swing back is about a third of the peak; a fifth
        // leaves room and is far beyond rounding noise.
        EXPECT_GE(overshoot, 0.2 * std::fabs(peak)) << "no swing past zero";
        // The amplitude falls by e^(-0.35 x 10 x t): after a second it is a few percent.
        EXPECT_LE(tail, 0.1 * std::fabs(peak)) << "not settling";
        // The clamp is 0.08 per component; half-float storage steps by 6e-5 near it.
        EXPECT_LE(run.maxDisplacement, 0.08f + 6.2e-5f);
    }
}

TEST_F(TemporalTest, GenericInertiaShiftStaysWithinItsLimit) {
    // The blob's edges in the output of the identity effect, row by row, against the output
    // with Inertia 0 (which applies no shift). The shift in uv is at most 0.02 x Inertia, so
    // in pixels 0.02 x Inertia x 480; one pixel more covers the sub-pixel edge estimate on an
    // 8-bit output.
    const JumpRun& still = Jump(0.0f);
    ASSERT_FALSE(still.edges.empty());
    const std::vector<Edges>& reference = still.edges.back();
    for (const auto& frame : still.edges) {
        for (std::size_t r = 0; r < frame.size(); ++r) {
            ASSERT_EQ(frame[r].left, reference[r].left) << "Inertia 0 moved the picture";
            ASSERT_EQ(frame[r].right, reference[r].right) << "Inertia 0 moved the picture";
        }
    }
    for (float inertia : {1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        const JumpRun& run = Jump(inertia);
        const double limit = 0.02 * inertia * kW + 1.0;
        double worst = 0.0;
        for (std::size_t f = 0; f < run.edges.size(); ++f) {
            for (std::size_t r = 0; r < reference.size(); ++r) {
                const Edges& e = run.edges[f][r];
                ASSERT_GE(e.left, 0.0) << "frame " << f << ": no left edge in row " << r;
                ASSERT_GE(e.right, 0.0) << "frame " << f << ": no right edge in row " << r;
                worst = std::max({worst, std::fabs(e.left - reference[r].left),
                                  std::fabs(e.right - reference[r].right)});
            }
        }
        Note(
            Fmt("Inertia %.0f: largest edge shift %.2f px (limit %.2f px)", inertia, worst, limit));
        EXPECT_LE(worst, limit);
        // A shift of at least a pixel shows the measurement sees the inertia at all.
        EXPECT_GE(worst, 1.0) << "the jump produced no visible inertia";
    }
}
