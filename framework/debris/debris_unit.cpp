// The debris unit: preparation (programs, targets, effect target), the debris frame
// (simulation, atlas, side flip, render) and release.
#include "framework/debris/debris_unit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "embedded_shaders.h"
#include "framework/pipeline/pass.h"
#include "framework/pipeline/program_builder.h"
#include "host/gl.h"
#include "host/gl_labels.h"

namespace orv {
namespace {

// Float texels, because positions, velocities and angles are signed and can pass 1, which an 8-bit
// target would clamp. The bins target uses this format too, for its piece table.
constexpr unsigned int kStageFormat = GL_RGBA32F;
constexpr unsigned int kAtlasFormat = GL_RGBA8;

// The preset's uniforms that the simulation and the render pass share or use alone.
void SetSimulationMaterial(ffglex::ShaderProgram& p, const MaterialPreset& m) {
    p.Set("mG", m.mG);
    p.Set("mTau", m.mTau);
    p.Set("mInherit", m.mInherit);
    p.Set("mPop", m.mPop);
    p.Set("mSpin", m.mSpin);
    p.Set("mLife", m.mLife);
    p.Set("mSizeMin", m.mSizeMin);
    p.Set("mSizeMax", m.mSizeMax);
    p.Set("mSpawn", m.mSpawn);
    p.Set("mDrip", m.mDrip);
    p.Set("mTurb", m.mTurb);
    p.Set("mSizeBy", m.mSizeBy);
    p.Set("mRest", m.mRest);
    p.Set("mFric", m.mFric);
}

// The bins grid as the bins pass, the block draw and the render program read it.
void SetBinGrid(ffglex::ShaderProgram& p) {
    p.Set("binGrid", static_cast<float>(kBinColumns), static_cast<float>(kBinRows));
    p.Set("blockCells", static_cast<float>(kBlockCells));
    p.SetInt("blockRow", kBlockFlagRow);
}

// The index needs no check here, because MaterialPresetIndex returns a valid one for every input.
const MaterialPreset& MaterialOf(const DebrisSettings& settings) {
    return kMaterialPresets[MaterialPresetIndex(settings.material, settings.defaultMaterial)];
}

// Which render program draws this material: its shape, limited to the programs there are.
int ShapeOf(const DebrisSettings& settings) {
    // The result indexes renderPrograms_, so it must stay within 0 to 8 whatever the preset table
    // holds.
    return std::min(kDebrisShapes - 1, std::max(0, static_cast<int>(MaterialOf(settings).mShape)));
}

void SetRenderMaterial(ffglex::ShaderProgram& p, const MaterialPreset& m) {
    p.Set("mLife", m.mLife);
    p.Set("mStretch", m.mStretch);
    p.Set("mExpand", m.mExpand);
    p.Set("mTwinkle", m.mTwinkle);
    p.Set("mAdditive", m.mAdditive);
    p.Set("mQuant", m.mQuant);
}

// The whole frame as the mask: no outline anywhere.
bool Outlineless(const FrameContext& ctx) {
    return ctx.maskMode == MaskMode::FullFrame;
}

}  // namespace

DebrisShaderTexts DefaultDebrisShaderTexts() {
    return {shaders::debris_simulation_frag, shaders::debris_atlas_frag,
            shaders::debris_render_frag,     shaders::debris_bins_frag,
            shaders::debris_blocks_vert,     shaders::debris_plain_frag};
}

DebrisUnit::DebrisUnit(DebrisShaderTexts texts) : texts_(std::move(texts)) {}

int DebrisUnit::RoundMaterial(float value) {
    // In double and limited first, so that no host value reaches an undefined conversion.
    const double rounded = std::round(static_cast<double>(value));
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0, the
    // value Wanted treats as no debris. 2.5 gives 3, and 1000 gives 0.
    if (!(rounded > -1000.0 && rounded < 1000.0)) {
        return 0;
    }
    return static_cast<int>(rounded);
}

float DebrisUnit::SeedFor(std::uint32_t counter) {
    // 1 plus the fractional part of (counter mod 9973) x 0.61803, worked in integers. The whole
    // product would reach 6164, and the shaders multiply the seed by up to 1.7 x 456.21: past
    // about 2^21 a float keeps only a few fractional values, so late in the counter's cycle the
    // hashes would take only a handful of values per piece. The fraction alone still differs
    // for every frame of the cycle and stays small; the first frame's seed and the period are
    // unchanged.
    const std::uint32_t golden = (counter % 9973u) * 61803u % 100000u;
    return static_cast<float>(golden / 100000.0) + 1.0f;
}

bool DebrisUnit::BuildPrograms(int shape) {
    const bool sharedReady = simulationProgram_.IsReady() && atlasProgram_.IsReady() &&
                             binsProgram_.IsReady() && plainProgram_.IsReady() &&
                             blockDraw_.IsReady();
    if (sharedReady && renderPrograms_[shape].IsReady()) {
        return true;
    }
    if (buildFailed_) {
        return false;
    }
    ++buildAttempts_;
    const char* vertex = shaders::passes_fullscreen_vert;
    // Every debris fragment program starts with the shape names and the shared header.
    const auto debris = [](const std::string& text) {
        return WithDebrisHeader(text, shaders::debris_common_glsl);
    };
    const bool built =
        (sharedReady || (simulationProgram_.Compile(vertex, debris(texts_.simulation)) &&
                         atlasProgram_.Compile(vertex, debris(texts_.atlas)) &&
                         binsProgram_.Compile(vertex, debris(texts_.bins)) &&
                         plainProgram_.Compile(texts_.blocks, debris(texts_.plain)) &&
                         blockDraw_.Initialise())) &&
        // The shape as a constant: one render program per shape.
        renderPrograms_[shape].Compile(
            texts_.blocks,
            debris(WithDefine(texts_.render, "FX_DEBRIS_SHAPE", std::to_string(shape))));
    if (!built) {
        ReleasePrograms();
        buildFailed_ = true;
    }
    if (built) {
        LabelProgram(simulationProgram_.GetGLID(), "debris simulation");
        LabelProgram(atlasProgram_.GetGLID(), "debris atlas");
        LabelProgram(binsProgram_.GetGLID(), "debris bins");
        LabelProgram(plainProgram_.GetGLID(), "debris plain blocks");
        LabelProgram(renderPrograms_[shape].GetGLID(), "debris render");
    }
    return built;
}

void DebrisUnit::ReleasePrograms() {
    simulationProgram_.release();
    atlasProgram_.release();
    binsProgram_.release();
    plainProgram_.release();
    blockDraw_.release();
    for (ffglex::ShaderProgram& render : renderPrograms_) render.release();
}

bool DebrisUnit::CreateTargets() {
    for (int side = 0; side < 2; ++side) {
        for (RenderTarget& stage : stages_[side]) {
            if (!stage.exists() && !stage.create(kDebrisPieces, 1, kStageFormat)) return false;
        }
        RenderTarget& atlas = atlas_[side];
        if (!atlas.exists() && !atlas.create(kAtlasWidth, kAtlasHeight, kAtlasFormat)) {
            return false;
        }
    }
    if (!bins_.exists() &&
        !bins_.create(kBinColumns, kBlockFlagRow + kBlockRows, kStageFormat)) {
        return false;
    }
    // Every slot starts free and every tile empty. clear() restores the viewport it found.
    for (int side = 0; side < 2; ++side) {
        for (const RenderTarget& stage : stages_[side]) stage.clear();
        atlas_[side].clear();
    }
    return true;
}

bool DebrisUnit::Prepare(int width, int height) {
    return Prepare(width, height, DebrisSettings{});
}

// Must succeed before Run: the passes read effectSlot_.record without a null check. The steps go
// from programs to effect target to debris targets, and any failure returns before storedSize_
// changes.
bool DebrisUnit::Prepare(int width, int height, const DebrisSettings& settings) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (!BuildPrograms(ShapeOf(settings))) {
        return false;
    }
    // Comes before the shortcut below, so the slot is brought up to date on every call, even when
    // the debris targets are already in place.
    if (!AcquireSharedTarget(effectSlot_, width, height)) {
        return false;
    }
    // One target stands for all: storedSize_ is set only after every target exists, and Release
    // resets it together with them.
    if (storedSize_ == Size{width, height} && stages_[0][0].exists()) {
        return true;
    }
    // Created once and kept across size changes, so the pieces keep flying when the effect
    // target changes. A creation that fails part way keeps what it made for the next try and
    // creates only what is missing then; no pass runs until all eleven exist.
    bool allExist = true;
    // Two sides of four stages and an atlas, plus the bins, make eleven targets to check. When
    // only the size changed they all exist, and CreateTargets, which would clear the flying
    // pieces, is not called.
    for (int side = 0; side < 2; ++side) {
        for (const RenderTarget& stage : stages_[side]) allExist = allExist && stage.exists();
        allExist = allExist && atlas_[side].exists();
    }
    allExist = allExist && bins_.exists();
    if (!allExist && !CreateTargets()) {
        return false;
    }
    storedSize_ = {width, height};
    return true;
}

