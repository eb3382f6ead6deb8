/*
 * Swaps GLEW's shader source pointer for a hook that counts matching texts and can replace them.
 * The hook is a plain function, so its state sits in file globals that the constructor sets and
 * the hook reads. The destructor restores the pointer.
 */
#include "support/shader_source_watch.h"

#include "host/gl_loader.h"

#include <GL/glew.h>

#include <cstring>

namespace orv::test {
namespace {

const char* gWatchedText = nullptr;
bool gBreakWatched = false;
int gWatchedSubmissions = 0;
PFNGLSHADERSOURCEPROC gRealShaderSource = nullptr;

void GLAPIENTRY WatchingShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                     const GLint* lengths) {
    // Sources sent in several pieces pass through uncounted; lengths is ignored here, so the
    // string must be null-terminated.
    if (gWatchedText && count == 1 && strings && strings[0] &&
        std::strstr(strings[0], gWatchedText) != nullptr) {
        ++gWatchedSubmissions;
        if (gBreakWatched) {
            static const GLchar* const broken[] = {"#version 410 core\nthis is not glsl\n"};
            gRealShaderSource(shader, 1, broken, nullptr);
            return;
        }
    }
    gRealShaderSource(shader, count, strings, lengths);
}

}  // namespace

ShaderSourceWatch::ShaderSourceWatch(const char* text, bool breakIt) {
    orv::EnsureGLLoaded();
    // With a second live watch this would save the hook itself, which would then call itself
    // endlessly.
    gRealShaderSource = __glewShaderSource;
    __glewShaderSource = WatchingShaderSource;
    // Only the pointer is kept, so the text must outlive the watch.
    gWatchedText = text;
    gBreakWatched = breakIt;
    gWatchedSubmissions = 0;
}

ShaderSourceWatch::~ShaderSourceWatch() {
    __glewShaderSource = gRealShaderSource;
    gWatchedText = nullptr;
    gBreakWatched = false;
}

void ShaderSourceWatch::SetBreaking(bool breakIt) { gBreakWatched = breakIt; }

int ShaderSourceWatch::Submissions() const { return gWatchedSubmissions; }

}  // namespace orv::test
