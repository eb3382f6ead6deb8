/*
 * Turns vertex and fragment text into a linked GL program and sets its uniforms by name. Compile
 * first asks ProgramCache for a program of the same text in the current context, and compiles and
 * links only on a miss, then hands the new program to the cache. From then on the object holds
 * just a counted reference in entry_, which release() gives back. The setters go through
 * GetUniformLocation, whose list of known locations is valid for the held program alone and is
 * emptied whenever entry_ changes here. Compile, release and the setters need the owner's GL
 * context to be current.
 */
#include "host/shader_program.h"

#include <cstring>

#include "host/gl.h"
#include "host/gl_labels.h"
#include "host/log.h"
#include "host/platform/platform.h"

namespace ffglex {
namespace {

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // GL's length counts the terminator and the written count does not: for "bad" it reports 4,
    // writes 3 characters, and the resize below drops the spare byte. A length of 0 still gets one
    // byte, so that &log[0] points at real storage.
    std::string log(length > 0 ? static_cast<std::size_t>(length) : 1u, '\0');
    GLsizei written = 0;
    if (isProgram) {
        glGetProgramInfoLog(object, static_cast<GLsizei>(log.size()), &written, &log[0]);
    } else {
        glGetShaderInfoLog(object, static_cast<GLsizei>(log.size()), &written, &log[0]);
    }
    log.resize(written > 0 ? static_cast<std::size_t>(written) : 0u);
    return log;
}

// Prints the prefix and the info log. Out of memory for the text, it prints the prefix alone:
// a failing compile must still give back its GL objects.
void LogFailure(const char* prefix, GLuint object, bool isProgram) {
    try {
        orv::LogMessage((std::string(prefix) + InfoLog(object, isProgram)).c_str());
    } catch (...) {
        orv::LogMessage(prefix);
    }
}

GLuint CompileStage(GLenum stage, const std::string& text, const char* errorPrefix) {
    GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        orv::LogMessage((std::string(errorPrefix) + "could not create a shader object").c_str());
        return 0;
    }
    const char* source = text.c_str();
    // With null lengths GL reads the source up to its first NUL character.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // The info log belongs to the shader object, so it is read before the delete.
        LogFailure(errorPrefix, shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool ShaderProgram::Compile(const std::string& vertexText, const std::string& fragmentText,
                            const char* label) {
    // Empty text fails before release(), so a program already held stays usable; any later failure
    // leaves this object empty.
    if (vertexText.empty() || fragmentText.empty()) {
        return false;
    }
    release();
    // Out of memory part way (the key, the cache entry) must not leak what GL already made.
    GLuint vertex = 0;
    GLuint fragment = 0;
    GLuint program = 0;
    try {
        std::string key = ProgramCache::MakeKey(vertexText, fragmentText);
        // Program names have meaning only within their context, hence the context in the cache
        // lookup.
        void* context = orv::platform::CurrentGLContext();
        if (ProgramCache::Entry* cached = ProgramCache::Acquire(context, key)) {
            entry_ = cached;
            locations_.clear();
            return true;
        }
        vertex = CompileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error: ");
        if (vertex) {
            fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error: ");
        }
        // A failed vertex stage leaves fragment at 0, so one test covers both stages.
        program = fragment ? glCreateProgram() : 0;
        if (program != 0) {
            glAttachShader(program, vertex);
            glAttachShader(program, fragment);
            glLinkProgram(program);
            // A deleted shader lives on while attached; detaching first lets the deletes below
            // free it at once.
            glDetachShader(program, vertex);
            glDetachShader(program, fragment);
        }
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        // Zeroed so that the catch block cannot delete the same names again if a later step
        // throws.
        vertex = fragment = 0;
        if (program == 0) {
            return false;
        }
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            LogFailure("Fragment Shader error: ", program, true);
            glDeleteProgram(program);
            return false;
        }
        orv::LabelProgram(program, label);
        entry_ = ProgramCache::Insert(context, std::move(key), program);
        locations_.clear();
        return true;
    } catch (...) {
        if (vertex) glDeleteShader(vertex);
        if (fragment) glDeleteShader(fragment);
        // Before entry_ is set nobody else owns the program; afterwards the cache does, and
        // release() returns the reference.
        if (program && !entry_) glDeleteProgram(program);
        release();
        return false;
    }
}

void ShaderProgram::release() {
    if (entry_) {
        ProgramCache::Release(entry_);
        entry_ = nullptr;
    }
    locations_.clear();
}

void ShaderProgram::Use() const {
    glUseProgram(GetGLID());
}

int ShaderProgram::GetUniformLocation(const char* name) {
    if (!entry_ || !name) {
        return -1;
    }
    for (const auto& cached : locations_) {
        if (std::strcmp(cached.first.c_str(), name) == 0) {
            return cached.second;
        }
    }
    const GLint location = glGetUniformLocation(GetGLID(), name);
    try {
        // A missing name is stored too, as -1, so it costs one GL query rather than one per call.
        locations_.emplace_back(name, location);
    } catch (...) {
        // Out of memory for the cache: the name is simply looked up again next time.
    }
    return location;
}

void ShaderProgram::Set(const char* name, float value) {
    const int location = GetUniformLocation(name);
    // Location 0 is valid; only -1 means there is nothing to set. The value is kept in the GL
    // program, which other ShaderProgram objects may share, so a caller cannot count on finding
    // its earlier values there.
    if (location >= 0) {
        glProgramUniform1f(GetGLID(), location, value);
    }
}

void ShaderProgram::Set(const char* name, float x, float y) {
    const int location = GetUniformLocation(name);
    if (location >= 0) {
        glProgramUniform2f(GetGLID(), location, x, y);
    }
}

void ShaderProgram::Set(const char* name, float x, float y, float z, float w) {
    const int location = GetUniformLocation(name);
    if (location >= 0) {
        glProgramUniform4f(GetGLID(), location, x, y, z, w);
    }
}

void ShaderProgram::SetInt(const char* name, int value) {
    const int location = GetUniformLocation(name);
    if (location >= 0) {
        glProgramUniform1i(GetGLID(), location, value);
    }
}

}  // namespace ffglex
