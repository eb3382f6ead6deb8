// tidewash-clip-bench: what reading and writing clips costs per frame, to set beside the
// plugin's own cost per frame from tidewash-bench at the same size.
//
//   tidewash-clip-bench [--frames N] [--size WxH]
//
// Per codec the tool writes (h264, hap, hap_alpha, prores4444, apng): N frames of the demo
// clip's keyed figure are encoded into a temporary file, then decoded again; the figures are
// milliseconds of wall time per frame for the encode (straight-alpha conversion, RGB to the
// codec's pixel format, encoding, muxing) and for the decode (demuxing, decoding, conversion
// to RGBA), each with everything the render tool does at that boundary. Drawing the pictures
// is not counted. Wall time on a machine shared with other work: run it on an idle one.
#include "render/clip_format.h"
#include "render/clip_reader.h"
#include "render/clip_writer.h"
#include "render/demo_clip.h"
#include "timing.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Options {
    int frames = 30;
    int width = 1920;
    int height = 1080;
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            o->frames = std::atoi(argv[++i]);
        } else if (arg == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &o->width, &o->height) != 2) {
                return false;
            }
        } else {
            return false;
        }
    }
    return o->frames > 0 && o->width > 0 && o->height > 0 && o->width <= 16384 &&
           o->height <= 16384;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: tidewash-clip-bench [--frames N] [--size WxH]\n");
        return 2;
    }
    // A few distinct pictures, cycled: the codecs see motion, the drawing stays out of the
    // timing.
    std::vector<fxhost::ImageRGBA8> pictures;
    for (int i = 0; i < 6; ++i) {
        pictures.push_back(render::DrawDemoFrame(render::DemoClipKind::kFigure, 30 + 5 * i,
                                                 options.width, options.height));
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tidewash-clip-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    std::printf("Clip cost per %dx%d frame, %d frames, wall milliseconds (mean / min / max)\n",
                options.width, options.height, options.frames);
    std::printf("%-12s %-26s %-26s %s\n", "codec", "encode", "decode", "file size");
    const std::pair<const char*, const char*> codecs[] = {{"h264", "clip.mp4"},
                                                          {"hap", "clip.mov"},
                                                          {"hap_alpha", "clip.mov"},
                                                          {"prores4444", "clip.mov"},
                                                          {"apng", "clip.png"}};
    int status = 0;
    for (const auto& codec : codecs) {
        const std::string path = (folder / codec.second).string();
        render::OutputChoice choice;
        std::string error;
        bool missing = false;
        render::ClipWriter writer;
        if (!render::ChooseOutput(path, codec.first, &choice, &error) ||
            !writer.Open(path, choice.format, options.width, options.height, 30, 1, &missing,
                         &error)) {
            std::printf("%-12s %s\n", codec.first, error.c_str());
            status = 1;
            continue;
        }
        std::vector<double> encode;
        // The encoder's delay (libx264 looks ahead) and the flush count towards the frames:
        // the total, spread evenly, is what a render pays.
        const auto encodeStart = Clock::now();
        for (int f = 0; f < options.frames && status == 0; ++f) {
            const auto start = Clock::now();
            if (!writer.Write(pictures[f % pictures.size()], f / 30.0, &error)) {
                std::printf("%-12s %s\n", codec.first, error.c_str());
                status = 1;
            }
            encode.push_back(MsSince(start));
        }
        if (status != 0 || !writer.Finish(&error)) {
            std::printf("%-12s %s\n", codec.first, error.c_str());
            status = 1;
            continue;
        }
        const double encodeMean = MsSince(encodeStart) / options.frames;

        render::ClipReader reader;
        render::ClipInfo info;
        render::ClipProblem problem = render::ClipProblem::kNone;
        std::vector<double> decode;
        const auto decodeStart = Clock::now();
        if (!reader.Open(path, &info, &problem, &error)) {
            std::printf("%-12s %s\n", codec.first, error.c_str());
            status = 1;
            continue;
        }
        fxhost::ImageRGBA8 image;
        double seconds = 0.0;
        bool end = false;
        for (;;) {
            const auto start = Clock::now();
            if (!reader.Next(&image, &seconds, &end, &error)) {
                break;
            }
            decode.push_back(MsSince(start));
        }
        const double decodeMean = MsSince(decodeStart) / std::max<std::size_t>(1, decode.size());
        const bench::Summary e = bench::Summarise(encode);
        const bench::Summary d = bench::Summarise(decode);
        char encodeText[64], decodeText[64];
        std::snprintf(encodeText, sizeof(encodeText), "%7.1f / %6.1f / %6.1f", encodeMean,
                      e.min, e.max);
        std::snprintf(decodeText, sizeof(decodeText), "%7.1f / %6.1f / %6.1f", decodeMean,
                      d.min, d.max);
        std::printf("%-12s %-26s %-26s %.1f MB\n", codec.first, encodeText, decodeText,
                    std::filesystem::file_size(path) / 1e6);
        reader.Close();
        std::filesystem::remove(path);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::printf("The mean includes the encoder's flush and the opening of the file; min and max "
                "are single calls.\n");
    return status;
}
