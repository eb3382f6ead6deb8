/*
 * Turns the frame's input picture into the mask field, with a luma texture as a by-product that
 * the motion field reads afterwards. Run draws the mask pass into both textures at once, blurs the
 * mask through a scratch texture, and steadies the result against the previous frame's field.
 * maskPair_ holds the old and the new field and swaps after the last draw, so its read side is the
 * newest. Run needs ctx.currentInput, ctx.edgeSmooth and ctx.keep already filled in.
 */
#include "framework/passes/mask_field.h"

#include "embedded_shaders.h"
#include "framework/pipeline/pass.h"
#include "framework/pipeline/field_target.h"

namespace orv {

bool MaskFieldUnit::BuildMaskPrograms(ProgramBuilder& build) {
    return build.Fullscreen(maskProgram_, shaders::passes_mask_frag, "mask field") &&
           build.Fullscreen(blurProgram_, shaders::passes_field_blur_frag, "mask blur");
}

bool MaskFieldUnit::BuildStabilisationProgram(ProgramBuilder& build) {
    return build.Fullscreen(stabiliseProgram_, shaders::passes_stabilise_field_frag,
                            "mask field stabilisation");
}

bool MaskFieldUnit::FieldTargetsExist() const {
    return scratchA_.exists() && scratchB_.exists() && lumaTarget_.exists() &&
           maskOutput_.exists() && maskPair_.exists();
}

bool MaskFieldUnit::CreateFieldTargets(Size field) {
    // maskOutput_ joins scratchA_ and lumaTarget_ in one framebuffer, so it is released before
    // either is replaced and rebuilt once both exist.
    maskOutput_.release();
    lumaTarget_.release();
    if (!RecreateFieldTarget(scratchA_, field) || !RecreateFieldTarget(scratchB_, field) ||
        !lumaTarget_.create(field.width, field.height, GL_R32F) ||
        !maskOutput_.create(scratchA_, lumaTarget_)) {
        return false;
    }
    if (!RecreateFieldTarget(maskPair_.side(0), field) ||
        !RecreateFieldTarget(maskPair_.side(1), field)) {
        return false;
    }
    warmField_ = 2;
    return true;
}

void MaskFieldUnit::Run(FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    const int w = kFieldWidth;
    const int h = ctx.fieldHeight;
    DrawPass(quad, maskProgram_, maskOutput_.framebuffer(), w, h,
             {{0, ctx.currentInput, "inputTexture"}}, [&](ffglex::ShaderProgram& p) {
                 p.Set("maxUV", ctx.maxU, ctx.maxV);
                 p.Set("fieldTexel", ctx.FieldTexelX(), ctx.FieldTexelY());
                 p.SetInt("maskMode", static_cast<int>(ctx.maskMode));
                 p.Set("lumaKey", ctx.lumaKey);
             });
    // Blurs A into B, then B into A, so no draw reads the texture it writes and the result ends in
    // scratchA_.
    DrawPass(quad, blurProgram_, scratchB_.framebuffer(), w, h,
             {{0, scratchA_.texture(), "src"}}, [&](ffglex::ShaderProgram& p) {
                 p.Set("dir", ctx.FieldTexelX(), 0.0f);
                 p.Set("passIndex", 0.0f);
             });
    DrawPass(quad, blurProgram_, scratchA_.framebuffer(), w, h,
             {{0, scratchB_.texture(), "src"}}, [&](ffglex::ShaderProgram& p) {
                 p.Set("dir", 0.0f, ctx.FieldTexelY());
                 p.Set("passIndex", 1.0f);
             });
    // The complement of the share kept per frame: edgeSmooth 0.5 with a previous dt of 1/60 s
    // gives keep 0.45 and amin 0.55. With smoothing practically off, amin is 1 whatever the dt.
    const float amin = ctx.edgeSmooth > 0.001f ? static_cast<float>(1.0 - ctx.keep) : 1.0f;
    DrawPass(quad, stabiliseProgram_, maskPair_.write().framebuffer(), w, h,
             {{0, scratchA_.texture(), "curTex"}, {1, maskPair_.read().texture(), "prevTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("amin", amin);
                 p.Set("warm", warmField_ <= 0 ? 1.0f : 0.0f);
             });
    maskPair_.swap();
    if (warmField_ > 0) --warmField_;
    ctx.maskField = maskPair_.read().texture();
    ctx.inputLuma = lumaTarget_.texture();
}

void MaskFieldUnit::Release() {
    maskProgram_.release();
    blurProgram_.release();
    stabiliseProgram_.release();
    maskOutput_.release();
    lumaTarget_.release();
    scratchA_.release();
    scratchB_.release();
    maskPair_.release();
}

MaskFieldView MaskFieldUnit::View() const {
    return {TextureOf(maskPair_.read()), warmField_};
}

}  // namespace orv
