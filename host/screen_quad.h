// Two triangles covering the viewport: position at attribute 0, texture coordinate at 1.
// Move-only; release() deletes the GL objects, the destructor never calls GL.
#pragma once

#include <utility>

namespace ffglex {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ScreenQuad(ScreenQuad&& other) noexcept { *this = std::move(other); }
    ScreenQuad& operator=(ScreenQuad&& other) noexcept {
        std::swap(vao_, other.vao_);
        std::swap(vbo_, other.vbo_);
        return *this;
    }
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    bool Initialise();
    void release();
    bool IsReady() const { return vao_ != 0; }

    // Draws six vertices; leaves vertex array 0 bound.
    void Draw() const;

private:
    unsigned int vao_ = 0;
    unsigned int vbo_ = 0;
};

}  // namespace ffglex
