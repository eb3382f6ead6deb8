/*
 * Compiles a program from a fragment shader or an assembled text and adds one to the count only
 * when the compile succeeds, so a failed build leaves it unchanged.
 */
#include "framework/pipeline/program_builder.h"

#include "embedded_shaders.h"

namespace orv {

bool ProgramBuilder::Fullscreen(ffglex::ShaderProgram& program, const char* fragment) {
    if (!program.Compile(shaders::passes_fullscreen_vert, fragment)) {
        return false;
    }
    ++built_;
    return true;
}

bool ProgramBuilder::Assembled(ffglex::ShaderProgram& program, const char* vertex,
                               const std::string& fragmentText) {
    if (!program.Compile(vertex, fragmentText)) {
        return false;
    }
    ++built_;
    return true;
}

}  // namespace orv
