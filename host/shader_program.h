// A linked GL program obtained through the ProgramCache, with by-name uniform setters whose
// locations are cached. Move-only: a move leaves the source empty, and moving into a program
// that holds one releases it first. release() gives the cache reference back. The destructor
// never calls GL: the owner releases explicitly while its context is current (debug and test
// builds stop on one that still holds a program, host/gl_release_check.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/gl_release_check.h"
#include "host/program_cache.h"

namespace ffglex {

class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram() { orv::CheckReleasedOnDestruction(entry_ != nullptr, "ShaderProgram"); }
    ShaderProgram(ShaderProgram&& other) noexcept
        : entry_(std::exchange(other.entry_, nullptr)), locations_(std::move(other.locations_)) {
        other.locations_.clear();
    }
    ShaderProgram& operator=(ShaderProgram&& other) noexcept {
        if (this != &other) {
            release();
            entry_ = std::exchange(other.entry_, nullptr);
            locations_ = std::move(other.locations_);
            other.locations_.clear();
        }
        return *this;
    }
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles and links (or takes a cached program of the same text in this context).
    // Prints "Vertex Shader error: " or "Fragment Shader error: " with the info log on failure.
    // A program it links gets `label` as its GL object label (host/gl_labels.h).
    bool Compile(const std::string& vertexText, const std::string& fragmentText,
                 const char* label = nullptr);
    void release();

    bool IsReady() const { return entry_ != nullptr; }
    unsigned int GetGLID() const { return ProgramCache::ProgramOf(entry_); }

    void Use() const;

    // Setters act on this program whichever program is in use (glProgramUniform*); a name
    // the program does not have is ignored.
    void Set(const char* name, float value);
    void Set(const char* name, float x, float y);
    void Set(const char* name, float x, float y, float z, float w);
    void SetInt(const char* name, int value);

    int GetUniformLocation(const char* name);

private:
    ProgramCache::Entry* entry_ = nullptr;
    // Few uniforms per program: a flat list compared by strcmp finds a name without building
    // a temporary string, so steady frames allocate nothing.
    std::vector<std::pair<std::string, int>> locations_;
};

}  // namespace ffglex