unsigned int DebrisUnit::EffectFramebuffer() const {
    return effectSlot_.record ? effectSlot_.record->target.framebuffer() : 0u;
}

float DebrisUnit::Aspect() const {
    // Before the first successful preparation there is no size to divide by, so a 16:9 frame is
    // assumed.
    if (storedSize_.height < 1) {
        return 1.7778f;
    }
    return static_cast<float>(storedSize_.width) / static_cast<float>(storedSize_.height);
}

bool DebrisUnit::SkipQuietFrame(const FrameContext& ctx) {
    // Full Frame makes the mask 1 everywhere: the large blur is 1, so the edge test of every
    // spawn candidate fails. The stabilised field takes a change of 0.35 or more whole, so it
    // leaves the band a candidate needs (0.325..0.675) within a frame or two of the switch;
    // half a second covers that at any frame rate. A piece lives at most the longest material
    // life times 1.4 (the largest life scale) of debris time, or leaves the frame sooner; a
    // frame with debris off neither ages the pieces nor counts here.
    constexpr double kSettle = 0.5;
    float longestLife = 0.0f;
    for (const MaterialPreset& m : kMaterialPresets) {
        longestLife = std::max(longestLife, m.mLife);
    }
    if (!Outlineless(ctx) || outlinelessTime_ < kSettle + 1.4 * longestLife) {
        return false;
    }
    clock_ = std::fmod(clock_ + ctx.frameDt, 4096.0f);
    ++frameCounter_;
    ++skippedFrames_;
    return true;
}

