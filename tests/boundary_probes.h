// Helpers of the host-boundary GL tests: which GL objects exist in the current context (to see
// what a plugin call created or left behind), capturing what a plugin prints on standard
// output, and a small host frame (input texture plus output framebuffer).
//
// Sections: GL object probes; standard output capture; host frame.
#pragma once

#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"

#include <GL/glew.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace orv {
namespace test {

// ---- GL object probes -------------------------------------------------------------------------

// Mesa hands out names from 1 upwards and reuses freed ones, so a few thousand cover every
// object the plugin and the host make in a test binary many times over.
constexpr GLuint kProbedNames = 4096;

// Every live object name of the current context in 1..kProbedNames, by kind.
struct GlObjects {
    std::vector<GLuint> programs, shaders, textures, framebuffers, buffers, vertexArrays;
};

inline GlObjects ProbeGlObjects() {
    GlObjects objects;
    for (GLuint name = 1; name <= kProbedNames; ++name) {
        if (glIsProgram(name)) objects.programs.push_back(name);
        if (glIsShader(name)) objects.shaders.push_back(name);
        if (glIsTexture(name)) objects.textures.push_back(name);
        if (glIsFramebuffer(name)) objects.framebuffers.push_back(name);
        if (glIsBuffer(name)) objects.buffers.push_back(name);
        if (glIsVertexArray(name)) objects.vertexArrays.push_back(name);
    }
    return objects;
}

// Names in `after` that are not in `before` (both sorted).
inline std::vector<GLuint> Added(const std::vector<GLuint>& before,
                                 const std::vector<GLuint>& after) {
    std::vector<GLuint> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    return added;
}

// Names in both lists (both sorted).
inline std::vector<GLuint> Common(const std::vector<GLuint>& a, const std::vector<GLuint>& b) {
    std::vector<GLuint> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    return common;
}

inline std::string NameList(const std::vector<GLuint>& names) {
    std::string text;
    for (GLuint name : names) {
        text += (text.empty() ? "" : " ") + std::to_string(name);
    }
    return text;
}

// "programs: 5 6; buffers: 9" for every kind with objects in `after` but not in `before`;
// empty when nothing was added.
inline std::string DescribeAdded(const GlObjects& before, const GlObjects& after) {
    struct Kind {
        const char* name;
        const std::vector<GLuint>& before;
        const std::vector<GLuint>& after;
    };
    const Kind kinds[] = {
        {"programs", before.programs, after.programs},
        {"shaders", before.shaders, after.shaders},
        {"textures", before.textures, after.textures},
        {"framebuffers", before.framebuffers, after.framebuffers},
        {"buffers", before.buffers, after.buffers},
        {"vertex arrays", before.vertexArrays, after.vertexArrays},
    };
    std::string text;
    for (const Kind& kind : kinds) {
        const std::vector<GLuint> added = Added(kind.before, kind.after);
        if (!added.empty()) {
            text += (text.empty() ? "" : "; ") + std::string(kind.name) + ": " + NameList(added);
        }
    }
    return text;
}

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
