// The main pass: the effect program drawn with every framework buffer bound, and the GL objects
// around it. It chooses the destination (the debris's effect target, or the scaled output target
// when the render scale is below 0.999, else the host framebuffer), picks the effect program or
// one of its lean variants, binds what the units wrote into the FrameContext from one table of
// inputs {unit, texture, sampler}, draws, and later blits the scaled output into the host's
// framebuffer. No other file binds the main program's textures.
//
// Sections: setup; destination; draw; blit and release.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/pass.h"
#include "framework/pipeline/program_builder.h"
#include "framework/pipeline/render_target.h"
#include "framework/pipeline/shared_targets.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

// Texture units of the main program's samplers. Units 7, 13 and 14 stay free.
enum MainPassUnit : unsigned int {
    kUnitInput = 0,
    kUnitMask = 1,
    kUnitHostInput = 2,  // the host's own input, for the blend over it
    kUnitMotion = 3,
    kUnitPre = 4,
    kUnitPhysics = 5,
    kUnitReveal = 6,
    kUnitState = 8,
    kUnitEcho0 = 9,  // to 12, newest first
    kUnitInertia = 15,
};

// What the main pass knows of its effect, fixed at GL setup.
struct MainPassSetup {
    bool frameworkMotion = false;
    bool genericInertia = false;
    // The effect names a relighting amount: the lean variant of a default frame is compiled
    // without the relighting.
    bool relights = false;
    // The effect names the parameter by which its finished result is laid over the host's
    // input (empty when none): lean variants for frames with it at exactly 1 leave that blend
    // out.
    std::string mixName;
    const char* vertex = nullptr;  // the kit's effect vertex stage
    std::string fragmentCode;      // the effect's assembled fragment code, without the prelude
    // Puts the kit's prelude (version, host and parameter uniforms) in front of fragment code.
    std::function<std::string(const std::string&)> addPrelude;
};

struct MainPassView {
    SharedTargetSlot scaledOutput;
    bool copyReady, leanReady, relitLeanReady;
    bool bigLeanReady, bigRelitLeanReady;  // the lean variants for big outputs
    bool blendedLeanReady;  // the default frame's variant, with the blend amount a uniform
};

class MainPass {
public:
    // --- Setup.
    void Setup(MainPassSetup setup);
    // Studio 3D and the reveal are whole extra shading paths behind run-time tests; frames that
    // use neither draw with a variant compiled without them. GL setup builds it with the other
    // programs, so no frame at the defaults stalls on a compile; if it fails, only the variant
    // is lost. For an effect that relights by a parameter, that variant is also compiled
    // without the relighting (`flat`), which a frame at the defaults skips too: a branch not
    // taken still costs its full price on a software renderer. For the same reason each lean
    // variant holds only the inertia path of its output size class (the generic inertia's path
    // changes for big outputs). An effect that blends over its input by a parameter reads the
    // input a second time at every pixel for that blend, unused at a blend of exactly 1: frames
    // there draw with variants that have the 1 compiled in. Frames whose input is the whole
    // texture and clamps to its own edge draw with variants that leave the clamp of every input
    // read to that (input_sampling.h). GL setup builds the variant of a default frame: flat when
    // the effect relights, for outputs that are not big, with the blend at 1 when the effect
    // names one, for an input clamped by its sampling. Any other lean variant (relit, big,
    // blended, clamping in the shader, or a mix of these) is built on the first lean frame that
    // needs it, a one-off compile in that frame; until it exists, and after it failed (it is not
    // tried again until GL release), such frames draw with the full program.
    bool BuildLean(ProgramBuilder& build);

    // --- Destination.
    // Sets ctx.destination, ctx.destinationSize and ctx.destinationFramebuffer: the debris's
    // effect target at the internal render size when `debrisFramebuffer` is not 0 (the debris
    // is ready for this frame and holds that target), else the scaled output or the host
    // framebuffer. Builds the copy program on first need.
    void ChooseDestination(FrameContext& ctx, unsigned int debrisFramebuffer);

