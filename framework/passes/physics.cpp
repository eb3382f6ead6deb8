/*
 * Advances the physics state of the field grid by one step per frame, driven by the mask field.
 * Run first derives a signal, or its gradients, from the mask and the old state, then draws the
 * physics pass from side `current` of two texture pairs into the other side, swaps both pairs, and
 * copies the new state to a float texture that the next frame reads back. With a big output and
 * inertia above 0 it also draws the inertia pre-filter from the new state. The form of the flow
 * window, fixed when the programs are built, decides which programs, inputs and grid regions are
 * used.
 */
#include "framework/passes/physics.h"

#include "embedded_shaders.h"
#include "framework/passes/flow_regions.h"
#include "framework/pipeline/field_target.h"
#include "framework/pipeline/pass.h"

#include <string>

namespace orv {
namespace {

FlowWindowForm gFlowWindowForm = FlowWindowForm::kGradients;

// Whether the flow window of `form` reads the pre-pass's differences rather than the signal.
bool ReadsGradients(FlowWindowForm form) {
    return form == FlowWindowForm::kGradients || form == FlowWindowForm::kGradientsWholeField;
}

}  // namespace

// Takes effect at the next BuildPhysicsProgram, which copies the value into form_; a unit already
// built keeps its form, so its programs and its draws agree.
void SetFlowWindowFormForTests(FlowWindowForm form) { gFlowWindowForm = form; }

bool PhysicsUnit::BuildPhysicsProgram(ProgramBuilder& build) {
    form_ = gFlowWindowForm;
    const bool gradients = ReadsGradients(form_);
    const bool split = form_ == FlowWindowForm::kGradients;
    const char* const text = shaders::passes_physics_frag;
    const std::string physics =
        gradients ? WithDefine(text, "FX_FLOW_GRADIENTS", "1")
        : form_ == FlowWindowForm::kSignalTapsUlpUp   ? WithDefine(text, "FX_FLOW_TAP_ULP", "1")
        : form_ == FlowWindowForm::kSignalTapsUlpDown ? WithDefine(text, "FX_FLOW_TAP_ULP", "-1")
                                                      : std::string(text);
    // Made once and kept until Release sets the names back to 0, so a repeated build does not leak
    // samplers. Sampler 0 has a border in x and clamps in y; sampler 1 does the reverse.
    if (gradients && borderSamplers_[0] == 0) {
        glGenSamplers(2, borderSamplers_);
        for (int axis = 0; axis < 2; ++axis) {
            const GLuint sampler = borderSamplers_[axis];
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // The border colour stays the default transparent black.
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                                axis == 0 ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                                axis == 1 ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE);
        }
    }
    // The interior program is the gradients text with one more define, and only the split form
    // builds it. In the whole-field form the program called "physics edge" here is named "physics"
    // and covers the entire grid.
    return (!gradients || (borderSamplers_[0] != 0 && borderSamplers_[1] != 0)) &&
           build.Fullscreen(signalProgram_,
                            gradients ? shaders::passes_flow_gradients_frag
                                      : shaders::passes_flow_signal_frag,
                            gradients ? "flow gradients" : "flow signal") &&
           build.Fullscreen(physicsProgram_, physics.c_str(),
                            split ? "physics edge" : "physics") &&
           (!split || build.Fullscreen(physicsInteriorProgram_,
                                       WithDefine(physics, "FX_FLOW_INTERIOR", "1").c_str(),
                                       "physics interior"));
}

bool PhysicsUnit::BuildInertiaProgram(ProgramBuilder& build) {
    return build.Fullscreen(inertiaProgram_, shaders::passes_inertia_field_frag, "inertia field");
}

// The inertia target counts only when the effect uses it; otherwise its absence would make the
// field targets routine re-create everything each frame.
bool PhysicsUnit::FieldTargetsExist(bool withInertia) const {
    return physicsPair_.exists() && springPair_.exists() && physicsOutput_[0].exists() &&
           physicsOutput_[1].exists() && signalTarget_.exists() && neighbourTarget_.exists() &&
           gradientsOutput_.exists() &&
           physicsFloat_.exists() && (!withInertia || inertiaTarget_.exists());
}

