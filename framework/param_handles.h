// The parameters the frame reads, found by name once, when SetupEffect has registered them
// (FXBase::SetupEffect, with the names of framework/standard_params.h), and read through these
// handles every frame. A handle is null for a parameter the effect does not
// have (the motion parameters of an effect with its own "Motion_Sens", Studio_3D without the 3D
// switch, an effect without "Delay" or without a relighting amount); a null handle reads 0, which
// is what those features do when they are off.
#pragma once

#include "host/params.h"

namespace orv {

struct ParamHandles {
    const ffglqs::Param* motionMode = nullptr;
    const ffglqs::Param* motion = nullptr;
    const ffglqs::Param* motionSens = nullptr;
    const ffglqs::Param* motionDecay = nullptr;
    const ffglqs::Param* studio3D = nullptr;
    const ffglqs::Param* debris = nullptr;
    const ffglqs::Param* collide = nullptr;
    const ffglqs::Param* ground = nullptr;
    const ffglqs::Param* material = nullptr;
    const ffglqs::Param* edgeSmooth = nullptr;
    const ffglqs::Param* inertia = nullptr;
    const ffglqs::Param* scope = nullptr;
    const ffglqs::Param* maskSource = nullptr;
    const ffglqs::Param* lumaKey = nullptr;
    const ffglqs::Param* renderScale = nullptr;
    const ffglqs::Param* delay = nullptr;    // the effect's own, when it has one
    const ffglqs::Param* relight = nullptr;  // the effect's relighting amount, when it names one
    const ffglqs::Param* mix = nullptr;      // the effect's blend over its input, when it names one
};

inline float ValueOf(const ffglqs::Param* param) {
    return param ? param->GetValue() : 0.0f;
}

}  // namespace orv
