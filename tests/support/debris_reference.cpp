// The debris shaders on the CPU, step by step in the order of the design, so that a mismatch
// with the GPU names a step. 32-bit float throughout; no fused multiply-add is assumed.
//
// Sections: preset table; state packing and hashes; simulation (live piece, free slot, output);
// atlas; render (setup, per piece, the nine shapes, composite).
#include "support/debris_reference.h"

#include "support/cpu_vector.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace cpuref {
namespace debris {

// ---------------------------------------------------------------------------------------------
// Preset table

// clang-format off
const std::array<Material, 10> kMaterials = {{
    //  mG     mTau  mInh  mPop  mSpin mFlutA mFlutW mStr  mExp mTwk mAdd  mLife mSzMin  mSzMax  mSpawn mDrip mQuant mTurb mShape mSizeBy mRest mFric mCollide
    {  0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0,  0.3f,  0.25f, 0.4f,  1.0f},  // Fragment
    {  4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1,  1.0f,  0.45f, 0.3f,  1.0f},  // Solid
    {  4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f, 5.0f, 0.0f,  0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2,  0.5f,  0.1f,  0.6f,  1.0f},  // Leaf Paper
    {  4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f,  0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f,  0.05f, 0.25f, 1.0f},  // Water
    {  4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f,  0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f,  0.0f,  0.9f,  1.0f},  // Viscous
    { -0.9f,  0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.0f, 0.0f,  2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4,  1.0f,  0.0f,  0.05f, 1.0f},  // Gas Fire
    {  0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5,  0.0f,  0.0f,  0.0f,  0.0f},  // Light
    {  2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f,  0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f,  0.5f,  0.2f,  1.0f},  // Sparks
    {  4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f,  0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7,  0.0f,  0.2f,  0.5f,  1.0f},  // Sand Dust
    {  3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8,  0.5f,  0.3f,  0.3f,  1.0f},  // Digital
}};
// clang-format on

// ---------------------------------------------------------------------------------------------
// State packing and hashes

Piece GetPiece(const State& s, int i)
{
    // Four consecutive floats per piece in each stage, so piece 5 starts at float 20. The braces
    // in the return fill Piece by position, so the order here must match the member order of the
    // struct.
    const float* t0 = &s.stage[0][static_cast<size_t>(i) * 4];
    const float* t1 = &s.stage[1][static_cast<size_t>(i) * 4];
    const float* t2 = &s.stage[2][static_cast<size_t>(i) * 4];
    const float* t3 = &s.stage[3][static_cast<size_t>(i) * 4];
    return {t0[0], t0[1], t0[2], t0[3], t1[0], t1[1], t1[2], t1[3],
            t2[0], t2[1], t2[2], t2[3], t3[0], t3[1], t3[2], t3[3]};
}

// The inverse of GetPiece: the rows and columns below must keep the same channel order, or a piece
// changes meaning between two frames.
void SetPiece(State& s, int i, const Piece& p)
{
    const float values[4][4] = {{p.posX, p.posY, p.velX, p.velY},
                                {p.life, p.grav, p.ang, p.spin},
                                {p.size, p.sd, p.spawned, p.lifeS},
                                {p.z, p.vz, p.tilt, p.tspd}};
    for (int st = 0; st < 4; ++st) {
        std::copy(values[st], values[st] + 4, &s.stage[static_cast<size_t>(st)][static_cast<size_t>(i) * 4]);
    }
}

// The two arguments are scaled by different factors, so swapping them gives a different draw;
// callers use that to get several values from one slot and seed. The last Fract keeps the result
// in 0..1, with 1 excluded, and H21(0, 0) is 0.
float H21(float a, float b)
{
    Vec2 p = Fract(Vec2{a * 123.34f, b * 456.21f});
    const float d = p.x * (p.x + 45.32f) + p.y * (p.y + 45.32f);
    p = p + Vec2{d, d};
    return Fract(p.x * p.y);
}

float Seed(std::uint32_t counter)
{
    // Only the fraction of (counter mod 9973) x 0.61803, taken in double; the whole product
    // would leave the hashes too few fractional bits late in the cycle.
    const double product = static_cast<double>(counter % 9973u) * 0.61803;
    // The added 1 puts the seed in 1..2, so multiplying it by a constant never collapses to 0.
    // Counter 1 gives 1.61803; counter 9973 wraps to a remainder of 0 and gives 1.0.
    return static_cast<float>(product - std::floor(product)) + 1.0f;
}

float DigitalSlotKey(float ptime)
{
    // Truncation picks the slot: ptime 0.1 gives 1.5, slot 1, and a key of 1 + 40503 / 65536,
    // about 1.618. ptime must not be negative, because that conversion to unsigned is undefined.
    // Wrapping of the product does no harm, since the mask keeps just the low 16 bits.
    const auto slot = static_cast<std::uint32_t>(ptime * 15.0f);
    return 1.0f + static_cast<float>((slot * 40503u) & 65535u) / 65536.0f;
}

// ---------------------------------------------------------------------------------------------
// Simulation

namespace {

Vec2 V(float x, float y) { return {x, y}; }

// The large blur's difference across +-0.004 uv on both axes: the field gradient behind the
// body normal, used by the collision and by a candidate's outward normal alike.
Vec2 LargeBlurGradient(const Image& field, Vec2 p)
{
    // The result points towards rising blur, into the body, and is neither normalised nor
    // corrected for aspect; callers negate it to get the outward direction.
    const Vec2 dx{0.004f, 0.0f};
    const Vec2 dy{0.0f, 0.004f};
    return {Sample(field, p + dx).b - Sample(field, p - dx).b,
            Sample(field, p + dy).b - Sample(field, p - dy).b};
}

// Advances one live piece in a fixed order: drag and drift, body, floor, sides, then depth,
// rotation and life. Position and velocity are worked on in local copies and stored at the end, so
// a new step that needs them must use pos and vel, not the fields of p.
void StepLivePiece(Piece& p, float fi, const SimInputs& in)
{
    const Material& mt = in.material;
    const float dt = in.dt;
    const float aspect = in.aspect;
    Vec2 pos{p.posX, p.posY};
    Vec2 vel{p.velX, p.velY};

    // Drag: the exact exponential step towards the terminal velocity of this piece.
    const float sizeMid = (mt.mSizeMin + mt.mSizeMax) / 2.0f;
    // Bigger pieces take longer to slow down. For Fragment the middle size is 0.023 and mTau 0.3,
    // so a piece of 0.046 gets 0.6 s; the clamp keeps it within 0.105 to 0.84 s. The floor of 1e-4
    // avoids a division by zero for an all-zero material.
    const float tau = mt.mTau * Clamp(p.size / std::max(sizeMid, 1e-4f), 0.35f, 2.8f);
    const float k = std::exp(-dt / tau);
    // y grows upwards, so positive grav gives a downward terminal velocity and a negative one, as
    // in Gas Fire, makes the piece rise.
    const Vec2 gv{0.0f, -p.grav * tau};
    const Vec2 vPrev = vel;
    // With dt 0, k is 1 and the velocity stays as it was; with a long dt it settles on gv without
    // overshooting. vPrev is kept because the position step below needs the velocity from before
    // drag and turbulence.
    vel = gv + (vPrev - gv) * k;

    // Turbulence changes the velocity, not this frame's position.
    vel.x += (H21(fi, in.seed) - 0.5f) * mt.mTurb / aspect * std::sqrt(dt) * 4.0f;
    vel.y += (H21(in.seed, fi + 5.0f) - 0.5f) * mt.mTurb * std::sqrt(dt) * 4.0f;
    // This is the integral of the exponential velocity curve over dt, so position and velocity
    // agree for long frames too.
    pos += gv * dt + (vPrev - gv) * tau * (1.0f - k);

    // Age is in seconds of the preset's life and ignores lifeS. A piece with lifeS 1.4 therefore
    // needs 0.112 real seconds to pass the 0.08 threshold below, the time in which a piece born on
    // the body's edge can get clear of it.
    const float age = (1.0f - p.life) * mt.mLife;

    // The moving body.
    if (in.mCollide > 0.0f && age > 0.08f && std::fabs(p.z) < 0.28f) {
        const Rgba fc = Sample(*in.field, pos);
        if (fc.r > 0.5f) {
            const Vec2 gn = LargeBlurGradient(*in.field, pos);
            // From here the collision works in units of frame height: a gradient per uv is divided
            // by aspect, while velocities are multiplied by it. Mixing the two would tilt the
            // normal on frames that are not square.
            const Vec2 gP{gn.x / aspect, gn.y};
            const float gl = Length(gP);
            if (gl > 1e-6f) {
                const Vec2 n = -gP / gl;
                Vec2 vP{vel.x * aspect, vel.y};
                // The body velocity uses the same 1.6 scale as in SpawnPiece, so pieces bounce off
                // the motion that they also inherit.
                Vec2 bP = Rg(Sample(*in.phys, pos)) * 1.6f;
                bP.x *= aspect;
                Vec2 vr = vP - bP;
                const float vn = Dot(vr, n);
                // The bounce applies just when the piece moves into the body relative to the
                // body's own motion; a piece that is already separating keeps its velocity but is
                // still pushed out below.
                if (vn < 0.0f) {
                    const Vec2 vt = vr - vn * n;
                    const float r = mt.mRest * in.mCollide;
                    const float fr = mt.mFric * in.mCollide;
                    // The normal part is reversed and scaled by restitution, the sliding part
                    // loses the friction share. For Solid with mCollide 1, an approach of -1.0
                    // leaves at 0.45 and sliding keeps 0.7.
                    vr = -r * vn * n + vt * (1.0f - fr);
                    // The cross product gives sliding a sign, so the direction of spin follows the
                    // side the piece scrapes along.
                    p.spin += (vt.x * n.y - vt.y * n.x) * 40.0f * fr;
                    p.tspd += std::fabs(vn) * 6.0f * fr;
                    vP = bP + vr;
                    vel = Vec2{vP.x / aspect, vP.y};
                }
                // The small blur stands in for depth: 0.5 or less gives the minimum push of 0.004,
                // and 1.0 gives 0.019. The minimum makes sure a piece near the edge also moves
                // outwards.
                const float pen = std::max((fc.g - 0.5f) * 0.03f, 0.0f) + 0.004f;
                pos.x += n.x / aspect * pen * in.mCollide;
                pos.y += n.y * pen * in.mCollide;
            }
        }
    }

    // Floor.
    if (in.mFloor > 0.5f && in.mCollide > 0.0f && p.grav > 0.05f) {
        // The piece rests with its centre half a size above the floor line at 0.03, the same
        // height the contact shadow in RenderPixel uses. Pieces with grav up to 0.05 never get
        // here; for Fragment that is a draw hx of up to 0.25.
        const float fy = 0.03f + p.size * 0.5f;
        if (pos.y < fy) {
            pos.y = fy;
            if (vel.y < 0.0f) {
                vel.y = -vel.y * mt.mRest;
                // Small rebounds are cut to zero so that a piece comes to rest. A Solid piece
                // landing at 0.1 would rebound at 0.045 and therefore stops.
                if (vel.y < 0.06f) {
                    vel.y = 0.0f;
                }
                vel.x *= (1.0f - mt.mFric * 0.7f);
                p.spin *= 0.4f;
                p.tspd *= 0.3f;
            }
            // Sliding friction acts in each frame of floor contact, not just on impact, and is
            // exponential so that it does not depend on the frame rate.
            vel.x *= std::exp(-dt * 6.0f * mt.mFric);
            // Eases the tilt a quarter of the way to the nearest multiple of pi, where the piece
            // shows its full face. A tilt of 2.0 rounds to 3.14159 and becomes about 2.285.
            p.tilt = Mix(p.tilt, std::floor(p.tilt / 3.14159f + 0.5f) * 3.14159f, 0.25f);
        }
    }

    // Frame sides; no ceiling.
    if (in.mCollide > 0.0f) {
        // The velocity test keeps a piece that is already heading back into the frame from being
        // turned outwards again.
        if (pos.x < 0.0f && vel.x < 0.0f) {
            pos.x = 0.0f;
            vel.x = -vel.x * mt.mRest;
        }
        if (pos.x > 1.0f && vel.x > 0.0f) {
            pos.x = 1.0f;
            vel.x = -vel.x * mt.mRest;
        }
    }

    // Depth, rotation, life.
    p.vz *= k;
    p.z += p.vz * dt;
    // The lower bound keeps the piece in front of the render camera: at -1.1 the distance kDcam +
    // z is still 0.9, a magnification of about 2.2. At 3.0 the piece is drawn at 0.4 of its size.
    p.z = Clamp(p.z, -1.1f, 3.0f);
    p.ang += p.spin * dt;
    p.spin *= std::exp(-dt / 1.5f);
    p.tilt += p.tspd * dt;
    p.tspd *= std::exp(-dt / 2.0f);
    // Life runs from 1 to 0 in mLife x lifeS seconds. It may fall below 0 here; SimulatePiece
    // clamps it and also guarantees a usable lifeS before this call.
    p.life -= dt / (mt.mLife * p.lifeS);
    // The upper limit is wider because a piece thrown above the frame can fall back in. Ending its
    // life frees the slot for the next frame.
    if (pos.x < -0.2f || pos.x > 1.2f || pos.y < -0.2f || pos.y > 1.35f) {
        p.life = 0.0f;
    }
    p.posX = pos.x;
    p.posY = pos.y;
    p.velX = vel.x;
    p.velY = vel.y;
}

// Tries the 24 candidate points of a free slot that passed its spawn chance; true when a piece
// was born into `p`.
bool SpawnPiece(Piece& p, float fi, const SimInputs& in, SlotTrace* trace)
{
    const Material& mt = in.material;
    const float aspect = in.aspect;
    const float seed = in.seed;
    // The first candidate that passes all tests wins, so the order of k matters. If none passes, p
    // is left untouched and the slot stays free.
    for (int k = 0; k < 24; ++k) {
        const float fk = static_cast<float>(k);
        const Vec2 q{H21(fi * 1.37f + fk, seed * 1.1f), H21(fk * 2.11f + fi, seed * 1.7f + 3.0f)};
        const Vec2 bv = Rg(Sample(*in.phys, q)) * 1.6f;
        const float spd = Length(Vec2{bv.x * aspect, bv.y});
        // Peaks at 1 where the large blur is 0.5 and falls to 0 at blur 0 or 1. The limit of 0.35
        // accepts blur values from 0.175 to 0.825, a band around the outline.
        const float edge = 1.0f - std::fabs(Sample(*in.field, q).b - 0.5f) * 2.0f;
        const float mot = in.useMotion > 0.5f ? Sample(*in.motion, q).r : 1.0f;
        if (edge < 0.35f || mot < 0.3f || Sample(*in.fx, q).a < 0.6f) {
            continue;
        }
        const Vec2 gn = LargeBlurGradient(*in.field, q);
        const float gl = Length(gn);
        // A flat gradient gives a zero normal, which rules out a drip and leaves the piece without
        // an outward push.
        const Vec2 nout = gl > 1e-5f ? -gn / gl : Vec2{};
        const bool drip = mt.mDrip > 0.0f && nout.y < -0.55f && spd < 0.15f;
        // A slow body sheds nothing except drips, and those need a material with mDrip and an
        // outline that faces downwards.
        if (spd < 0.15f && !drip) {
            continue;
        }
        // This draw does not depend on k, so a slot that fails it rejects all its drip candidates
        // in this frame, though a later candidate on a fast part of the body can still spawn.
        if (drip && H21(fi + 3.0f, seed * 2.3f) > 0.25f) {
            continue;
        }
        // Four draws per slot and frame, shared by everything below. Reusing them ties properties
        // together: hx, for example, sets gravity, sideways jitter, lifetime and sd. Changing one
        // draw therefore shifts several channels.
        const float hx = H21(fi, seed + 7.0f);
        const float hy = H21(fi + 9.0f, seed);
        const float hz = H21(seed, fi * 3.0f);
        const float hw = H21(seed * 0.7f, fi + 11.0f);
        // Runs from 0 at speed 0.15 to 1 at 1.2 and makes fast motion throw pieces harder, spin
        // them more and shift their size.
        const float strong = Smoothstep(0.15f, 1.2f, spd);

        const Vec2 inherited = bv * mt.mInherit * in.inertia;
        Vec2 vel;
        if (drip) {
            vel = V(0.0f, -0.05f);
        } else {
            Vec2 pop = nout * mt.mPop * (0.6f + 0.8f * hz) * (0.5f + strong) * in.inertia;
            pop.x /= aspect;
            const Vec2 jitter = V((hx - 0.5f) * 0.14f / aspect, (hy - 0.5f) * 0.14f) * (0.5f + strong);
            vel = inherited + pop + jitter;
        }
        p.z = 0.0f;
        p.vz = drip ? 0.0f
                    : (hw - 0.5f) * 2.0f * (mt.mPop * 1.8f + 0.15f) * (0.4f + strong) * in.inertia;
        p.life = 1.0f;
        // A weight from 0 up to 0.5 means floating, and gives a slight fall of 0.02 to 0.14; this
        // covers Fragment and Light. Other presets vary by a fifth either way, so Solid gets 3.92
        // to 5.88 and Gas Fire stays negative.
        p.grav = (mt.mG >= 0.0f && mt.mG < 0.5f) ? 0.02f + 0.12f * hx : mt.mG * (0.8f + 0.4f * hx);
        p.ang = 0.0f;
        p.spin = (hy - 0.5f) * 2.0f * mt.mSpin * (0.5f + strong);
        p.tilt = 0.0f;
        p.tspd = (hz - 0.5f) * 2.0f * (mt.mSpin * 1.2f + 0.4f) * (0.4f + strong);

        const float sMid = (mt.mSizeMin + mt.mSizeMax) / 2.0f;
        const float target = mt.mSizeBy >= 0.0f ? mt.mSizeMax : mt.mSizeMin;
        // The sign of mSizeBy picks the end of the size range and its magnitude says how far
        // strong motion goes there. At full strength Solid moves from 0.021 to 0.03 and Water from
        // 0.008 to 0.004, before the random factor of 0.65 to 1.35.
        float size = Mix(sMid, target, strong * std::fabs(mt.mSizeBy)) * (0.65f + 0.7f * hz);
        // A further factor of about 0.39 to 2.59 gives many small pieces and a few large ones; the
        // clamp then holds Solid to 0.0048 to 0.06.
        size *= std::exp((hw - 0.5f) * 1.9f);
        size = Clamp(size, mt.mSizeMin * 0.4f, mt.mSizeMax * 2.0f);
        p.size = size;

        const float massK = Clamp(size / std::max(sMid, 1e-4f), 0.4f, 2.5f);
        if (!drip) {
            // Heavier pieces get less of the push and jitter: a size ratio of 2.25 divides them by
            // 1.5. The inherited part is varied by 0.7 to 1.3 instead of being divided. This has
            // to follow the size, which is why vel is corrected here.
            vel = (vel - inherited) / std::sqrt(massK) + inherited * (0.7f + 0.6f * Fract(hy * 5.3f));
        }
        p.posX = q.x;
        p.posY = q.y;
        p.velX = vel.x;
        p.velY = vel.y;
        p.lifeS = 0.6f + 0.8f * Fract(hx * 7.31f + hw);
        p.sd = hx * 97.0f;
        // Tells the atlas pass to capture this piece's picture. The position and size must be
        // final in the same state, since Atlas samples around them.
        p.spawned = 1.0f;
        if (trace) {
            trace->candidate = k;
            trace->drip = drip;
        }
        return true;
    }
    return false;
}

}  // namespace

// Runs one slot for one frame: a live piece is stepped, a free slot may spawn. The choice uses the
// life at the start of the frame, so a piece that dies now is not replaced until the next frame.
Piece SimulatePiece(const State& cur, int i, const SimInputs& in, SlotTrace* trace)
{
    const float fi = static_cast<float>(i);
    Piece p = GetPiece(cur, i);
    // Cleared before either branch, so the flag is set just in the frame of birth and the tile is
    // captured once.
    p.spawned = 0.0f;
    // A zeroed state holds lifeS 0, which would divide by zero in StepLivePiece; spawned pieces
    // get 0.6 to 1.4 and pass unchanged.
    p.lifeS = p.lifeS > 0.1f ? p.lifeS : 1.0f;
    SlotTrace local;
    if (p.life > 0.0f) {
        local.wasLive = true;
        StepLivePiece(p, fi, in);
    } else if (H21(fi, in.seed) < std::min(in.amount * 0.6f * in.material.mSpawn, 0.95f)) {
        // The spawn chance with amount 0.35 and Sand Dust's mSpawn of 3.0 is 0.63; with amount 1
        // it would be 1.8 and is capped at 0.95. Passing it does not mean a birth, since all
        // candidates may still fail.
        local.tried = true;
        SpawnPiece(p, fi, in, &local);
    }
    // The life channel is never written below 0.
    p.life = std::max(p.life, 0.0f);
    if (trace) {
        *trace = local;
    }
    return p;
}

State Simulate(const State& cur, const SimInputs& in, std::array<SlotTrace, kPieces>* traces)
{
    State next;
    // Each slot reads from cur and writes to next, so the result does not depend on the order of
    // the loop.
    for (int i = 0; i < kPieces; ++i) {
        SetPiece(next, i, SimulatePiece(cur, i, in, traces ? &(*traces)[static_cast<size_t>(i)] : nullptr));
    }
    return next;
}

// ---------------------------------------------------------------------------------------------
// Atlas

Image Atlas(const Image& prevAtlas, const Image& fx, const State& next, float aspect)
{
    Image out(kAtlasWidth, kAtlasHeight);
    const Vec2 tiles{static_cast<float>(kTileColumns), static_cast<float>(kTileRows)};
    for (int y = 0; y < kAtlasHeight; ++y) {
        for (int x = 0; x < kAtlasWidth; ++x) {
            const Vec2 uv{(static_cast<float>(x) + 0.5f) / kAtlasWidth,
                          (static_cast<float>(y) + 0.5f) / kAtlasHeight};
            // Tiles are 32 x 32 texels. Texel (40, 70) falls in column 1, row 2, which is piece
            // 25.
            const Vec2 t = Floor(uv * tiles);
            const int i = static_cast<int>(t.y) * kTileColumns + static_cast<int>(t.x);
            const Piece p = GetPiece(next, i);
            if (p.spawned < 0.5f) {
                out.Set(x, y, Sample(prevAtlas, uv));
                continue;
            }
            // Maps the tile to -1..1, so it covers one size on either side of the piece's
            // position; dividing x by aspect below keeps the captured patch square on screen.
            const Vec2 loc = Fract(uv * tiles) * 2.0f - Vec2{1.0f, 1.0f};
            const Vec2 bp{p.posX, p.posY};
            out.Set(x, y, Sample(fx, bp + loc * p.size * Vec2{1.0f / aspect, 1.0f}));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Render

namespace {

constexpr float kDcam = 2.0f;
// In lighting, +z points at the viewer, while a piece's own z grows away from the camera. Keep the
// two apart when combining normals with depth.
const Vec3 kLk{-0.4472f, 0.6202f, 0.6202f};

Vec3 Grey(float g) { return {g, g, g}; }

// Recovers plain colour from a premultiplied sample; at near-zero alpha the division would blow
// up, so the caller's fallback is used.
Vec3 Unpm(Rgba x, Vec3 fallback) { return x.a > 1e-3f ? Rgb(x) / x.a : fallback; }

// The GLSL atan is undefined when both arguments are zero, so the centre of a piece is pinned to
// angle 0.
float Satan(float y, float x)
{
    return std::fabs(x) + std::fabs(y) < 1e-20f ? 0.0f : std::atan2(y, x);
}

// What the shape step hands on: coverage, premultiplied colour and the lighting inputs it may
// replace. `skip` drops the piece from this pixel (the pixel square blinking out).
struct Shaded {
    float m = 0.0f;
    Rgba pc{};
    float thick = 0.0f;
    float emissive = 0.0f;
    Vec3 n{};
    float dif = 0.0f;
    float backside = 1.0f;
    bool skip = false;
};

// Everything about one piece at one pixel that the shapes read.
struct ShapeArgs {
    int i;
    int shape;
    Vec2 l, lf, dp, vP;
    float spd, sz, blurLen, ph, age, ptime;
    const Material* mt;
    const Image* atlas;
    Vec3 env;
};

// t runs 0..1 within the piece's tile. Callers clamp to 0.02..0.98, which is 0.64 texel from the
// border and enough to keep linear filtering from picking up the neighbouring tile.
Rgba AtlasAt(const ShapeArgs& a, Vec2 t)
{
    const Vec2 tile{static_cast<float>(a.i % kTileColumns), static_cast<float>(a.i / kTileColumns)};
    return Sample(*a.atlas, (tile + t) / Vec2{static_cast<float>(kTileColumns), static_cast<float>(kTileRows)});
}

Rgba TileColour(const ShapeArgs& a) { return AtlasAt(a, Vec2{0.5f, 0.5f}); }

// Position along and across the direction of travel, in units of the piece's size.
Vec2 TravelFrame(const ShapeArgs& a, Vec2 e)
{
    // e must have unit length. The first component is negative behind the piece, which ShapeSpark
    // uses for its tail.
    return Vec2{Dot(a.dp, e), e.x * a.dp.y - e.y * a.dp.x} / a.sz;
}

void ShapeFragment(const ShapeArgs& a, float fore, Shaded& s)
{
    const float th = Satan(a.lf.y, a.lf.x);
    // The outline radius wavers between 0.5 and 0.94, with the phase making each piece's shape its
    // own. The darker rim below widens as the piece turns edge-on.
    const float rr = 0.72f + 0.14f * std::sin(th * 3.0f + a.ph) + 0.08f * std::sin(th * 5.0f + a.ph * 1.7f);
    const float r = Length(a.lf);
    s.m = 1.0f - Smoothstep(rr - 0.06f, rr, r);
    s.thick = Smoothstep(rr - 0.12f - (1.0f - fore) * 0.25f, rr - 0.04f, r) * 0.35f;
}

void ShapePolygon(const ShapeArgs& a, float fore, Shaded& s)
{
    const float nn = 3.0f + std::floor(Fract(a.ph * 0.37f) * 3.0f);
    const float th = Satan(a.lf.y, a.lf.x) + a.ph;
    // Radius of a regular polygon with 3 to 5 corners: 1 at a corner and cos(pi / nn) in the
    // middle of a side, which is 0.707 for a square. The Mod folds all sides onto one.
    const float rp = std::cos(3.14159f / nn) / std::cos(Mod(th, 6.28318f / nn) - 3.14159f / nn);
    const float r = Length(a.lf);
    s.m = 1.0f - Smoothstep(0.82f * rp - 0.03f, 0.82f * rp, r);
    s.thick = Smoothstep(0.82f * rp - 0.1f - (1.0f - fore) * 0.35f, 0.82f * rp - 0.02f, r);
    const Vec3 lit = Rgb(s.pc) + Grey(0.3f * s.thick * s.pc.a);
    s.pc = WithAlpha(lit, s.pc.a);
}

void ShapeLeaf(const ShapeArgs& a, Shaded& s)
{
    const float w = 0.42f * std::pow(std::max(1.0f - a.lf.y * a.lf.y, 0.0f), 0.7f);
    s.m = (1.0f - Smoothstep(w - 0.05f, w, std::fabs(a.lf.x))) * (std::fabs(a.lf.y) <= 1.0f ? 1.0f : 0.0f);
    s.thick = Smoothstep(w - 0.1f, w - 0.02f, std::fabs(a.lf.x)) * 0.25f;
    Vec3 c = Rgb(s.pc) * (0.85f + 0.3f * Smoothstep(-0.4f, 0.4f, a.lf.x));
    c += Vec3{0.12f, 0.14f, 0.05f} * std::exp(-a.lf.x * a.lf.x * 90.0f) * s.pc.a;
    s.pc = WithAlpha(c, s.pc.a);
}

void ShapeDroplet(const ShapeArgs& a, Shaded& s)
{
    const Vec2 e = a.spd > 1e-4f ? a.vP / a.spd : Vec2{0.0f, -1.0f};
    Vec2 q = TravelFrame(a, e);
    // Dividing the along component lengthens the drop in its direction of travel. Motion blur is
    // included here, so RenderPixel must not apply it to this shape again.
    q.x /= (1.0f + a.mt->mStretch * a.spd * 8.0f + a.blurLen);
    const float r = Length(q);
    s.m = 1.0f - Smoothstep(0.85f, 1.0f, r);
    const Vec3 body = Unpm(TileColour(a), Grey(0.6f));
    // Treats the drop as a rounded cap. At the rim the normal's z is about 0.436, so the
    // reflection weight fr rises from 0 in the centre to about 0.18.
    const Vec3 nd{q.x * 0.9f, q.y * 0.9f, std::sqrt(std::max(1.0f - Dot(q, q) * 0.81f, 0.0f))};
    const float fr = (1.0f - nd.z) * (1.0f - nd.z) * (1.0f - nd.z);
    Vec3 col = Mix(body * 1.05f + 0.08f, a.env + body * 0.6f + 0.25f, fr);
    col += Grey(1.0f) * (std::pow(std::max(Dot(Reflect(-kLk, nd), Vec3{0, 0, 1}), 0.0f), 50.0f) * 1.6f);
    s.pc = WithAlpha(col, 0.85f + 0.15f * fr);
    s.n = nd;
    s.dif = 1.0f;
    s.backside = 1.0f;
}

void ShapeCloud(const ShapeArgs& a, Shaded& s)
{
    const float rot = a.age * (0.6f + 0.4f * Fract(a.ph));
    const Vec2 o1 = Vec2{std::cos(a.ph + rot), std::sin(a.ph + rot)} * 0.45f;
    const Vec2 o2 = Vec2{std::cos(a.ph * 1.7f - rot), std::sin(a.ph * 1.7f - rot)} * 0.4f;
    const float r = Length(a.l);
    const Vec2 d1 = a.l - o1;
    const Vec2 d2 = a.l - o2;
    // Three soft lobes, two of which circle in opposite directions as the piece ages. Their sum
    // stays below 0.736, so one cloud does not fully cover.
    s.m = (std::exp(-r * r * 2.2f) + 0.7f * std::exp(-Dot(d1, d1) * 3.0f) +
           0.6f * std::exp(-Dot(d2, d2) * 3.5f)) *
          0.32f;
    const Rgba pc = AtlasAt(a, Clamp(a.l * 0.15f + Vec2{0.5f, 0.5f}, 0.02f, 0.98f));
    s.pc = WithAlpha(Unpm(pc, Grey(0.5f)), 1.0f);
    // Gas Fire's 0.5 is just enough to skip the room lighting in RenderPixel, and sends half of
    // the colour to the glow while half still covers.
    s.emissive = a.mt->mAdditive;
}

void ShapeLightPoint(const ShapeArgs& a, Shaded& s)
{
    const float r = Length(a.l);
    const float tw = 0.55f + 0.45f * std::sin(a.ptime * (14.0f + 10.0f * Fract(a.ph)) + a.ph * 5.0f);
    s.m = (std::exp(-r * r * 14.0f) +
           (std::exp(-std::fabs(a.l.x) * 22.0f) * std::exp(-a.l.y * a.l.y * 1.5f) +
            std::exp(-std::fabs(a.l.y) * 22.0f) * std::exp(-a.l.x * a.l.x * 1.5f)) *
               0.5f) *
          Mix(1.0f, tw, a.mt->mTwinkle);
    s.pc = WithAlpha(Mix(Unpm(TileColour(a), Grey(1.0f)), Grey(1.0f), 0.35f) * 1.6f, 1.0f);
    s.emissive = 1.0f;
}

void ShapeSpark(const ShapeArgs& a, Shaded& s)
{
    const Vec2 e = a.spd > 1e-4f ? a.vP / a.spd : Vec2{0.0f, 1.0f};
    const Vec2 q = TravelFrame(a, e);
    const float len = 1.0f + a.mt->mStretch * a.spd * 14.0f + a.blurLen;
    // The head sits near 0 and fades out by 0.3 ahead, while the tail fades in from -1, one
    // stretched length behind.
    const float along = Clamp(q.x / len, -1.0f, 0.3f);
    s.m = std::exp(-q.y * q.y * 6.0f) * Smoothstep(-1.0f, -0.2f, along) * (1.0f - Smoothstep(0.0f, 0.3f, q.x / len));
    s.m *= Mix(1.0f, 0.7f + 0.3f * std::sin(a.ptime * 30.0f + a.ph * 7.0f), a.mt->mTwinkle);
    const float cool = Smoothstep(0.0f, 1.0f, a.age / std::max(a.mt->mLife, 1e-3f));
    const Vec3 hot = Mix(Unpm(TileColour(a), Vec3{1.0f, 0.7f, 0.3f}), Vec3{1.0f, 0.95f, 0.8f}, 0.4f) * 1.8f;
    s.pc = WithAlpha(Mix(hot, Vec3{1.0f, 0.35f, 0.08f}, cool * 0.6f), 1.0f);
    s.emissive = 1.0f;
}

void ShapeGrain(const ShapeArgs& a, Shaded& s)
{
    s.m = 1.0f - Smoothstep(0.7f, 1.0f, Length(a.l));
    s.pc = WithAlpha(Unpm(TileColour(a), Grey(0.7f)) * (0.8f + 0.4f * H21(static_cast<float>(a.i), 3.0f)), 1.0f);
}

void ShapePixel(const ShapeArgs& a, Shaded& s)
{
    // The draw changes with the slot key, so about 18 percent of the squares vanish for 1/15 s at
    // a time.
    if (H21(static_cast<float>(a.i), DigitalSlotKey(a.ptime)) < 0.18f) {
        s.skip = true;
        return;
    }
    // Uses the unrotated offset, so the squares stay aligned with the screen even when the piece
    // spins.
    const Vec2 lq = a.dp / a.sz;
    const float mx = std::max(std::fabs(lq.x), std::fabs(lq.y));
    s.m = mx <= 0.7f ? 1.0f : 0.0f;
    s.thick = mx >= 0.55f ? 0.4f : 0.0f;
    s.pc = AtlasAt(a, Clamp(lq * 0.5f + Vec2{0.5f, 0.5f}, 0.02f, 0.98f));
}

Rgba Over(Rgba top, Rgba under) { return top + under * (1.0f - top.a); }

}  // namespace

// Computes one pixel by visiting all pieces in slot order and collecting them in four parts: cover
// and glow, in front of the picture and behind it. The layers are premultiplied, and overlapping
// pieces are ordered by slot index, not by depth.
Rgba RenderPixel(const RenderInputs& in, float u, float v)
{
    const Material& mt = in.material;
    const Image& fxTex = *in.fx;
    const State& st = *in.state;
    const float aspect = in.aspect;
    const Vec2 uv{u, v};

    const Rgba f = Sample(fxTex, uv);
    const Vec2 P{uv.x * aspect, uv.y};
    const Vec2 ctr{aspect * 0.5f, 0.5f};
    Rgba front{}, back{};
    float floorShadow = 0.0f;
    Vec3 glowF{}, glowB{};
    const int shape = mt.mShape;
    const bool shiny = shape == 1 || shape == 3 || shape == 8;

    for (int i = 0; i < kPieces; ++i) {
        const Piece pc0 = GetPiece(st, i);
        // Scale 1 at z 0 and 0.5 at z 2; positions, speeds and sizes all shrink towards the frame
        // centre by this factor.
        const float persp = kDcam / std::max(kDcam + pc0.z, 0.35f);
        const Vec2 cp = ctr + (Vec2{pc0.posX * aspect, pc0.posY} - ctr) * persp;
        const Vec2 vP = Vec2{pc0.velX * aspect, pc0.velY} * persp;
        const float spd = Length(vP);
        const float sz0 = pc0.size * persp;

        // A generous reach used to skip far pieces early. It has to allow for stretch, growth,
        // flutter and blur; a shape that draws further out would be cut off in a circle.
        const float ext = sz0 * (1.0f + mt.mStretch * spd * 8.0f) * (1.0f + mt.mExpand) * 1.7f +
                          mt.mFlutA * 0.2f + spd * in.lastDt * 1.5f;
        const Vec2 dp0 = P - cp;

        // Contact shadow, before the reach test: it lies outside the piece's own disc.
        const float hgt = pc0.posY - 0.03f;
        if (hgt < 0.2f && uv.y < 0.08f) {
            const Vec2 sp{P.x - cp.x, (P.y - 0.03f) * 5.0f};
            const float life1 = pc0.life;
            // Takes the darkest single shadow instead of a sum, so a pile of pieces never exceeds
            // 0.5. Dead slots are multiplied by 0, because this runs before the life test.
            floorShadow = std::max(floorShadow, std::exp(-Dot(sp, sp) / std::max(sz0 * sz0 * 2.0f, 1e-6f)) *
                                                    std::exp(-std::max(hgt, 0.0f) * 12.0f) *
                                                    (life1 >= 0.001f ? 1.0f : 0.0f) * 0.5f);
        }
        if (Dot(dp0, dp0) > ext * ext) {
            continue;
        }
        const float life = pc0.life;
        if (life <= 0.0f) {
            continue;
        }

        const float age = (1.0f - life) * mt.mLife;
        const float ph = pc0.sd;
        // Stays 0 until half the life is gone, then rises to 1 at death; it drives the swelling
        // here and the dissolve into a soft blob further down.
        const float endB = 1.0f - Smoothstep(0.0f, 0.5f, life);
        const float sz = sz0 * (1.0f + mt.mExpand * (1.0f - life)) * (1.0f + 0.35f * endB);

        // Flutter is added for drawing alone; the simulated position does not know of it. Leaf
        // Paper swings by 0.28 / 5 = 0.056 of the frame height.
        const Vec2 fl = Vec2{mt.mFlutA / std::max(mt.mFlutW, 1e-3f) * std::sin(mt.mFlutW * age + ph), 0.0f} * persp;
        Vec2 dp = dp0 - fl;

        const float blurLen = spd * in.lastDt * 0.5f / std::max(sz, 1e-4f);
        if (spd > 1e-4f && shape != 3 && shape != 6) {
            const Vec2 e = vP / spd;
            // Shrinks the offset along the motion, which lengthens the drawn shape: a blurLen of 1
            // doubles it. Shapes 3 and 6 are left out because they add blurLen to their own
            // length.
            dp = dp - e * Dot(dp, e) * (1.0f - 1.0f / (1.0f + blurLen));
        }
        if (mt.mQuant > 0.5f) {
            const float q = std::max(sz, 0.004f);
            // Snaps the centre to a grid of cells as large as the piece. It starts again from P
            // and cp, so the flutter and blur offsets above are dropped for this material.
            dp = P - (Floor(cp / q) + Vec2{0.5f, 0.5f}) * q;
        }

        float ang = pc0.ang;
        float tilt = pc0.tilt;
        if (mt.mFlutW > 0.0f) {
            ang += 0.7f * std::sin(mt.mFlutW * age + ph * 1.3f);
            tilt += 0.9f * std::sin(mt.mFlutW * 0.7f * age + ph);
        }
        const float ct = std::cos(tilt);
        // The lower limit keeps an edge-on piece visible as a sliver and keeps the division by
        // fore below finite.
        const float fore = std::max(std::fabs(ct), shape == 2 ? 0.38f : 0.2f);

        const float ca = std::cos(ang);
        const float sa = std::sin(ang);
        const Vec2 l = Vec2{ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y} / sz;
        const Vec2 lf{l.x / fore, l.y};

        Shaded s;
        s.n = Normalize(Vec3{ca * std::sin(tilt), sa * std::sin(tilt), ct});
        s.dif = std::fabs(Dot(s.n, kLk));
        s.backside = ct < 0.0f ? 0.62f : 1.0f;

        const float eo = 0.05f / aspect;
        const Rgba envS = Sample(fxTex, uv + Vec2{eo, 0.0f}) + Sample(fxTex, uv - Vec2{eo, 0.0f}) +
                          Sample(fxTex, uv + Vec2{0.0f, 0.05f}) + Sample(fxTex, uv - Vec2{0.0f, 0.05f});
        // Averages the four neighbours into a surrounding colour and dims it where they are mostly
        // transparent.
        const Vec3 env = Unpm(envS * 0.25f, Vec3{}) * std::min(envS.a * 0.25f + 0.15f, 1.0f);

        const ShapeArgs args{i, shape, l, lf, dp, vP, spd, sz, blurLen, ph, age, in.ptime, &mt, in.atlas, env};
        const Vec2 tuv = Clamp(lf * 0.5f + Vec2{0.5f, 0.5f}, 0.02f, 0.98f);
        switch (shape) {
            case 0: s.pc = AtlasAt(args, tuv); ShapeFragment(args, fore, s); break;
            case 1: s.pc = AtlasAt(args, tuv); ShapePolygon(args, fore, s); break;
            case 2: s.pc = AtlasAt(args, tuv); ShapeLeaf(args, s); break;
            case 3: ShapeDroplet(args, s); break;
            case 4: ShapeCloud(args, s); break;
            case 5: ShapeLightPoint(args, s); break;
            case 6: ShapeSpark(args, s); break;
            case 7: ShapeGrain(args, s); break;
            default: ShapePixel(args, s); break;
        }
        if (s.skip) {
            continue;
        }
        float m = s.m;
        Rgba pc = s.pc;

        // Lighting of pieces that are lit by the room.
        if (s.emissive < 0.5f && shape != 3) {
            // Lighting works on plain colour and multiplies alpha back in afterwards, with colour
            // capped at 1 first, so the result stays premultiplied.
            const Vec3 alb = Unpm(pc, Grey(0.5f));
            const float nearFloor = std::exp(-std::max(pc0.posY - 0.03f, 0.0f) * 10.0f);
            const Vec3 floorBounce = Unpm(Sample(fxTex, Vec2{uv.x, 0.04f}), env) * 0.25f * nearFloor;
            Vec3 col = alb * (0.34f + 0.8f * s.dif) * s.backside + env * alb * 0.45f + floorBounce * alb;
            col = Mix(col, col * 0.55f, s.thick);
            if (shiny) {
                col += Grey(1.0f) * (std::pow(std::max(Dot(Reflect(-kLk, s.n), Vec3{0, 0, 1}), 0.0f), 40.0f) * 0.8f);
            }
            pc = WithAlpha(Min(col, 1.0f) * pc.a, pc.a);
        }
        pc = WithAlpha(Rgb(pc) * (0.72f + 0.56f * Fract(ph * 3.17f)), pc.a);

        if (shape == 4) {
            const float grow = 1.0f + mt.mExpand * (1.0f - life);
            // A growing cloud spreads the same amount of smoke over a larger area. Gas Fire at
            // half life has grown 2.1 times, so its cover drops to about 0.23.
            m /= grow * grow;
        }
        if (shape == 5) {
            m += 0.18f / (1.0f + Dot(l, l) * 10.0f);
        }
        const float rb = Length(lf);
        const float blob = std::exp(-rb * rb * 1.6f) * 0.85f;
        // Replaces the sharp outline by a blurred one as the end nears and reduces cover to 15
        // percent; the life ramp below takes it to 0.
        m = Mix(m, std::min(m, blob) + blob * 0.35f, endB) * (1.0f - 0.85f * endB);

        const float dz = pc0.z;
        const float dof = Clamp(std::fabs(dz) * 0.35f, 0.0f, 0.6f);
        m *= (1.0f - dof * 0.35f);
        if (dz > 0.0f) {
            pc = WithAlpha(Rgb(pc) * (1.0f - Clamp(dz * 0.18f, 0.0f, 0.45f)), pc.a);
        }
        m *= Smoothstep(0.0f, 0.3f, life) / (1.0f + blurLen * 0.3f);
        if (m <= 0.001f) {
            continue;
        }
        // A newly born piece has z 0 and so counts as behind the picture until it has moved
        // clearly towards the camera.
        const bool isFront = dz < -0.05f;
        if (s.emissive > 0.0f) {
            const Vec3 gcol = Rgb(pc) * m * s.emissive;
            (isFront ? glowF : glowB) += gcol;
            // Scales alpha along with colour, so what goes to the glow adds light without
            // covering. A fully emissive piece leaves nothing in the cover layer.
            pc = pc * (1.0f - s.emissive);
        }
        pc = pc * m;
        if (isFront) {
            front = Over(pc, front);
        } else {
            back = Over(pc, back);
        }
    }

    auto glowLayer = [](Vec3 g) {
        // The brightest channel serves as alpha, so weak glow lets what lies below show through.
        // Colour itself is not clamped until the final return.
        return WithAlpha(g, Clamp(std::max(std::max(g.x, g.y), g.z), 0.0f, 1.0f));
    };
    // From top to bottom: front pieces, front glow, the effect picture, back pieces, back glow,
    // floor shadow. The shadow is black with alpha, so it darkens just what shows through the
    // layers above it.
    Rgba behind = Over(back, glowLayer(glowB));
    behind = Over(behind, Rgba{0.0f, 0.0f, 0.0f, floorShadow});
    const Rgba res = Over(f, behind);
    const Rgba infront = Over(front, glowLayer(glowF));
    const Rgba o = Over(infront, res);
    const float a = Clamp(o.a, 0.0f, 1.0f);
    // Limits each colour channel to alpha, which keeps the output valid as premultiplied even
    // where glow has pushed a channel higher.
    return {Clamp(o.r, 0.0f, a), Clamp(o.g, 0.0f, a), Clamp(o.b, 0.0f, a), a};
}

Image Render(const RenderInputs& in, int width, int height)
{
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.Set(x, y, RenderPixel(in, (static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                      (static_cast<float>(y) + 0.5f) / static_cast<float>(height)));
        }
    }
    return out;
}

}  // namespace debris
}  // namespace cpuref
}  // namespace orv
