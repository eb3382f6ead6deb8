/*
 * Asks GL for the input texture's own state and gives up at the first test that fails. A false
 * answer only means the caller keeps the clamp in its shader, so every doubtful case returns
 * false.
 */
#include "framework/pipeline/input_sampling.h"

#include "host/gl.h"
#include "host/gl_guards.h"

namespace orv {

bool InputClampsToItsEdge(unsigned int texture) {
    if (texture == 0 || glIsTexture(texture) != GL_TRUE) {
        return false;
    }
    // GL reports the sampler binding of the active unit, so unit 0 has to be selected before the
    // query.
    ffglex::ScopedTextureUnitResetToZero unit(0);
    GLint sampler = 0;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    if (sampler != 0) {
        return false;
    }
    ffglex::Scoped2DTextureBindingResetToZero bound(texture);
    GLint wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    if (wrapS != GL_CLAMP_TO_EDGE || wrapT != GL_CLAMP_TO_EDGE || minFilter != magFilter ||
        (minFilter != GL_NEAREST && minFilter != GL_LINEAR)) {
        return false;
    }
    if (GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic) {
        GLfloat anisotropy = 1.0f;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        // Written as a negated test so that a NaN also counts as anisotropic.
        if (!(anisotropy <= 1.0f)) {
            return false;
        }
    }
    return true;
}

}  // namespace orv
