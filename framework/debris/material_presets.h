// The ten debris materials: the constants that drive both the simulation and the drawing of
// the pieces. One record per material, the fields in the order the shaders' uniforms are
// listed; every field goes to the uniform of the same name.
#pragma once

#include <cstdint>

#include "framework/debris/debris_shapes.h"

namespace orv {

struct MaterialPreset {
    float mG;        // gravity; 0 up to 0.5 picks a light random gravity per piece
    float mTau;      // drag time constant (s) of a middle-sized piece
    float mInherit;  // share of the body velocity a piece takes with it
    float mPop;      // outward kick along the body's surface normal
    float mSpin;     // spin strength
    float mFlutA;    // flutter amplitude (falling leaves)
    float mFlutW;    // flutter angular frequency
    float mStretch;  // elongation along the direction of travel
    float mExpand;   // growth over the life (gas spreads)
    float mTwinkle;  // blend towards a flickering brightness
    float mAdditive; // clouds only: share of the colour that glows
    float mLife;     // life time in seconds
    float mSizeMin;  // size range, half-extent in frame heights
    float mSizeMax;
    float mSpawn;    // spawn rate factor
    float mDrip;     // above 0: slow downward edges shed drips
    float mQuant;    // above 0.5: pieces snap to a grid of their own size
    float mTurb;     // random turbulence
    DebrisShape mShape;  // which of the nine shapes
    float mSizeBy;   // violence picks the size: > 0 towards mSizeMax, < 0 towards mSizeMin
    float mRest;     // restitution of bounces
    float mFric;     // friction of contacts
    float mCollide;  // collision strength; 0 switches collisions off
};

constexpr int kMaterialPresetCount = 10;

// Preset indices by name, as an effect gives its "Auto" material to FXBase::SetupEffect.
enum MaterialPresetName : int {
    kPresetFragment = 0,
    kPresetSolid,
    kPresetLeafPaper,
    kPresetWater,
    kPresetViscous,
    kPresetGasFire,
    kPresetLight,
    kPresetSparks,
    kPresetSandDust,
    kPresetDigital,
};
static_assert(kPresetDigital + 1 == kMaterialPresetCount, "one name per preset");

// Index 0 "Fragment" to 9 "Digital", in the order of the Material option from its third entry.
extern const MaterialPreset kMaterialPresets[kMaterialPresetCount];

// The preset a rounded Material value selects: entry k >= 2 gives preset k - 2, "Auto" (1)
// the effect's default; always a valid index.
int MaterialPresetIndex(int materialValue, int defaultMaterial);

}  // namespace orv
