// Clips written and read back by tests through the render tool's own clip writer and reader
// (link tidewash_render_core). Header-only: two test binaries use it.
#pragma once

#include "fxhost/image.h"
#include "render/clip_format.h"
#include "render/clip_reader.h"
#include "render/clip_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace test {

// Writes premultiplied frames into a clip chosen by the file name and `codec` (empty: the
// name's default) at rateNum/rateDen frames a second; frame i is shown at seconds[i].
inline void WriteClipFile(const std::string& path, const std::string& codec,
                          const std::vector<fxhost::ImageRGBA8>& premultiplied,
                          const std::vector<double>& seconds, int rateNum, int rateDen = 1) {
    render::OutputChoice choice;
    std::string error;
    ASSERT_TRUE(render::ChooseOutput(path, codec, &choice, &error)) << error;
    render::ClipWriter writer;
    bool missing = false;
    ASSERT_TRUE(writer.Open(path, choice.format, premultiplied[0].width,
                            premultiplied[0].height, rateNum, rateDen, &missing, &error))
        << error;
    for (std::size_t i = 0; i < premultiplied.size(); ++i) {
        ASSERT_TRUE(writer.Write(premultiplied[i], seconds[i], &error)) << error;
    }
    ASSERT_TRUE(writer.Finish(&error)) << error;
}

// Times of `count` frames at `fps`: 0, 1/fps, 2/fps, ...
inline std::vector<double> FrameTimes(int count, double fps) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(i / fps);
    }
    return times;
}

struct ClipContents {
    render::ClipInfo info;
    std::vector<fxhost::ImageRGBA8> frames;  // straight alpha
    std::vector<double> seconds;
};

// Every frame of a clip, read to its end.
inline ClipContents ReadClipFile(const std::string& path) {
    ClipContents clip;
    render::ClipReader reader;
    render::ClipProblem problem = render::ClipProblem::kNone;
    std::string error;
    EXPECT_TRUE(reader.Open(path, &clip.info, &problem, &error)) << error;
    for (;;) {
        fxhost::ImageRGBA8 image;
        double t = 0.0;
        bool end = false;
        if (!reader.Next(&image, &t, &end, &error)) {
            EXPECT_TRUE(end) << error;
            break;
        }
        clip.frames.push_back(std::move(image));
        clip.seconds.push_back(t);
    }
    return clip;
}

}  // namespace test
}  // namespace orv
