// The stabilisation stage: the input's alpha smoothed over time into the stabilised input pair,
// so every later pass reads a steadier key; and the motion reveal, which compares the two sides
// of that pair.
//
// The shape every unit of the frame follows (copy it for a new one):
//   - The unit owns its programs, its render targets and its per-frame state (warm-up counters,
//     flags, stored sizes). Nothing else holds them.
//   - Build: its programs, at GL setup through the ProgramBuilder (or on first need for a lazy
//     one). Run: its passes for one FrameContext; it reads what earlier units wrote there and
//     writes what it produced (texture names, flags) for later units and the main pass.
//     Release: every GL object, and the state GL release resets. No GL in the destructor.
//   - View: a plain read-only struct of what it holds, for tests.
//   - It includes framework/pipeline only: never another unit's header, never FXBase.
#pragma once

#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/program_builder.h"
#include "framework/pipeline/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

struct StabilisationView {
    unsigned int stabilisedInput, revealField;  // newest sides, 0 when missing
    Size stabilisedSize;
    bool active, revealActive;
    int warmInput, warmReveal;
};

class StabilisationUnit {
public:
    bool Build(ProgramBuilder& build);
    // Runs the stage when ctx.stabilise is set, otherwise rests (the next start warms up
    // again). Writes ctx.currentInput when the stabilised input was written, and ctx.revealField
    // in every case.
    void Run(FrameContext& ctx, const ffglex::ScreenQuad& quad);
    void Release();
    StabilisationView View() const;

private:
    // The frames a pass that starts again runs before it blends with its history.
    static constexpr int kWarmUpFrames = 2;

    void RunStage(FrameContext& ctx, const ffglex::ScreenQuad& quad);

    ffglex::ShaderProgram inputProgram_;
    ffglex::ShaderProgram revealProgram_;  // built on the first frame that asks for the reveal
    bool revealProgramFailed_ = false;
    TargetPair stabilisedPair_;
    TargetPair revealPair_;
    Size stabilisedSize_;
    bool active_ = false;
    bool revealActive_ = false;
    int warmInput_ = kWarmUpFrames;
    int warmReveal_ = kWarmUpFrames;
};

}  // namespace orv
