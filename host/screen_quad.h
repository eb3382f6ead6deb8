// Two triangles covering the viewport: position at attribute 0, texture coordinate at 1.
// Move-only: a move leaves the source empty, and moving into a live quad releases it first.
// release() deletes the GL objects; the destructor never calls GL (debug and test builds stop
// on a quad destroyed unreleased, host/gl_release_check.h).
#pragma once

#include <utility>

#include "host/gl_release_check.h"

namespace ffglex {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ~ScreenQuad() { orv::CheckReleasedOnDestruction(vao_ != 0 || vbo_ != 0, "ScreenQuad"); }
    ScreenQuad(ScreenQuad&& other) noexcept
        : vao_(std::exchange(other.vao_, 0u)), vbo_(std::exchange(other.vbo_, 0u)) {}
    ScreenQuad& operator=(ScreenQuad&& other) noexcept {
        if (this != &other) {
            release();
            vao_ = std::exchange(other.vao_, 0u);
            vbo_ = std::exchange(other.vbo_, 0u);
        }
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
