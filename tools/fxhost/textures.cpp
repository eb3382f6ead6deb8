/*
 * Puts a picture into a GL texture that may be larger than it and keeps the handle and both sizes
 * in one record. Both Upload overloads check the sizes, compose the full allocation in memory and
 * pass it to UploadPixels, which creates the texture and fills the record once GL has reported no
 * error. A zero handle means empty. Uploading and releasing need a current context; moving does
 * not.
 */
#include "fxhost/textures.h"

#include "fxhost/gl_api.h"
#include "fxhost/gl_restore_guards.h"

#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

namespace fxhost {
namespace {

// The whole allocation in one buffer: fill everywhere, the picture copied over the bottom-left
// rows. One upload with no uninitialised texels, so nothing depends on the driver's defaults.
template <typename T>
std::vector<T> ComposeHardwareImage(const T* picture, unsigned width, unsigned height,
                                    unsigned hardwareWidth, unsigned hardwareHeight,
                                    const std::array<T, 4>& fill) {
    // The first factor is widened so the product is not computed in 32 bits. A 2x1 picture in a
    // 4x2 allocation gives 32 channels: row 0 holds two picture texels and two of fill, row 1 is
    // all fill.
    std::vector<T> texels(static_cast<std::size_t>(hardwareWidth) * hardwareHeight * 4);
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        std::memcpy(&texels[i], fill.data(), sizeof(T) * 4);
    }
    for (unsigned y = 0; y < height; ++y) {
        // The two buffers have different row lengths: with width 2 and hardwareWidth 4, picture
        // row 1 is read from channel 8 and written at channel 16.
        std::memcpy(&texels[static_cast<std::size_t>(y) * hardwareWidth * 4],
                    &picture[static_cast<std::size_t>(y) * width * 4], sizeof(T) * width * 4);
    }
    return texels;
}

// The hardware sizes are read and written: a zero is replaced by the picture's size, separately
// for each axis, so a 3x5 picture with 8x0 requested becomes 8x5. Callers must use the values as
// they stand after this returns true.
bool CheckSizes(int width, int height, std::size_t channelCount, unsigned* hardwareWidth,
                unsigned* hardwareHeight, std::string* error) {
    auto fail = [error](const std::string& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    if (width <= 0 || height <= 0) {
        return fail("texture upload: the picture is empty (" + std::to_string(width) + "x" +
                    std::to_string(height) + ")");
    }
    // ComposeHardwareImage copies rows by width and height without looking at the buffer's length,
    // so the two must agree before it runs. The sign check above has to come first, as a negative
    // size would turn huge in the cast.
    if (channelCount != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return fail("texture upload: the picture holds " + std::to_string(channelCount) +
                    " channels, not width x height x 4");
    }
    if (*hardwareWidth == 0) {
        *hardwareWidth = static_cast<unsigned>(width);
    }
    if (*hardwareHeight == 0) {
        *hardwareHeight = static_cast<unsigned>(height);
    }
    // Compared after the zeros are filled in, so a defaulted axis always passes.
    if (*hardwareWidth < static_cast<unsigned>(width) ||
        *hardwareHeight < static_cast<unsigned>(height)) {
        return fail("texture upload: hardware size " + std::to_string(*hardwareWidth) + "x" +
                    std::to_string(*hardwareHeight) + " is smaller than the picture " +
                    std::to_string(width) + "x" + std::to_string(height));
    }
    return true;
}

}  // namespace

// The source is left with an empty record, so one object at a time holds the handle and it is not
// deleted twice.
HostTexture::HostTexture(HostTexture&& other) noexcept
    : record_(std::exchange(other.record_, FFGLTextureStruct{})) {}

HostTexture& HostTexture::operator=(HostTexture&& other) noexcept {
    // Moving over a live texture would lose it: the caller releases it first (no GL here).
    assert(this == &other || Empty());
    if (this != &other) {
        record_ = std::exchange(other.record_, FFGLTextureStruct{});
    }
    return *this;
}

bool HostTexture::Upload(const ImageRGBA8& picture, unsigned hardwareWidth,
                         unsigned hardwareHeight, std::array<std::uint8_t, 4> fill,
                         std::string* error) {
    // A picture refused here leaves the texture held before in place, whereas a failure inside
    // UploadPixels comes after that texture was released.
    if (!CheckSizes(picture.width, picture.height, picture.pixels.size(), &hardwareWidth,
                    &hardwareHeight, error)) {
        return false;
    }
    const std::vector<std::uint8_t> texels = ComposeHardwareImage(
        picture.pixels.data(), static_cast<unsigned>(picture.width),
        static_cast<unsigned>(picture.height), hardwareWidth, hardwareHeight, fill);
    return UploadPixels(texels.data(), false, static_cast<unsigned>(picture.width),
                        static_cast<unsigned>(picture.height), hardwareWidth, hardwareHeight,
                        error);
}

bool HostTexture::Upload(const ImageRGBA32F& picture, unsigned hardwareWidth,
                         unsigned hardwareHeight, std::array<float, 4> fill,
                         std::string* error) {
    if (!CheckSizes(picture.width, picture.height, picture.pixels.size(), &hardwareWidth,
                    &hardwareHeight, error)) {
        return false;
    }
    const std::vector<float> texels = ComposeHardwareImage(
        picture.pixels.data(), static_cast<unsigned>(picture.width),
        static_cast<unsigned>(picture.height), hardwareWidth, hardwareHeight, fill);
    return UploadPixels(texels.data(), true, static_cast<unsigned>(picture.width),
                        static_cast<unsigned>(picture.height), hardwareWidth, hardwareHeight,
                        error);
}

bool HostTexture::UploadPixels(const void* pixels, bool isFloat, unsigned width,
                               unsigned height, unsigned hardwareWidth, unsigned hardwareHeight,
                               std::string* error) {
    // From here the record is empty and is filled again only at the end, so every failure below
    // leaves Empty() true.
    Release();
    // Errors left by earlier code would be read below as the upload's own; name them instead.
    const std::string earlier = TakeGlErrors();
    if (!earlier.empty()) {
        if (error) {
            *error = "texture upload: GL errors were pending before it started: " + earlier;
        }
        return false;
    }
    const GLuint texture = detail::CreateTexture2D(isFloat, static_cast<GLsizei>(hardwareWidth),
                                                   static_cast<GLsizei>(hardwareHeight), pixels,
                                                   GL_LINEAR);
    // GL reports a failed allocation through its error state, not through the returned name. The
    // record does not hold the new texture yet, so it must be deleted here or it would leak.
    const std::string errors = TakeGlErrors();
    if (!errors.empty()) {
        glDeleteTextures(1, &texture);
        if (error) {
            *error = "texture upload of " + std::to_string(hardwareWidth) + "x" +
                     std::to_string(hardwareHeight) + (isFloat ? " RGBA32F" : " RGBA8") +
                     " failed: " + errors;
        }
        return false;
    }
    // The pair of sizes tells a plugin where the picture ends: 640 wide in 1024 allocated means it
    // stops at texture coordinate 0.625.
    record_.Width = width;
    record_.Height = height;
    record_.HardwareWidth = hardwareWidth;
    record_.HardwareHeight = hardwareHeight;
    record_.Handle = texture;
    return true;
}

// Calling this again does nothing further, since the handle is zero by then. The whole record is
// cleared so that no old sizes outlive the texture.
void HostTexture::Release() {
    if (record_.Handle != 0) {
        const GLuint texture = record_.Handle;
        glDeleteTextures(1, &texture);
    }
    record_ = FFGLTextureStruct{};
}

}  // namespace fxhost
