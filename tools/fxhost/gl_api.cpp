#include "fxhost/gl_api.h"

#include <GL/glew.h>

#include <cstdio>
#include <mutex>

namespace fxhost {

bool GlewResultUsable(unsigned result, bool coreFunctionsPresent) {
    if (!coreFunctionsPresent) {
        return false;
    }
    return result == kGlewOk || result == kGlewNoGlxDisplay;
}

namespace {

// A handful of entry points from across the 2.0 to 3.x range that every pass and this host use;
// if these loaded, the rest of the core profile did too.
bool CoreFunctionsPresent() {
    return glCreateShader != nullptr && glGenFramebuffers != nullptr &&
           glBlitFramebuffer != nullptr && glGenVertexArrays != nullptr &&
           glBindBufferBase != nullptr;
}

}  // namespace

bool LoadGlFunctions(std::string* error) {
    static std::once_flag once;
    static bool usable = false;
    static std::string failure;
    std::call_once(once, [] {
        glewExperimental = GL_TRUE;
        const GLenum result = glewInit();
        const bool core = CoreFunctionsPresent();
        usable = GlewResultUsable(result, core);
        if (!usable) {
            failure = "glewInit returned " + std::to_string(result) + " (" +
                      reinterpret_cast<const char*>(glewGetErrorString(result)) + ")";
            if (!core) {
                failure += "; core GL entry points (glCreateShader, glGenFramebuffers, "
                           "glBlitFramebuffer, ...) did not load";
            }
        }
        // glewInit probes with calls that may fail under a core profile; nothing of that
        // belongs to the caller.
        TakeGlErrors();
    });
    if (!usable && error) {
        *error = failure;
    }
    return usable;
}

bool PrepareCurrentContext(std::string* error) {
    std::string loadError;
    if (!LoadGlFunctions(&loadError)) {
        *error = "loading GL failed: " + loadError;
        return false;
    }
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 4 || (major == 4 && minor < 1)) {
        *error = "the context reports OpenGL " + std::to_string(major) + "." +
                 std::to_string(minor) + ", below the 4.1 core the host promises";
        return false;
    }
    return true;
}

std::string GlErrorName(unsigned code) {
    switch (code) {
        case GL_NO_ERROR: return "GL_NO_ERROR";
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        default: break;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "GL error 0x%04X", code);
    return text;
}

std::string TakeGlErrors() {
    std::string names;
    // A lost context can report the same error forever; a bound keeps this from spinning.
    for (int i = 0; i < 32; ++i) {
        const GLenum code = glGetError();
        if (code == GL_NO_ERROR) {
            break;
        }
        if (!names.empty()) {
            names += ", ";
        }
        names += GlErrorName(code);
    }
    return names;
}

}  // namespace fxhost
