#include "host/gl_labels.h"

#include "host/gl.h"

namespace orv {

void LabelProgram(unsigned int program, const char* label) {
    // The entry point is loaded only where the context offers it; a 4.1 context (macOS) has
    // neither and is asked for nothing.
    const bool offered = (GLEW_KHR_debug || GLEW_VERSION_4_3) && glObjectLabel != nullptr;
    if (offered && program != 0 && label != nullptr) {
        glObjectLabel(GL_PROGRAM, program, -1, label);
    }
}

}  // namespace orv
