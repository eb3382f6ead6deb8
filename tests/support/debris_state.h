// The debris's piece state as the GPU holds it: reading and writing the 96 texels of a stage
// texture, and counting the live pieces of the newest state. For tests and the bench; the
// caller's context is current and every binding touched is given back.
#pragma once

#include "framework/debris/debris_unit.h"

#include <GL/glew.h>

#include <array>
#include <vector>

namespace orv {
namespace test {

using StageTexel = std::array<float, 4>;

inline std::vector<StageTexel> ReadStage(unsigned int texture) {
    std::vector<StageTexel> texels(kDebrisPieces);
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
    return texels;
}

inline void WriteStage(unsigned int texture, const std::vector<StageTexel>& texels) {
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kDebrisPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
}

// Pieces whose life is above 0 in the newest state; 0 when the unit holds no state.
inline int LivePieces(const DebrisView& view) {
    const unsigned int lifeStage = view.stageTexture[view.side][1];
    if (lifeStage == 0) return 0;
    int alive = 0;
    for (const StageTexel& t : ReadStage(lifeStage)) alive += t[0] > 0.0f ? 1 : 0;
    return alive;
}

}  // namespace test
}  // namespace orv
