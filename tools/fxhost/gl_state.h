// The GL state a host hands to the plugin and expects back after every call, captured so a test
// can compare before and after and name whatever the plugin left changed.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace fxhost {

// Texture targets checked on every unit, in this order: 2D, 3D, cube map, rectangle, 2D array,
// buffer.
constexpr int kTextureTargetCount = 6;
const char* TextureTargetName(int targetIndex);

struct GlStateSnapshot {
    unsigned program = 0;
    unsigned activeTextureUnit = 0;  // 0 for GL_TEXTURE0
    // textures[unit][target] for units 0..max(31, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS - 1).
    std::vector<std::array<unsigned, kTextureTargetCount>> textures;
    // samplers[unit]: the sampler object bound on each of those units. Not in the promise: the
    // host's own, left as found.
    std::vector<unsigned> samplers;

    unsigned arrayBuffer = 0;
    unsigned elementArrayBuffer = 0;  // of the bound vertex array
    unsigned uniformBuffer = 0;       // the generic binding points, not the indexed ones
    unsigned pixelPackBuffer = 0;
    unsigned pixelUnpackBuffer = 0;
    unsigned drawIndirectBuffer = 0;
    unsigned transformFeedbackBuffer = 0;
    unsigned vertexArray = 0;

    bool blend = false;
    unsigned blendEquationRgb = 0;
    unsigned blendEquationAlpha = 0;
    unsigned blendSrcRgb = 0;
    unsigned blendDstRgb = 0;
    unsigned blendSrcAlpha = 0;
    unsigned blendDstAlpha = 0;

    bool cullFace = false;
    unsigned frontFace = 0;
    unsigned polygonMode = 0;

    bool depthTest = false;
    bool depthMask = false;
    unsigned depthFunc = 0;

    std::array<bool, 4> colorMask = {false, false, false, false};

    unsigned drawFramebuffer = 0;
    unsigned readFramebuffer = 0;
    std::array<int, 4> viewport = {0, 0, 0, 0};  // x, y, width, height
    // Not in the promise: the host's own, which a plugin may rely on being off and must leave
    // as it found it.
    bool scissorTest = false;
    std::array<int, 4> scissorBox = {0, 0, 0, 0};  // x, y, width, height
    // Not in the promise either: the host's own, left as found.
    std::array<float, 4> clearColor = {0.0f, 0.0f, 0.0f, 0.0f};
};

// Reads the state of the current context. Changes nothing (the active unit it walks is put
// back) and raises no GL error.
GlStateSnapshot Capture();

// One line per field that differs, "name: before -> after", joined by '\n'; empty when equal.
std::string Diff(const GlStateSnapshot& before, const GlStateSnapshot& after);

// Puts the current context into the state the host promises the plugin. Framebuffer bindings,
// viewport, scissor, sampler objects and clear colour are the host's choice and stay as they
// are.
void SetContractDefaults();

// The promised default state, with framebuffers, viewport, scissor, sampler objects and clear
// colour taken from `state`;
// Diff against it names every field where `state` breaks the promise.
GlStateSnapshot ContractDefaultsLike(const GlStateSnapshot& state);

}  // namespace fxhost
