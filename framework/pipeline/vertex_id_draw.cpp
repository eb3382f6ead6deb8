/*
 * Creates the attribute-less vertex array on demand, skips drawing while there is none, and zeroes
 * the name on release so that a later Initialise() can make another.
 */
#include "framework/pipeline/vertex_id_draw.h"

#include "host/gl.h"

namespace orv {

bool VertexIdDraw::Initialise() {
    if (vao_ == 0) {
        glGenVertexArrays(1, &vao_);
    }
    return vao_ != 0;
}

void VertexIdDraw::release() {
    if (vao_ != 0) {
        glDeleteVertexArrays(1, &vao_);
        vao_ = 0;
    }
}

void VertexIdDraw::Draw(int vertices) const {
    if (vao_ == 0 || vertices <= 0) {
        return;
    }
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, vertices);
    glBindVertexArray(0);
}

}  // namespace orv
