// Sections: libpng error capture; reading; writing.
//
// libpng reports errors by longjmp. Every function that calls setjmp below keeps its C++ state
// in objects created before the setjmp and owned outside the jump's path, and touches only
// plain pointers after it, so a jump skips no destructor and reads no indeterminate local.
#include "fxhost/png_io.h"

#include <png.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#define FXHOST_GETPID _getpid
#else
#include <unistd.h>
#define FXHOST_GETPID getpid
#endif

namespace fxhost {
namespace {

// ---- libpng error capture ---------------------------------------------------------------------

struct PngErrorText {
    char message[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<PngErrorText*>(png_get_error_ptr(png));
    if (text) {
        std::snprintf(text->message, sizeof(text->message), "%s", message ? message : "");
    }
    png_longjmp(png, 1);
}

// Warnings (unknown chunks, odd colour profiles) do not stop a read; staying quiet keeps test
// output clean.
void OnPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) {
            std::fclose(file);
        }
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

// ---- Reading ----------------------------------------------------------------------------------

constexpr png_uint_32 kMaxSide = 32768;

struct ReadState {
    PngErrorText errorText;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<png_byte> pixels;      // bottom row first, as ImageRGBA8 wants
    std::vector<png_bytep> rows;       // file row i -> pixels row height-1-i
};

// The libpng part of a read; false with state->errorText set on failure.
bool DecodePng(std::FILE* file, ReadState* state) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &state->errorText, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(state->errorText.message, sizeof(state->errorText.message),
                      "libpng could not start a read");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(state->errorText.message, sizeof(state->errorText.message),
                      "libpng could not start a read");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // A damaged header can claim any size; nothing this host handles is larger than a GL
    // texture can be.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);

    const png_byte colorType = png_get_color_type(png, info);
    const png_byte bitDepth = png_get_bit_depth(png, info);
    // Palette and low-depth grey to 8 bits, a tRNS chunk to an alpha channel.
    png_set_expand(png);
    if (bitDepth == 16) {
        png_set_scale_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    state->width = png_get_image_width(png, info);
    state->height = png_get_image_height(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != 4 ||
        rowBytes != static_cast<png_size_t>(state->width) * 4) {
        png_error(png, "the transforms did not produce 8-bit RGBA");
    }
    // An exception must not cross libpng's frames or skip its cleanup: catch it here and let
    // png_error unwind the way libpng expects.
    bool allocated = true;
    try {
        state->pixels.resize(rowBytes * state->height);
        state->rows.resize(state->height);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    if (!allocated) {
        png_error(png, "out of memory for the pixels");
    }
    for (png_uint_32 i = 0; i < state->height; ++i) {
        state->rows[i] = state->pixels.data() + rowBytes * (state->height - 1 - i);
    }
    png_read_image(png, state->rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- Writing ----------------------------------------------------------------------------------

struct WriteState {
    PngErrorText errorText;
    std::vector<png_bytep> rows;  // file row i -> image row height-1-i
};

bool EncodePng(std::FILE* file, const ImageRGBA8& image, WriteState* state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state->errorText,
                                              OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(state->errorText.message, sizeof(state->errorText.message),
                      "libpng could not start a write");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(state->errorText.message, sizeof(state->errorText.message),
                      "libpng could not start a write");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, state->rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::filesystem::path TemporaryNameFor(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = target;
    temporary += ".tmp-" + std::to_string(FXHOST_GETPID()) + "-" + std::to_string(counter++);
    return temporary;
}

std::optional<ImageRGBA8> ReadPng(const std::string& path, std::string* error) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        SetError(error, "cannot open '" + path + "': " + std::strerror(errno));
        return std::nullopt;
    }
    png_byte signature[8] = {};
    const std::size_t got = std::fread(signature, 1, sizeof(signature), file.get());
    if (got != sizeof(signature) || png_sig_cmp(signature, 0, sizeof(signature)) != 0) {
        SetError(error, "'" + path + "' is not a PNG file (bad signature)");
        return std::nullopt;
    }
    std::rewind(file.get());

    auto state = std::make_unique<ReadState>();
    if (!DecodePng(file.get(), state.get())) {
        SetError(error, "cannot read PNG '" + path + "': " + state->errorText.message);
        return std::nullopt;
    }
    ImageRGBA8 image;
    image.width = static_cast<int>(state->width);
    image.height = static_cast<int>(state->height);
    image.pixels = std::move(state->pixels);
    return image;
}

bool WritePng(const std::string& path, const ImageRGBA8& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) *
                                   static_cast<std::size_t>(image.height) * 4) {
        SetError(error, "cannot write PNG '" + path + "': the image is empty or its pixel " +
                            "count does not match " + std::to_string(image.width) + "x" +
                            std::to_string(image.height));
        return false;
    }
    const std::filesystem::path target(path);
    const std::filesystem::path temporary = TemporaryNameFor(target);

    auto state = std::make_unique<WriteState>();
    state->rows.resize(static_cast<std::size_t>(image.height));
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (std::size_t i = 0; i < state->rows.size(); ++i) {
        // libpng's row pointers are not const, but a write only reads them.
        state->rows[i] = const_cast<png_bytep>(image.pixels.data()) +
                         rowBytes * (state->rows.size() - 1 - i);
    }

    std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
    if (!file) {
        SetError(error, "cannot write PNG '" + path + "': cannot create '" +
                            temporary.string() + "': " + std::strerror(errno));
        return false;
    }
    const bool encoded = EncodePng(file, image, state.get());
    // A full disk may only show when the buffered tail is flushed at close.
    const bool flushed = std::fflush(file) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(file) == 0;
    std::error_code ignored;
    if (!encoded || !flushed || !closed) {
        std::filesystem::remove(temporary, ignored);
        SetError(error, "cannot write PNG '" + path + "': " +
                            (!encoded ? std::string(state->errorText.message)
                                      : std::string(std::strerror(flushErrno))));
        return false;
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, target, renameError);
    if (renameError) {
        std::filesystem::remove(temporary, ignored);
        SetError(error, "cannot write PNG '" + path + "': renaming the finished temporary file " +
                            "failed: " + renameError.message());
        return false;
    }
    return true;
}

}  // namespace fxhost