bool PhysicsUnit::CreateFieldTargets(Size field, bool withInertia) {
    // The paired framebuffer goes first because it refers to the two textures released after it.
    gradientsOutput_.release();
    signalTarget_.release();
    neighbourTarget_.release();
    physicsFloat_.release();
    if (!signalTarget_.create(field.width, field.height, GL_RGBA32F) ||
        !neighbourTarget_.create(field.width, field.height, GL_RGBA32F) ||
        !gradientsOutput_.create(signalTarget_, neighbourTarget_) ||
        !physicsFloat_.create(field.width, field.height, GL_RGBA32F)) {
        return false;
    }
    physicsFloat_.clear();  // as the physics pair starts
    for (int side = 0; side < 2; ++side) {
        if (!RecreateFieldTarget(physicsPair_.side(side), field) ||
            !RecreateFieldTarget(springPair_.side(side), field)) {
            return false;
        }
        // physicsOutput_[side] binds the physics and spring textures of the same side, so it has
        // to be rebuilt after both are re-created.
        physicsOutput_[side].release();
        if (!physicsOutput_[side].create(physicsPair_.side(side), springPair_.side(side))) {
            return false;
        }
        // There is a single inertia target, not one per side, so it is made on the first turn
        // only.
        if (side == 0 && withInertia && !RecreateFieldTarget(inertiaTarget_, field)) {
            return false;
        }
        physicsPair_.side(side).clear();
        springPair_.side(side).clear();
    }
    warmPhysics_ = 2;
    return true;
}

