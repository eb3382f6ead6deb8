// Draws triangles whose vertex shader makes its positions from gl_VertexID alone, such as one
// quad per block of a grid. The core profile needs a vertex array object bound for any draw;
// this one has no attributes, so no vertex is read from a buffer however many are drawn.
// Move-only; release() deletes the GL name, the destructor never calls GL (debug and test
// builds stop on one destroyed unreleased, host/gl_release_check.h).
#pragma once

#include <utility>

#include "host/gl_release_check.h"

namespace orv {

class VertexIdDraw {
public:
    VertexIdDraw() = default;
    ~VertexIdDraw() { CheckReleasedOnDestruction(vao_ != 0, "VertexIdDraw"); }
    VertexIdDraw(VertexIdDraw&& other) noexcept : vao_(std::exchange(other.vao_, 0u)) {}
    VertexIdDraw& operator=(VertexIdDraw&& other) noexcept {
        if (this != &other) {
            release();
            vao_ = std::exchange(other.vao_, 0u);
        }
        return *this;
    }
    VertexIdDraw(const VertexIdDraw&) = delete;
    VertexIdDraw& operator=(const VertexIdDraw&) = delete;

    bool Initialise();
    void release();
    bool IsReady() const { return vao_ != 0; }

    // Draws `vertices` vertices as triangles; leaves vertex array 0 bound, as the screen quad
    // does.
    void Draw(int vertices) const;

private:
    unsigned int vao_ = 0;
};

}  // namespace orv