    // --- Draw.
    // Draws the effect into the destination. `full` is the effect program (the kit's);
    // `sendHostUniforms(program, width, height)` sends the host's uniforms and the parameters to
    // the one drawn, full or lean, the only program that gets them, with the resolution it draws
    // at (the plugin viewport on the host framebuffer, else the destination's size);
    // `drawQuad(programName)` draws the quad with the effect's hooks around it.
    template <typename SendHostUniforms, typename DrawQuad>
    void Draw(FrameContext& ctx, ffglex::ShaderProgram& full, SendHostUniforms&& sendHostUniforms,
              DrawQuad&& drawQuad) {
        ffglex::ShaderProgram& program = ChooseProgram(full, ctx);
        PassInput inputs[kMaxInputs];
        const std::size_t count = Inputs(ctx, inputs);
        const bool host = ctx.destination == Destination::HostFramebuffer;
        const int* vp = ctx.hostViewport;
        const int rect[4] = {host ? vp[0] : 0, host ? vp[1] : 0, ctx.destinationSize.width,
                             ctx.destinationSize.height};
        DrawPassWith([&] { drawQuad(program.GetGLID()); }, program, ctx.destinationFramebuffer,
                     rect, inputs, count, [&](ffglex::ShaderProgram& p) {
                         if (!host) {
                             ClearDestination();
                         }
                         sendHostUniforms(p, host ? ctx.pluginWidth
                                                  : static_cast<float>(ctx.destinationSize.width),
                                          host ? ctx.pluginHeight
                                               : static_cast<float>(ctx.destinationSize.height));
                         SetUniforms(p, ctx);
                     });
    }

    // --- Blit and release.
    // Brings the scaled output into the host framebuffer at the host viewport, laid over the
    // host's input by the effect's blend amount when it names one.
    void Blit(const FrameContext& ctx, const ffglex::ScreenQuad& quad);
    void Release();

    MainPassView View() const;

private:
    static constexpr std::size_t kMaxInputs = 14;

    static void ClearDestination();
    // The enlarging pass's program text: the copy pass with the blend over the input.
    static std::string ScaledOutputText();
    // The full program, or the lean variant for this frame when it exists or can be built.
    ffglex::ShaderProgram& ChooseProgram(ffglex::ShaderProgram& full, const FrameContext& ctx);
    // Which lean variant: the bits below, all clear for the default frame's.
    enum : int {
        kLeanRelit = 1,    // with the relighting (else flat, when the effect relights)
        kLeanBig = 2,      // only the inertia path of big outputs (else only that of the others)
        kLeanBlended = 4,  // the blend amount a uniform (else 1.0, when the effect names one)
        kLeanShaderClamp = 8,  // input reads clamped in the shader (else by the input's sampling)
        kLeanVariants = 16
    };
    // Fragment text of the lean variant `variant`.
    std::string LeanText(int variant) const;
    // This frame's inputs, in the order of the unit table; returns how many.
    std::size_t Inputs(const FrameContext& ctx, PassInput (&inputs)[kMaxInputs]);
    void SetUniforms(ffglex::ShaderProgram& program, const FrameContext& ctx) const;
    // The reveal field the main pass binds. When the reveal is wanted but its program or
    // targets are out, the wrapper still blends: a white field makes it show the effect
    // unchanged rather than hide it.
    unsigned int RevealTexture(const FrameContext& ctx);

    MainPassSetup setup_;
    ffglex::ShaderProgram copyProgram_;
    bool copyProgramFailed_ = false;
    // Lean variants by their bits; [0] is GL setup's, the others are built on first need.
    ffglex::ShaderProgram lean_[kLeanVariants];
    bool leanFailed_[kLeanVariants] = {};
    RenderTarget revealFallback_;  // 1 x 1 white: "everything moves" when the reveal is out
    SharedTargetSlot scaledSlot_;
};

}  // namespace orv