void PhysicsUnit::Run(FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    // The side holding the last finished state. It is taken before the swaps, and it serves both
    // pairs because they always swap together.
    const int current = physicsPair_.index();
    const bool gradients = ReadsGradients(form_);
    // The gradients form fills signalTarget_ and neighbourTarget_ in one draw; the other forms
    // write signalTarget_ alone.
    DrawPass(quad, signalProgram_,
             gradients ? gradientsOutput_.framebuffer() : signalTarget_.framebuffer(), kFieldWidth,
             ctx.fieldHeight,
             {{0, ctx.maskField, "fieldTex"},
              {1, springPair_.side(current).texture(), "physVTex"},
              {2, physicsFloat_.texture(), "physTex"}},  // read by the gradients form only
             [](ffglex::ShaderProgram&) {});
    RunPhysics(ctx, quad, current);
    // From here on, read() means the state just drawn, which the blit and the inertia pre-filter
    // below depend on.
    physicsPair_.swap();
    springPair_.swap();
    if (warmPhysics_ > 0) --warmPhysics_;
    {
        // The float copy by a blit, not a pass: half to float is exact in either, and a blit
        // needs no program of its own for the software renderer to compile on first use.
        ffglex::ScopedFramebufferBinding target(physicsFloat_.framebuffer());
        // Reads through the physics texture's own framebuffer, so the spring texture is not
        // involved. Source and destination rectangles are equal, so every texel is copied one to
        // one.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, physicsPair_.read().framebuffer());
        glBlitFramebuffer(0, 0, kFieldWidth, ctx.fieldHeight, 0, 0, kFieldWidth, ctx.fieldHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    ctx.physicsField = physicsFloat_.texture();

    // When this is skipped, an existing target keeps its earlier contents and is still handed on
    // below.
    if (ctx.bigOutput && ctx.inertia > 0.0f && inertiaTarget_.exists()) {
        RunInertiaField(ctx, quad);
    }
    // The main pass binds the pre-filter target whenever it exists and the output is big.
    ctx.inertiaField = TextureOf(inertiaTarget_);
}

// The physics pass into side `current ^ 1`: in one draw, or as the interior and edge parts of
// the grid (flow_regions.h), scissored out of the same full-grid quad.
void PhysicsUnit::RunPhysics(const FrameContext& ctx, const ffglex::ScreenQuad& quad,
                             int current) {
    const bool gradients = ReadsGradients(form_);
    // The order matters: each draw passes a count and takes that many entries from the front, 3
    // for the signal forms, 5 for the interior and 7 for the edges. Entries 0, 5 and 6 are the
    // same texture on three units, since a unit holds one sampler at a time.
    const PassInput inputs[] = {
        {0, signalTarget_.texture(), gradients ? "gradTex" : "signalTex"},
        {1, physicsFloat_.texture(), "physTex"},  // side `current`, in float
        {2, springPair_.side(current).texture(), "physVTex"},
        // Read by the gradients form only; units 5 and 6 with their border samplers, which the
        // interior program has no use for.
        {3, ctx.maskField, "fieldTex"},
        {4, neighbourTarget_.texture(), "nbrTex"},
        {5, signalTarget_.texture(), "gradTexX", borderSamplers_[0]},
        {6, signalTarget_.texture(), "gradTexY", borderSamplers_[1]}};
    const auto uniforms = [&](ffglex::ShaderProgram& p) {
        p.Set("fieldTexel", ctx.FieldTexelX(), ctx.FieldTexelY());
        p.Set("dt", ctx.frameDt);
        p.Set("warm", warmPhysics_ < 1 ? 1.0f : 0.0f);
        p.Set("inertia", ctx.inertia);
    };
    // Writes the side opposite to the one read, so the pass never samples its own target.
    const unsigned int target = physicsOutput_[current ^ 1].framebuffer();
    if (!gradients) {
        DrawPass(quad, physicsProgram_, target, kFieldWidth, ctx.fieldHeight, inputs, 3,
                 uniforms);
        return;
    }
    FlowRegions regions;
    if (form_ == FlowWindowForm::kGradients) {
        regions = SplitFlowRegions({kFieldWidth, ctx.fieldHeight});
    } else {
        // The whole-field form is a single edge rectangle: hasInterior stays false, and the edge
        // program draws the full grid.
        regions.edgeCount = 1;
        regions.edges[0] = {0, 0, kFieldWidth, ctx.fieldHeight};
    }
    // Only the scissor differs between the parts. The drawn size stays the full grid, so each
    // texel keeps the coordinates it has in one draw, and all parts read the old side, so their
    // order does not affect the result.
    if (regions.hasInterior) {
        const GridRect& r = regions.interior;
        ffglex::ScopedScissor scissor(r.x, r.y, r.width, r.height);
        DrawPass(quad, physicsInteriorProgram_, target, kFieldWidth, ctx.fieldHeight, inputs, 5,
                 uniforms);
    }
    for (int i = 0; i < regions.edgeCount; ++i) {
        const GridRect& r = regions.edges[i];
        ffglex::ScopedScissor scissor(r.x, r.y, r.width, r.height);
        DrawPass(quad, physicsProgram_, target, kFieldWidth, ctx.fieldHeight, inputs, 7,
                 uniforms);
    }
}

void PhysicsUnit::RunInertiaField(const FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    // Height over width of the host viewport, for example 1080 / 1920 = 0.5625. A width of 0 is
    // replaced by 1 to avoid dividing by zero.
    const float aspYX = static_cast<float>(ctx.hostViewport[3]) /
                        static_cast<float>(ctx.hostViewport[2] > 1 ? ctx.hostViewport[2] : 1);
    DrawPass(quad, inertiaProgram_, inertiaTarget_.framebuffer(), kFieldWidth, ctx.fieldHeight,
             {{0, physicsPair_.read().texture(), "physTex"}},
             [&](ffglex::ShaderProgram& p) { p.Set("aspYX", aspYX); });
}

void PhysicsUnit::Release() {
    signalProgram_.release();
    physicsProgram_.release();
    physicsInteriorProgram_.release();
    inertiaProgram_.release();
    // Zeroing the names makes a second Release skip the deletion and lets the next build create
    // new samplers.
    if (borderSamplers_[0] != 0) {
        glDeleteSamplers(2, borderSamplers_);
        borderSamplers_[0] = borderSamplers_[1] = 0;
    }
    physicsPair_.release();
    springPair_.release();
    physicsOutput_[0].release();
    physicsOutput_[1].release();
    gradientsOutput_.release();
    signalTarget_.release();
    neighbourTarget_.release();
    physicsFloat_.release();
    inertiaTarget_.release();
}

PhysicsView PhysicsUnit::View() const {
    return {TextureOf(physicsPair_.read()), TextureOf(springPair_.read()),
            TextureOf(inertiaTarget_), TextureOf(physicsFloat_), warmPhysics_};
}

}  // namespace orv