void DebrisUnit::Simulate(const FrameContext& ctx, const ffglex::ScreenQuad& quad,
                          const DebrisSettings& settings) {
    const float aspect = Aspect();
    clock_ = std::fmod(clock_ + ctx.frameDt, 4096.0f);
    ++frameCounter_;
    outlinelessTime_ = Outlineless(ctx) ? outlinelessTime_ + ctx.frameDt : 0.0;
    const float seed = SeedFor(frameCounter_);
    lastSeed_ = seed;
    const MaterialPreset& material = MaterialOf(settings);
    const unsigned int motion = ctx.motionField != 0 ? ctx.motionField : ctx.maskField;
    const int next = side_ ^ 1;
    for (int stage = 0; stage < kDebrisStages; ++stage) {
        DrawPass(quad, simulationProgram_, stages_[next][stage].framebuffer(), kDebrisPieces, 1,
                 {{0, effectSlot_.record->target.texture(), "fxTex"},
                  {1, stages_[side_][0].texture(), "s0Tex"},
                  {2, stages_[side_][1].texture(), "s1Tex"},
                  {3, stages_[side_][2].texture(), "s2Tex"},
                  {4, ctx.physicsField, "physTex"},
                  {5, ctx.maskField, "fieldTex"},
                  {6, motion, "motionTex"},
                  {7, stages_[side_][3].texture(), "s3Tex"}},
                 [&](ffglex::ShaderProgram& p) {
                     p.Set("useMotion", ctx.motionField != 0 ? 1.0f : 0.0f);
                     p.Set("dt", ctx.frameDt);
                     p.Set("amount", settings.amount);
                     p.Set("inertia", settings.inertia);
                     p.Set("seed", seed);
                     p.Set("stage", static_cast<float>(stage));
                     p.Set("aspect", aspect);
                     p.Set("mFloor", settings.ground);
                     p.Set("mCollide", material.mCollide * settings.collide);
                     SetSimulationMaterial(p, material);
                 });
    }
}

