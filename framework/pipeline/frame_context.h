// Values of one frame: its inputs (FrameInputs), read at the top of the frame, then what the
// frame's clocks and units produce as the frame goes on (FrameContext). Units meet only here: a
// unit writes what it produced this frame (texture names, flags) and a later unit or the main
// pass reads it.
#pragma once

#include "framework/pipeline/frame_sizes.h"

namespace orv {

enum class Destination { HostFramebuffer, ScaledOutput, EffectTarget };

// Where the mask field takes the person from; the values are the mask pass's own.
enum class MaskMode : int { Alpha = 0, LumaKey = 1, FullFrame = 2 };

// The Mask_Source option's value to its mode: to the nearest, as the mask pass has always
// rounded it.
inline MaskMode MaskModeOf(float maskSource) {
    const int mode = static_cast<int>(maskSource + 0.5f);
    return mode <= 0 ? MaskMode::Alpha : mode == 1 ? MaskMode::LumaKey : MaskMode::FullFrame;
}

// The frame's inputs: the host's record and viewport, the parameters the framework reads
// through the handles found at setup, and what follows from them alone. Filled once, at the top
// of the frame, before any pass runs (FXBase::ReadFrameInputs, then the stabilisation stage's
// own reading); no unit writes them.
struct FrameInputs {
    int fieldHeight = 16;
    unsigned int hostFramebuffer = 0;  // bound by the host for drawing on entry
    // The plugin viewport the host gave, the `resolution` of a program drawn over it.
    float pluginWidth = 0.0f;
    float pluginHeight = 0.0f;
    int hostViewport[4] = {0, 0, 0, 0};
    float renderScale = 1.0f;
    InternalSize internal;
    bool bigOutput = false;
    float maxU = 1.0f;
    float maxV = 1.0f;
    unsigned int hostInputTexture = 0;
    unsigned int hardwareWidth = 0;
    unsigned int hardwareHeight = 0;
    MaskMode maskMode = MaskMode::Alpha;
    float lumaKey = 0.12f;
    float edgeSmooth = 0.8f;
    double keep = 0.0;
    bool revealOn = false;
    float studio3D = 0.0f;  // Studio_3D; 0 for an effect without it
    float relight = 0.0f;   // the effect's relighting amount; 0 for an effect that names none
    float mix = 0.0f;       // the effect's blend over its input; 0 for an effect that names none
    bool stabilise = false;  // the stabilisation stage runs this frame
    float motionSens = 0.6f;
    float motionDecay = 0.92f;
    float inertia = 1.0f;
    double hostTime = 0.0;
    // The previous frame's time step: the stabilisation stage and the motion field run before
    // this frame's is known.
    float lastFrameDt = 1.0f / 60.0f;
    // The effect's "Delay" parameter, when it has one: the time between echo captures.
    bool hasDelay = false;
    float delay = 0.0f;

    // --- Derived: a texel of the field grid.
    float FieldTexelX() const { return 1.0f / static_cast<float>(kFieldWidth); }
    float FieldTexelY() const { return 1.0f / static_cast<float>(fieldHeight); }
};

struct FrameContext : FrameInputs {
    // --- The frame's clocks.
    // This frame's time step, from the frame dt step on (physics, debris).
    float frameDt = 1.0f / 60.0f;
    float beatClock = 0.0f;

    // --- Written by the units (GL texture names, 0 when the unit has none).
    unsigned int currentInput = 0;  // the host's input, or the stabilised input once written
    unsigned int revealField = 0;   // newest reveal side; kept while the stage rests
    unsigned int maskField = 0;
    // The mask pass's average luma of the premultiplied input at its four taps per field
    // texel, 32-bit float (read by the motion field).
    unsigned int inputLuma = 0;
    unsigned int motionField = 0;
    unsigned int physicsField = 0;
    unsigned int inertiaField = 0;  // the pre-filter target whenever it exists
    // Temporal buffers of effects that switch them on; 0 (and echoCount 0) when a buffer is off
    // or could not be created this frame, and then the main pass binds nothing for it.
    unsigned int echoTextures[4] = {0, 0, 0, 0};  // newest first
    float echoAge[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int echoCount = 0;
    unsigned int preTexture = 0;
    Size preSize;
    unsigned int stateTexture = 0;  // written by this frame's last state pass
    Size stateSize;
    float stateDt = 1.0f / 60.0f;

    // --- Main pass.
    Destination destination = Destination::HostFramebuffer;
    Size destinationSize;
    unsigned int destinationFramebuffer = 0;  // hostFramebuffer when drawing there

    // --- Derived: a texel of the pre-pass and of the state target.
    float PreTexelX() const { return 1.0f / static_cast<float>(preSize.width); }
    float PreTexelY() const { return 1.0f / static_cast<float>(preSize.height); }
    float StateTexelX() const { return 1.0f / static_cast<float>(stateSize.width); }
    float StateTexelY() const { return 1.0f / static_cast<float>(stateSize.height); }
};

}  // namespace orv
