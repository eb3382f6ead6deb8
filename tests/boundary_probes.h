// Helpers of the host-boundary GL tests: which GL objects exist in the current context (to see
// what a plugin call created or left behind), capturing what a plugin prints on standard
// output, and a small host frame (input texture plus output framebuffer).
//
// Sections: GL object probes; standard output capture; host frame.
#pragma once

#include "fxhost/framebuffer.h"
#include "fxhost/gl_objects.h"
#include "fxhost/textures.h"

#include <GL/glew.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orv {
namespace test {

// ---- GL object probes -------------------------------------------------------------------------

using fxhost::Added;
using fxhost::Common;
using fxhost::DescribeAdded;
using fxhost::GlObjects;
using fxhost::kProbedNames;
using fxhost::NameList;
using fxhost::ProbeGlObjects;

// ---- Output capture ---------------------------------------------------------------------------

// Redirects a C stream's file descriptor (standard output by default) into a temporary file
// between construction and Finish(). The plugin prints through the C stdio streams of the same
// process, which are flushed on both sides of the redirection so that nothing printed before or
// after lands in the capture.
class OutputCapture {
public:
    explicit OutputCapture(std::FILE* stream = stdout) : stream_(stream), fd_(fileno(stream)) {
        std::fflush(stream_);
        file_ = std::tmpfile();
        saved_ = dup(fd_);
        if (file_ && saved_ >= 0) {
            dup2(fileno(file_), fd_);
        }
    }
    ~OutputCapture() { Finish(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    bool Ok() const { return file_ != nullptr && saved_ >= 0; }

    // Restores the stream and returns everything written in between.
    std::string Finish() {
        if (finished_) {
            return text_;
        }
        finished_ = true;
        std::fflush(stream_);
        if (saved_ >= 0) {
            dup2(saved_, fd_);
            close(saved_);
        }
        if (file_) {
            std::rewind(file_);
            char chunk[4096];
            std::size_t count = 0;
            while ((count = std::fread(chunk, 1, sizeof(chunk), file_)) > 0) {
                text_.append(chunk, count);
            }
            std::fclose(file_);
        }
        return text_;
    }

private:
    std::FILE* stream_;
    int fd_;
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    bool finished_ = false;
    std::string text_;
};

using StdoutCapture = OutputCapture;

// ---- Host frame -------------------------------------------------------------------------------

// A colourful opaque input (premultiplied, alpha 1) so that a blur changes it visibly.
inline fxhost::ImageRGBA8 TestPicture(int width, int height) {
    fxhost::ImageRGBA8 picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.At(x, y);
            p[0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>((x / 4 + y / 4) % 2 ? 220 : 40);
            p[3] = 255;
        }
    }
    return picture;
}

// What a host holds for one instance: its input texture and the framebuffer it renders into.
// The output framebuffer may be larger than the picture, to leave room for a viewport with a
// non-zero origin.
struct HostFrame {
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;

    bool Create(int width, int height, unsigned outputWidth, unsigned outputHeight,
                std::string* error, fxhost::ColorFormat format = fxhost::ColorFormat::kRGBA8) {
        return input.Upload(TestPicture(width, height), 0, 0, {0, 0, 0, 0}, error) &&
               output.Create(outputWidth, outputHeight, format, error);
    }
    void Release() {
        input.Release();
        output.Release();
    }
    std::vector<FFGLTextureStruct> Inputs() const { return {input.Record()}; }
};

}  // namespace test
}  // namespace orv
