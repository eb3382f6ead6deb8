// How the units build their programs at GL setup: each build goes through here so GL setup can
// count what it built (a failing setup reports how far it got).
#pragma once

#include <string>

#include "host/shader_program.h"

namespace orv {

class ProgramBuilder {
public:
    // The framework's fullscreen vertex stage with one of its own fragment shaders.
    bool Fullscreen(ffglex::ShaderProgram& program, const char* fragment);
    // A program built like the effect program: the kit's vertex stage and an assembled text.
    bool Assembled(ffglex::ShaderProgram& program, const char* vertex,
                   const std::string& fragmentText);
    int Built() const { return built_; }

private:
    int built_ = 0;
};

}  // namespace orv
