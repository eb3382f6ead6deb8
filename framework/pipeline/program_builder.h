// How the units build their programs at GL setup: each build goes through here so GL setup can
// count what it built (a failing setup reports how far it got).
#pragma once

#include <string>

#include "host/shader_program.h"

namespace orv {

// `text` with the line "#define NAME VALUE" right after its #version line, or in front of it
// when it has none: a compile-time switch for one program of a text that several share.
std::string WithDefine(const std::string& text, const std::string& name,
                       const std::string& value);
// `text` with `lines` (whole lines) joined where WithDefine puts its switch.
std::string WithLines(const std::string& text, const std::string& lines);

class ProgramBuilder {
public:
    // The framework's fullscreen vertex stage with one of its own fragment shaders. `label`
    // names the program (host/gl_labels.h).
    bool Fullscreen(ffglex::ShaderProgram& program, const char* fragment, const char* label);
    // A program built like the effect program: the kit's vertex stage and an assembled text.
    bool Assembled(ffglex::ShaderProgram& program, const char* vertex,
                   const std::string& fragmentText, const char* label);
    int Built() const { return built_; }

private:
    int built_ = 0;
};

}  // namespace orv
