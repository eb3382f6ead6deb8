// CPU reference of the debris: the simulation shader, the atlas shader and the render shader,
// written from the debris design, not from our GLSL, so that a GPU test that disagrees with it
// finds a fault in one or the other instead of agreeing with itself.
//
// The piece state is kept exactly as the state textures hold it: four stages of 96 RGBA32F
// texels, one texel per piece, so a read-back compares with it float for float. Every field and
// the effect image are sampled like GL_LINEAR with clamp-to-edge (cpuref::Image::Sample); the
// state is read unfiltered, one texel per piece, like texelFetch.
//
// Sections: preset table; piece state; simulation; atlas; render.
#pragma once

#include "support/cpu_reference.h"

#include <array>
#include <cstdint>

namespace orv {
namespace cpuref {
namespace debris {

constexpr int kPieces = 96;
constexpr int kTileColumns = 12;
constexpr int kTileRows = 8;
constexpr int kAtlasWidth = 384;
constexpr int kAtlasHeight = 256;

// ---------------------------------------------------------------------------------------------
// Material preset record and the ten presets, typed in again from the design so a mistyped value
// in the production table shows up as a difference.

struct Material {
    float mG, mTau, mInherit, mPop, mSpin, mFlutA, mFlutW, mStretch, mExpand, mTwinkle, mAdditive,
        mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mQuant, mTurb;
    std::int32_t mShape;
    float mSizeBy, mRest, mFric, mCollide;
};

enum MaterialIndex {
    kFragment, kSolid, kLeafPaper, kWater, kViscous, kGasFire, kLight, kSparks, kSandDust, kDigital
};
extern const std::array<Material, 10> kMaterials;

// ---------------------------------------------------------------------------------------------
// Piece state

// The four stage textures, texel i at floats [4i, 4i + 4).
struct State {
    std::array<std::array<float, kPieces * 4>, 4> stage{};
};

// One piece unpacked into the channels' names.
struct Piece {
    float posX = 0, posY = 0, velX = 0, velY = 0;     // stage 0
    float life = 0, grav = 0, ang = 0, spin = 0;      // stage 1
    float size = 0, sd = 0, spawned = 0, lifeS = 0;   // stage 2
    float z = 0, vz = 0, tilt = 0, tspd = 0;          // stage 3
};

Piece GetPiece(const State& state, int i);
void SetPiece(State& state, int i, const Piece& piece);

// The hash behind every random draw of the debris: h21(a, b) in 0..1. The shaders compute it and
// its inputs under `precise`, in the order written, so the draws' arguments are rounded here step
// by step as the shader writes them (h(i, seed * 1.1) takes seed * 1.1 rounded to a float).
float H21(float a, float b);

// The per-frame seed of debris frame `counter` (the counter after its increment).
float Seed(std::uint32_t counter);

// What the Digital blink hashes for the 1/15 s slot of the debris clock `ptime`: 1 plus the
// golden-ratio fraction of the slot number, fract(slot x 40503 / 65536), exact in a float.
float DigitalSlotKey(float ptime);

// ---------------------------------------------------------------------------------------------
// Simulation: one frame of the simulation shader for every piece. `cur` is the current side of
// the four stages; the result is what the four stage passes write.

struct SimInputs {
    const Image* fx = nullptr;      // the effect target (fxTex)
    const Image* field = nullptr;   // mask field: r mask, g small blur, b large blur
    const Image* phys = nullptr;    // physics field: rg body velocity
    const Image* motion = nullptr;  // motion field: r trail; read only when useMotion > 0.5
    float useMotion = 0.0f;
    float dt = 1.0f / 60.0f;
    float amount = 0.35f;   // "Debris"
    float inertia = 1.0f;   // "Inertia"
    float seed = 1.61803f;
    float aspect = 1.0f;
    float mFloor = 1.0f;    // "Ground"
    float mCollide = 1.0f;  // preset mCollide times "Collide"
    Material material{};    // every field but mCollide is read from here
};

// What a slot did this frame, for tests that count or pin spawn decisions.
struct SlotTrace {
    bool wasLive = false;  // the slot held a piece at the start of the frame
    bool tried = false;    // a free slot that passed the spawn chance
    int candidate = -1;    // the candidate (0..23) it spawned from, -1 when none passed
    bool drip = false;
};

Piece SimulatePiece(const State& cur, int i, const SimInputs& in, SlotTrace* trace = nullptr);
State Simulate(const State& cur, const SimInputs& in, std::array<SlotTrace, kPieces>* traces = nullptr);

// ---------------------------------------------------------------------------------------------
// Atlas pass: the new atlas from the previous one, the effect target and the state the
// simulation has just written. Output kAtlasWidth x kAtlasHeight, unquantised.
Image Atlas(const Image& prevAtlas, const Image& fx, const State& next, float aspect);

// ---------------------------------------------------------------------------------------------
// Render pass: the final premultiplied frame, width x height pixels with centres at
// uv = (x + 0.5) / width.

struct RenderInputs {
    const Image* fx = nullptr;     // the effect target
    const Image* atlas = nullptr;  // the new current atlas
    const State* state = nullptr;  // the new current state
    float lastDt = 1.0f / 60.0f;
    float aspect = 1.0f;
    float ptime = 0.0f;            // the debris clock after this frame's advance
    Material material{};           // the drawing fields and mLife are read from here
};

Rgba RenderPixel(const RenderInputs& in, float u, float v);
Image Render(const RenderInputs& in, int width, int height);

}  // namespace debris
}  // namespace cpuref
}  // namespace orv
