// Input textures as a host hands them to the plugin: a picture in a GL texture whose allocated
// (hardware) size may be larger, the picture filling the bottom-left part. Hosts that round
// textures up to a power of two or reuse a larger pool texture do this; the rest of the texture
// holds whatever the host left there, here a chosen fill value so tests can see a plugin read
// outside the picture.
#pragma once

#include "fxhost/image.h"
#include "host/ffgl_types.h"

#include <array>
#include <cstdint>
#include <string>

namespace fxhost {

// Move-only owner of one texture. The destructor never calls GL (it may run with no context
// current): Release() explicitly, with the context that made it current.
class HostTexture {
public:
    HostTexture() = default;
    ~HostTexture() = default;
    HostTexture(HostTexture&& other) noexcept;
    HostTexture& operator=(HostTexture&& other) noexcept;
    HostTexture(const HostTexture&) = delete;
    HostTexture& operator=(const HostTexture&) = delete;

    // Uploads `picture` as GL_RGBA8 (or GL_RGBA32F) into a texture of hardwareWidth x
    // hardwareHeight (0 means the picture's size), the rest filled with `fill`. Linear
    // filtering, clamped to edge. Replaces (and releases) any texture held before. Every binding
    // and pixel-store setting it touches is restored.
    bool Upload(const ImageRGBA8& picture, unsigned hardwareWidth, unsigned hardwareHeight,
                std::array<std::uint8_t, 4> fill, std::string* error);
    bool Upload(const ImageRGBA32F& picture, unsigned hardwareWidth, unsigned hardwareHeight,
                std::array<float, 4> fill, std::string* error);

    void Release();

    bool Empty() const { return record_.Handle == 0; }
    FFGLuint Handle() const { return record_.Handle; }
    // The record for ProcessOpenGL: Width/Height the picture, Hardware* the allocation.
    const FFGLTextureStruct& Record() const { return record_; }

private:
    bool UploadPixels(const void* pixels, bool isFloat, unsigned width, unsigned height,
                      unsigned hardwareWidth, unsigned hardwareHeight, std::string* error);

    FFGLTextureStruct record_{};
};

}  // namespace fxhost