void DebrisUnit::CaptureAtlas(const ffglex::ScreenQuad& quad) {
    // Runs between Simulate and FlipSide: the stages come from the side just written, the previous
    // atlas from the side still current. After a flip, those two sources would be swapped.
    const int next = side_ ^ 1;
    const float aspect = Aspect();
    DrawPass(quad, atlasProgram_, atlas_[next].framebuffer(), kAtlasWidth, kAtlasHeight,
             {{0, effectSlot_.record->target.texture(), "fxTex"},
              {1, atlas_[side_].texture(), "prevAtlas"},
              {2, stages_[next][0].texture(), "s0Tex"},
              {3, stages_[next][2].texture(), "s2Tex"}},
             [&](ffglex::ShaderProgram& p) { p.Set("aspect", aspect); });
}

void DebrisUnit::Render(const FrameContext& ctx, const ffglex::ScreenQuad& quad,
                        const DebrisSettings& settings) {
    const int shape = ShapeOf(settings);
    if (!BuildPrograms(shape)) {
        return;
    }
    const float aspect = Aspect();
    const MaterialPreset& material = MaterialOf(settings);
    DrawPass(quad, binsProgram_, bins_.framebuffer(), kBinColumns,
             kBlockFlagRow + kBlockRows,
             {{0, stages_[side_][0].texture(), "s0Tex"},
              {1, stages_[side_][1].texture(), "s1Tex"},
              {2, stages_[side_][2].texture(), "s2Tex"},
              {3, stages_[side_][3].texture(), "s3Tex"},
              {4, atlas_[side_].texture(), "atlasTex"}},
             [&](ffglex::ShaderProgram& p) {
                 SetBinGrid(p);
                 p.Set("lastDt", ctx.frameDt);
                 p.Set("aspect", aspect);
                 p.Set("mStretch", material.mStretch);
                 p.Set("mExpand", material.mExpand);
                 p.Set("mFlutA", material.mFlutA);
                 p.Set("mFlutW", material.mFlutW);
                 p.Set("mLife", material.mLife);
                 p.Set("mQuant", material.mQuant);
                 p.SetInt("mShape", shape);
             });
    // Two draws over the host viewport, block by block: where no piece can touch a block, the
    // plain program writes what the render program would there (the effect's output,
    // clamped), and the render program runs only where pieces can be. Every block is drawn by
    // exactly one of the two. A software renderer would otherwise run the render program's
    // piece loop at least once at every pixel, listed pieces or not.
    //
    // Pieces that grow over their life (the gas clouds, the only material with mExpand above
    // 0) cover nearly every block, and there the blocks' own cost wins: a software renderer
    // shades the 4 x 4 stamps along each block's diagonal twice, 3 percent of the frame
    // (measured at 1920 x 1080: Gas Fire 4 percent slower in blocks, the other materials 12 to
    // 30 percent faster). Those draw the render program over the whole viewport in one quad.
    const bool wholeFrame = material.mExpand > 0.0f;
    GLint hostFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &hostFramebuffer);
    const auto blocks = [this, wholeFrame] {
        blockDraw_.Draw(wholeFrame ? 6 : kBlockColumns * kBlockRows * 6);
    };
    const auto blockUniforms = [wholeFrame](ffglex::ShaderProgram& p, int busy) {
        SetBinGrid(p);
        p.SetInt("busyBlocks", busy);
        p.SetInt("wholeFrame", wholeFrame ? 1 : 0);
    };
    if (!wholeFrame) {
        DrawPassWith(blocks, plainProgram_, static_cast<unsigned int>(hostFramebuffer),
                     ctx.hostViewport,
                     {{0, effectSlot_.record->target.texture(), "fxTex"},
                      {2, bins_.texture(), "binTex"}},
                     [&](ffglex::ShaderProgram& p) { blockUniforms(p, 0); });
    }
    DrawPassWith(blocks, renderPrograms_[shape], static_cast<unsigned int>(hostFramebuffer),
                 ctx.hostViewport,
                 {{0, effectSlot_.record->target.texture(), "fxTex"},
                  {1, atlas_[side_].texture(), "atlasTex"},
                  {2, bins_.texture(), "binTex"}},
                 [&](ffglex::ShaderProgram& p) {
                     blockUniforms(p, 1);
                     p.Set("aspect", aspect);
                     p.Set("ptime", clock_);
                     SetRenderMaterial(p, material);
                 });
}

