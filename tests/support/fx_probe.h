// Read-only inspection of an FXBase for tests: the last frame record, the clocks and what each
// unit holds, gathered from the units' own views. The production class only names the probe as
// a friend.
#pragma once

#include "framework/fx_base.h"

class FXBaseProbe {
public:
    explicit FXBaseProbe(const FXBase& fx) : fx_(fx) {}

    const orv::FrameContext& LastFrame() const { return fx_.lastFrame_; }
    float FrameDt() const { return fx_.frameDt_.dt; }
    float BeatClock() const { return fx_.barClock_.BeatClock(); }
    const orv::ParamHandles& Handles() const { return fx_.handles_; }
    int ProgramsBuiltAtSetup() const { return fx_.programsBuilt_; }
    orv::SharedTargetSlot ScaledOutputSlot() const { return fx_.mainPass_.View().scaledOutput; }
    orv::DebrisView Debris() const { return fx_.debris_.View(); }
    bool LeanVariantReady() const { return fx_.mainPass_.View().leanReady; }
    orv::MainPassView MainPass() const { return fx_.mainPass_.View(); }
    orv::TemporalBuffersView TemporalBuffers() const { return fx_.temporalBuffers_.View(); }
    orv::PerfLoggerView PerfLogger() const { return fx_.perfLogger_.View(); }

    // The newest content of each framework buffer (GL texture names, 0 when missing).
    struct BufferView {
        unsigned int stabilisedInput, maskField, motionField, physicsField, springState,
            inertiaField, revealField, physicsFloat;
        orv::Size fieldSize, stabilisedSize;
    };
    BufferView Buffers() const {
        const orv::StabilisationView stabilisation = fx_.stabilisation_.View();
        const orv::PhysicsView physics = fx_.physics_.View();
        return {stabilisation.stabilisedInput,
                fx_.maskField_.View().maskField,
                fx_.motionField_.View().motionField,
                physics.physicsField,
                physics.springState,
                physics.inertiaField,
                stabilisation.revealField,
                physics.physicsFloat,
                fx_.fieldSize_,
                stabilisation.stabilisedSize};
    }

private:
    const FXBase& fx_;
};
