/*
 * Splices lines into shader text and compiles programs for the units, counting the ones that
 * succeed. WithDefine formats its switch and hands it to WithLines, so both insert at the same
 * place.
 */
#include "framework/pipeline/program_builder.h"

#include "embedded_shaders.h"

namespace orv {

std::string WithDefine(const std::string& text, const std::string& name,
                       const std::string& value) {
    return WithLines(text, "#define " + name + " " + value + "\n");
}

std::string WithLines(const std::string& text, const std::string& lines) {
    // GLSL wants #version ahead of other code. Only a match at index 0 counts: in "#version
    // 410\n..." the newline is at 12, so the text splits at 13.
    const bool versioned = text.rfind("#version", 0) == 0;
    const std::size_t versionEnd = versioned ? text.find('\n') : std::string::npos;
    if (versionEnd == std::string::npos) {
        return lines + text;
    }
    return text.substr(0, versionEnd + 1) + lines + text.substr(versionEnd + 1);
}

bool ProgramBuilder::Fullscreen(ffglex::ShaderProgram& program, const char* fragment,
                                const char* label) {
    if (!program.Compile(shaders::passes_fullscreen_vert, fragment, label)) {
        return false;
    }
    ++built_;
    return true;
}

bool ProgramBuilder::Assembled(ffglex::ShaderProgram& program, const char* vertex,
                               const std::string& fragmentText, const char* label) {
    if (!program.Compile(vertex, fragmentText, label)) {
        return false;
    }
    ++built_;
    return true;
}

}  // namespace orv
