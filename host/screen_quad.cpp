/*
 * Uploads one fixed quad and draws it with whatever program the caller has in use. Draw does
 * nothing until Initialise has succeeded, and release puts the object back to empty, so Initialise
 * can build it again.
 */
#include "host/screen_quad.h"

#include "host/gl.h"

namespace ffglex {

bool ScreenQuad::Initialise() {
    // Keeps the existing objects: generating again would overwrite their names and leak them.
    if (vao_ != 0) {
        return true;
    }
    // x, y, u, v per vertex; positions in clip space, uv 0..1 across the viewport.
    static const float kVertices[] = {
        -1.0f, -1.0f, 0.0f, 0.0f,  //
        1.0f,  -1.0f, 1.0f, 0.0f,  //
        1.0f,  1.0f,  1.0f, 1.0f,  //
        -1.0f, -1.0f, 0.0f, 0.0f,  //
        1.0f,  1.0f,  1.0f, 1.0f,  //
        -1.0f, 1.0f,  0.0f, 1.0f,
    };
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    // release() skips a name that is 0, so it also handles a half-made pair.
    if (vao_ == 0 || vbo_ == 0) {
        release();
        return false;
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    const GLsizei stride = 4 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    // A vertex is 16 bytes; uv starts 8 bytes in, after x and y.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void ScreenQuad::release() {
    if (vbo_ != 0) {
        glDeleteBuffers(1, &vbo_);
        vbo_ = 0;
    }
    if (vao_ != 0) {
        glDeleteVertexArrays(1, &vao_);
        vao_ = 0;
    }
}

void ScreenQuad::Draw() const {
    if (vao_ == 0) {
        return;
    }
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

}  // namespace ffglex
