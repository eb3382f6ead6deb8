// The debris: up to 96 pieces that tear off the moving outline, fly, tumble, bounce off the
// body, the floor and the frame sides, and fade; each textured with the patch of the effect it
// tore from and drawn as one of nine shapes over the effect.
//
// Everything lives on the GPU. Each piece owns texel (i, 0) of four 96 x 1 RGBA32F stage
// textures (two sides each); one current side index is shared by the stages and the piece
// atlas (384 x 256 RGBA8, a 32 x 32 tile per piece). A debris frame runs four simulation passes
// (one per stage, each computing the whole update and keeping its four channels), the atlas
// pass, flips the side, lists the pieces per cell of a coarse grid and fills a per-piece table
// (the bins pass) and draws the render pass into the host's framebuffer, each pixel visiting
// only its cell's pieces and reading their pixel-independent values from the table.
//
// Stage layout (r, g, b, a):
//   0  position x, position y, velocity x, velocity y        (uv, uv per second)
//   1  life (1 at birth, 0 = free slot), gravity, angle, spin
//   2  size (half-extent, frame heights), phase seed, spawned flag, life scale
//   3  depth z (negative nearer the camera), depth velocity, tilt, tilt speed
//
// The render program exists once per shape (the shape is a constant in its text); the unit
// builds the one the material needs when the debris is prepared and keeps every one it built
// until Release, so switching materials back and forth compiles each shape only once.
//
// The unit owns its programs, eleven targets, the effect-target slot, the side index, the
// frame counter, the clock, the build-failed flag and the debris time since the mask last had
// an outline (after which frames leave the passes out, see SkipQuietFrame). Release keeps the
// counter, the clock and the side index, so a new context goes on with the same random
// sequence.
#pragma once

#include <cstdint>
#include <string>

#include "framework/debris/debris_shapes.h"
#include "framework/debris/material_presets.h"
#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/render_target.h"
#include "framework/pipeline/shared_targets.h"
#include "framework/pipeline/vertex_id_draw.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

constexpr int kDebrisPieces = 96;
constexpr int kDebrisStages = 4;
constexpr int kAtlasWidth = 384;
constexpr int kAtlasHeight = 256;
// The grid over the frame on which the bins pass lists the pieces that can touch each cell.
// Fine (15 pixels at 1920 x 1080), because the render pass pays for every listed piece
// whether it reaches the pixel or not, while the bins pass is cheap per cell.
constexpr int kBinColumns = 128;
constexpr int kBinRows = 72;
// Above the grid, the same target holds the piece table: nine rows of what the render pass
// needs per piece that does not depend on the pixel, one column per piece.
constexpr int kPieceTableRows = 9;
static_assert(kBinColumns >= kDebrisPieces, "a table row holds every piece");
// Above the table, one flag per block of kBlockCells x kBlockCells cells: whether a piece can
// touch the block. The render pass draws the blocks no piece touches with a plain copy of the
// effect and runs its piece loop only in the others. Large (120 pixels at 1920 x 1080),
// because a software renderer shades the 4 x 4 stamps along each block's diagonal twice;
// blocks of 4 cells found as many quiet pixels and cost twice that.
constexpr int kBlockCells = 8;
constexpr int kBlockColumns = kBinColumns / kBlockCells;
constexpr int kBlockRows = kBinRows / kBlockCells;
constexpr int kBlockFlagRow = kBinRows + kPieceTableRows;  // the flags' first row
static_assert(kBinColumns % kBlockCells == 0 && kBinRows % kBlockCells == 0,
              "whole blocks tile the grid");

// The parameter values a debris frame reads.
struct DebrisSettings {
    int material = 0;       // the Material option, rounded: 0 None, 1 Auto, 2.. presets
    float amount = 0.0f;    // Debris
    float collide = 1.0f;   // Collide
    float ground = 1.0f;    // Ground
    float inertia = 1.0f;   // Inertia
    int defaultMaterial = 0;  // the preset "Auto" selects
};

// The shader texts of the unit's programs; replaceable so that a test can break one. The
// render pass is drawn block by block of the bins grid (`blocks`, a vertex shader): the render
// program over the blocks a piece can touch, `plain` over the others.
struct DebrisShaderTexts {
    std::string simulation;
    std::string atlas;
    std::string render;
    std::string bins;
    std::string blocks;
    std::string plain;
};
DebrisShaderTexts DefaultDebrisShaderTexts();

// What the unit holds, for tests and tools. Texture names are 0 when the target is missing.
struct DebrisView {
    unsigned int stageTexture[2][kDebrisStages];
    unsigned int atlasTexture[2];
    unsigned int binTexture;
    int side;  // the side holding the newest state and atlas
    unsigned int effectTexture;
    unsigned int effectFramebuffer;
    Size effectSize;
    const SharedTarget* effectRecord;
    Size storedSize;  // the size the last successful preparation was for
    std::uint32_t frameCounter;
    float clock;
    float lastSeed;  // seed of the last simulation, 0 before the first
    bool programsBuilt;  // the simulation, atlas, bins and plain programs, the block draw
                         // and at least one render program
    bool renderBuilt[kDebrisShapes];  // which shapes' render programs exist
    bool buildFailed;
    int buildAttempts;  // how many times programs were compiled since construction (the first
                        // build and every later render program each count once)
    int targetsAlive;   // of the eleven debris targets
    std::uint32_t skippedFrames;  // frames SkipQuietFrame left out since construction
};