// Needs a successful Prepare for this frame, as the effect target is read in three of the steps.
void DebrisUnit::Run(const FrameContext& ctx, const ffglex::ScreenQuad& quad,
                     const DebrisSettings& settings) {
    Simulate(ctx, quad, settings);
    CaptureAtlas(quad);
    FlipSide();
    Render(ctx, quad, settings);
}

void DebrisUnit::SetClockAndCounter(float clock, std::uint32_t frameCounter) {
    const float wrapped = std::fmod(clock, 4096.0f);
    clock_ = wrapped >= 0.0f ? wrapped : 0.0f;  // NaN and negative clocks start at 0
    frameCounter_ = frameCounter;
}

// Needs the GL context that owns these objects to be current. With the size and the failure flag
// reset, the next Prepare rebuilds everything and starts with empty slots.
void DebrisUnit::Release() {
    ReleasePrograms();
    for (int side = 0; side < 2; ++side) {
        for (RenderTarget& stage : stages_[side]) stage.release();
        atlas_[side].release();
    }
    bins_.release();
    ReleaseSharedTarget(effectSlot_);
    storedSize_ = {};
    buildFailed_ = false;
}

DebrisView DebrisUnit::View() const {
    DebrisView view{};
    for (int side = 0; side < 2; ++side) {
        for (int stage = 0; stage < kDebrisStages; ++stage) {
            view.stageTexture[side][stage] = TextureOf(stages_[side][stage]);
            view.targetsAlive += stages_[side][stage].exists() ? 1 : 0;
        }
        view.atlasTexture[side] = TextureOf(atlas_[side]);
        view.targetsAlive += atlas_[side].exists() ? 1 : 0;
    }
    view.binTexture = TextureOf(bins_);
    view.targetsAlive += bins_.exists() ? 1 : 0;
    view.side = side_;
    view.effectRecord = effectSlot_.record;
    view.effectTexture = effectSlot_.record ? TextureOf(effectSlot_.record->target) : 0u;
    view.effectFramebuffer = EffectFramebuffer();
    view.effectSize = EffectSize();
    view.storedSize = storedSize_;
    view.frameCounter = frameCounter_;
    view.clock = clock_;
    view.lastSeed = lastSeed_;
    view.skippedFrames = skippedFrames_;
    bool anyRender = false;
    for (int shape = 0; shape < kDebrisShapes; ++shape) {
        view.renderBuilt[shape] = renderPrograms_[shape].IsReady();
        anyRender = anyRender || view.renderBuilt[shape];
    }
    view.programsBuilt = simulationProgram_.IsReady() && atlasProgram_.IsReady() &&
                         binsProgram_.IsReady() && plainProgram_.IsReady() &&
                         blockDraw_.IsReady() && anyRender;
    view.buildFailed = buildFailed_;
    view.buildAttempts = buildAttempts_;
    return view;
}

}  // namespace orv
