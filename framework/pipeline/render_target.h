// One framebuffer with one colour texture (linear filtering, clamp to edge, no mipmaps), and
// the ping-pong pair built from two of them. Move-only: a move leaves the source empty, and
// moving into a live target releases it first. release() deletes the GL names; the destructor
// never calls GL (debug and test builds stop on a target destroyed unreleased,
// host/gl_release_check.h).
#pragma once

#include <utility>

#include "host/gl_release_check.h"

namespace orv {

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget() { CheckReleasedOnDestruction(holdsGlNames(), "RenderTarget"); }
    RenderTarget(RenderTarget&& other) noexcept { take(other); }
    RenderTarget& operator=(RenderTarget&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Fails, changing nothing, when the target already exists. A failure part way releases
    // what was made. Leaves every binding as it found it.
    bool create(int width, int height, unsigned int internalFormat);
    void release();

    bool exists() const { return framebuffer_ != 0; }
    unsigned int framebuffer() const { return framebuffer_; }
    unsigned int texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }
    unsigned int format() const { return format_; }

    // Clears to the colour (r, g, b, a), transparent black unless given; restores the
    // framebuffer bindings and the viewport.
    void clear(float r = 0.0f, float g = 0.0f, float b = 0.0f, float a = 0.0f) const;

private:
    bool holdsGlNames() const { return framebuffer_ != 0 || texture_ != 0; }
    // Takes other's names and size, leaving other empty.
    void take(RenderTarget& other) {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        format_ = std::exchange(other.format_, 0u);
        framebuffer_ = std::exchange(other.framebuffer_, 0u);
        texture_ = std::exchange(other.texture_, 0u);
    }

    int width_ = 0;
    int height_ = 0;
    unsigned int format_ = 0;
    unsigned int framebuffer_ = 0;
    unsigned int texture_ = 0;
};

// A framebuffer that draws into the textures of two existing targets at once (colour
// attachments 0 and 1), for a pass that computes two results from the same expensive work.
// It owns only the framebuffer name; the targets keep their textures.
class PairedFramebuffer {
public:
    PairedFramebuffer() = default;
    ~PairedFramebuffer() { CheckReleasedOnDestruction(framebuffer_ != 0, "PairedFramebuffer"); }
    PairedFramebuffer(const PairedFramebuffer&) = delete;
    PairedFramebuffer& operator=(const PairedFramebuffer&) = delete;

    bool create(const RenderTarget& first, const RenderTarget& second);
    void release();
    bool exists() const { return framebuffer_ != 0; }
    unsigned int framebuffer() const { return framebuffer_; }

private:
    unsigned int framebuffer_ = 0;
};

// The texture of a target, or 0 when it does not exist (what a unit's view reports).
inline unsigned int TextureOf(const RenderTarget& target) {
    return target.exists() ? target.texture() : 0u;
}

// Ping-pong pair: a pass reads read(), writes write(), then swap(); read() is then the
// newest content.
class TargetPair {
public:
    RenderTarget& side(int i) { return sides_[i & 1]; }
    const RenderTarget& side(int i) const { return sides_[i & 1]; }
    RenderTarget& read() { return sides_[index_]; }
    const RenderTarget& read() const { return sides_[index_]; }
    RenderTarget& write() { return sides_[index_ ^ 1]; }
    void swap() { index_ ^= 1; }
    int index() const { return index_; }
    bool exists() const { return sides_[0].exists() && sides_[1].exists(); }
    void release() {
        sides_[0].release();
        sides_[1].release();
    }

private:
    RenderTarget sides_[2];
    int index_ = 0;
};

}  // namespace orv