class DebrisUnit {
public:
    explicit DebrisUnit(DebrisShaderTexts texts = DefaultDebrisShaderTexts());

    // Whether a frame with these parameter values has debris at all.
    static bool Wanted(int material, float amount) { return material != 0 && amount > 0.001f; }
    // The Material option value as the integer it stands for, halves away from zero.
    static int RoundMaterial(float value);
    // The seed of debris frame `counter` (the first frame has counter 1): 1 plus the fractional
    // part of (counter mod 9973) x 0.61803, so 1..2 and different for each of the 9973 frames.
    static float SeedFor(std::uint32_t counter);

    // Whether this frame, one that wants debris, can leave every debris pass out because no
    // piece can be alive and none can spawn: the pieces tear off the person's outline, and the
    // mask of Scope "Full Frame" has none. Once the scope has been Full Frame for longer than
    // the mask fields take to settle plus the longest life a piece can have, every slot is
    // free and stays free, and a debris frame would draw the effect's output unchanged. Call
    // it once per such frame, before Prepare, with the frame's mask mode and frame dt; a
    // skipped frame moves the clock and the counter on as a run frame would, so the random
    // sequence after it is the same.
    bool SkipQuietFrame(const FrameContext& ctx);

    // Builds what is missing (with the render program of the material of `settings`) and
    // makes the effect target hold a shared target of this size in the current context.
    // False: no debris this frame (a failed build stays failed until Release; a failed target
    // is tried again next time). Without settings, the render program of the first material.
    bool Prepare(int width, int height);
    bool Prepare(int width, int height, const DebrisSettings& settings);

    // The effect target, valid after a successful Prepare for the rest of the frame.
    unsigned int EffectFramebuffer() const;
    Size EffectSize() const { return {effectSlot_.width, effectSlot_.height}; }

    // The debris frame after the main pass has filled the effect target: Simulate,
    // CaptureAtlas, FlipSide, Render. The render pass draws into the framebuffer bound on
    // entry, at the host viewport of `ctx`, and is the last pass of the frame.
    void Run(const FrameContext& ctx, const ffglex::ScreenQuad& quad,
             const DebrisSettings& settings);

    // The steps one by one, for tests that check each pass on crafted state.
    // Advances the clock and counter, then the four stage passes read the current side and
    // write the other. Reads ctx.maskField, ctx.physicsField, ctx.motionField (0: no motion
    // field, the mask field stands in) and ctx.frameDt.
    void Simulate(const FrameContext& ctx, const ffglex::ScreenQuad& quad,
                  const DebrisSettings& settings);
    // Refreshes the atlas side that is not current from the state Simulate just wrote.
    void CaptureAtlas(const ffglex::ScreenQuad& quad);
    void FlipSide() { side_ ^= 1; }
    // Lists the pieces of the current side per cell, then composes the effect target and the
    // pieces into the framebuffer bound on entry, over the host viewport of `ctx`. Builds the
    // material's render program if Prepare did not (a failure draws nothing and counts as a
    // failed build).
    void Render(const FrameContext& ctx, const ffglex::ScreenQuad& quad,
                const DebrisSettings& settings);

    // Puts the clock (taken modulo 4096 s) and the frame counter where a show that has run this
    // long would have them, as if the unit had run every frame before: a test or a tool can look
    // at a late moment of a long show without rendering the hours before it. The frames that
    // render never call it.
    void SetClockAndCounter(float clock, std::uint32_t frameCounter);

    // Gives back the programs, the targets and the effect target slot; keeps the counter,
    // the clock and the side index; clears the build-failed flag.
    void Release();

    DebrisView View() const;

private:
    bool BuildPrograms(int shape);
    void ReleasePrograms();
    bool CreateTargets();
    float Aspect() const;

    DebrisShaderTexts texts_;
    ffglex::ShaderProgram simulationProgram_;
    ffglex::ShaderProgram atlasProgram_;
    ffglex::ShaderProgram renderPrograms_[kDebrisShapes];
    ffglex::ShaderProgram binsProgram_;
    ffglex::ShaderProgram plainProgram_;
    VertexIdDraw blockDraw_;  // the render pass's two triangles per block of the bins grid
    RenderTarget stages_[2][kDebrisStages];
    RenderTarget atlas_[2];
    RenderTarget bins_;
    SharedTargetSlot effectSlot_;
    Size storedSize_;
    int side_ = 0;
    bool buildFailed_ = false;
    int buildAttempts_ = 0;
    std::uint32_t frameCounter_ = 0;
    float clock_ = 0.0f;
    float lastSeed_ = 0.0f;
    // Debris time (summed frame dt of run frames) since the scope last had an outline.
    double outlinelessTime_ = 0.0;
    std::uint32_t skippedFrames_ = 0;
};

}  // namespace orv
