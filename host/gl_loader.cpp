#include "host/gl_loader.h"

#include <atomic>
#include <mutex>

#include "host/gl.h"

namespace orv {
namespace {

constexpr unsigned int kGlewNoGlxDisplay = 4;
std::atomic<int> gRunCount{0};

bool CoreFunctionsPresent() {
    return glCreateShader && glShaderSource && glCompileShader && glCreateProgram &&
           glLinkProgram && glUseProgram && glGenFramebuffers && glBindFramebuffer &&
           glFramebufferTexture2D && glCheckFramebufferStatus && glGenVertexArrays &&
           glBindVertexArray && glGenBuffers && glBufferData && glVertexAttribPointer &&
           glEnableVertexAttribArray && glActiveTexture && glUniform1f && glUniform2f &&
           glUniform4f && glUniform1i && glGetUniformLocation && glGenQueries && glIsProgram &&
           glDeleteProgram;
}

}  // namespace

bool GlewResultUsable(unsigned int glewResult, bool coreFunctionsPresent) {
    if (!coreFunctionsPresent) {
        return false;
    }
    return glewResult == GLEW_OK || glewResult == kGlewNoGlxDisplay;
}

bool EnsureGLLoaded() {
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        gRunCount.fetch_add(1);
        // Core profiles list no extension string; without this GLEW skips entry points.
        glewExperimental = GL_TRUE;
        const GLenum result = glewInit();
        loaded = GlewResultUsable(result, CoreFunctionsPresent());
        if (loaded) {
            // glewInit probes the extension string, which a core context answers with
            // GL_INVALID_ENUM; the host must not find that error waiting for it.
            // Bounded: a lost context may report an error on every call.
            for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
            }
        }
    });
    return loaded;
}

int GLLoaderRunCount() {
    return gRunCount.load();
}

}  // namespace orv
