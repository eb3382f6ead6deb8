// The mask field: where the person is, on the 480-wide field grid. A 2 x 2 supersampled mask
// pass, a separable small and large blur, and a temporal stabilisation of all four channels.
#include "framework/fx_base.h"
#include "framework/pipeline/pass.h"

using orv::DrawPass;
using orv::FrameContext;

void FXBase::RunMaskField(FrameContext& ctx) {
    const int w = orv::kFieldWidth;
    const int h = ctx.fieldHeight;
    DrawPass(quad, maskProgram_, scratchA_.framebuffer(), w, h,
             {{0, ctx.currentInput, "inputTexture"}}, [&](ffglex::ShaderProgram& p) {
                 p.Set("maxUV", ctx.maxU, ctx.maxV);
                 p.Set("fieldTexel", ctx.fieldTexelX, ctx.fieldTexelY);
                 p.Set("maskMode", ctx.maskMode);
                 p.Set("lumaKey", ctx.lumaKey);
             });
    DrawPass(quad, blurProgram_, scratchB_.framebuffer(), w, h,
             {{0, scratchA_.texture(), "src"}}, [&](ffglex::ShaderProgram& p) {
                 p.Set("dir", ctx.fieldTexelX, 0.0f);
                 p.Set("passIndex", 0.0f);
             });
    DrawPass(quad, blurProgram_, scratchA_.framebuffer(), w, h,
             {{0, scratchB_.texture(), "src"}}, [&](ffglex::ShaderProgram& p) {
                 p.Set("dir", 0.0f, ctx.fieldTexelY);
                 p.Set("passIndex", 1.0f);
             });
    const float amin = ctx.edgeSmooth > 0.001f ? static_cast<float>(1.0 - ctx.keep) : 1.0f;
    DrawPass(quad, stabiliseFieldProgram_, maskPair_.write().framebuffer(), w, h,
             {{0, scratchA_.texture(), "curTex"}, {1, maskPair_.read().texture(), "prevTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("amin", amin);
                 p.Set("warm", warmField_ <= 0 ? 1.0f : 0.0f);
             });
    maskPair_.swap();
    if (warmField_ > 0) --warmField_;
    ctx.maskField = maskPair_.read().texture();
}
