// Clips in and out of tidewash-render without GL: the output rules (file name and --codec), the
// writer and reader through FFmpeg's libraries (what each codec keeps, frame count, rate and
// timestamps, padding), YUV decoding with the clip's own matrix and range, and the input side
// (planning a clip, repeating it with time running on, the kinds of bad input).
//
// Sections: helpers; output rules; writer and reader; colour; input.
#include "support/clip_files.h"
#include "support/media_files.h"
#include "support/temp_dir.h"
#include "fxhost/png_io.h"
#include "render/clip_format.h"
#include "render/clip_reader.h"
#include "render/clip_writer.h"
#include "render/demo_clip.h"
#include "render/frame_source.h"
#include "render/pixel_alpha.h"
#include "render/render_run.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using fxhost::ImageRGBA8;
using namespace render;
using orv::test::ClipContents;
using orv::test::FrameTimes;
using orv::test::ReadClipFile;
using orv::test::WriteClipFile;

// ---- Helpers ----------------------------------------------------------------------------------

class TempDir : public orv::test::TempDir {
public:
    TempDir() : orv::test::TempDir("clip_io_test") {}
};

ClipFormat FormatFor(const std::string& name, const std::string& codec) {
    OutputChoice choice;
    std::string error;
    EXPECT_TRUE(ChooseOutput(name, codec, &choice, &error)) << error;
    return choice.format;
}

// Straight-alpha pictures with colour in every channel, an opaque left half and an alpha ramp
// on the right, different per seed; returned premultiplied, as the render hands frames over.
ImageRGBA8 RampPicture(int width, int height, int seed) {
    ImageRGBA8 image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.At(x, y);
            p[0] = static_cast<std::uint8_t>(x * 9 + seed * 40);
            p[1] = static_cast<std::uint8_t>(y * 13 + 30 + seed * 70);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 6 + seed * 20);
            p[3] = x < width / 2 ? 255
                                 : static_cast<std::uint8_t>((x - width / 2) * 255 /
                                                             (width - 1 - width / 2));
        }
    }
    Premultiply(&image);
    return image;
}

// `count` ramp pictures written as an animated PNG at `fps`; the pictures, premultiplied.
std::vector<ImageRGBA8> WriteRampClip(const std::string& path, int count, int width, int height,
                                      int fps) {
    std::vector<ImageRGBA8> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(RampPicture(width, height, i));
    }
    WriteClipFile(path, "", frames, FrameTimes(count, fps), fps);
    return frames;
}

// ---- Output rules -----------------------------------------------------------------------------

TEST(ClipOutput, FileNameAndCodecChooseTheFormat) {
    struct Case {
        const char* path;
        const char* codec;
        bool ok;
        OutputKind kind;
        const char* chosenCodec;  // or the message expected
        const char* encoder;
    };
    const Case cases[] = {
        {"out/clip.mp4", "", true, OutputKind::kClip, "h264", "libx264"},
        {"out/CLIP.MP4", "H264", true, OutputKind::kClip, "h264", "libx264"},
        {"out/clip.mov", "", true, OutputKind::kClip, "prores4444", "prores_ks"},
        {"out/clip.mov", "hap", true, OutputKind::kClip, "hap", "hap"},
        {"out/clip.mov", "hap_alpha", true, OutputKind::kClip, "hap_alpha", "hap"},
        {"out/clip.mov", "h264", true, OutputKind::kClip, "h264", "libx264"},
        {"out/anim.png", "", true, OutputKind::kClip, "apng", "apng"},
        {"out/frames", "", true, OutputKind::kPngFolder, "", ""},
        {"out/v1.2", "", true, OutputKind::kPngFolder, "", ""},
        {"out/clip.mov", "dnxhd", false, OutputKind::kPngFolder, "unknown codec 'dnxhd'", ""},
        {"out/clip.mp4", "hap", false, OutputKind::kPngFolder, "a .mp4 file holds h264", ""},
        {"out/anim.png", "prores4444", false, OutputKind::kPngFolder, "holds apng", ""},
        {"out/clip.mkv", "", false, OutputKind::kPngFolder, "cannot write .mkv", ""},
        {"out/frames", "hap", false, OutputKind::kPngFolder, "needs a clip file name", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " --codec '" + c.codec + "'");
        OutputChoice choice;
        std::string error;
        ASSERT_EQ(ChooseOutput(c.path, c.codec, &choice, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.chosenCodec), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.format.codec, c.chosenCodec);
        EXPECT_EQ(choice.format.encoder, c.encoder);
    }
    // Every codec name the messages offer is one the rules take, in some container.
    for (const char* name : {"h264", "hap", "hap_alpha", "prores4444", "apng"}) {
        EXPECT_NE(KnownCodecNames().find(name), std::string::npos) << name;
        OutputChoice choice;
        std::string error;
        const std::string file = std::string(name) == "apng" ? "a.png" : "a.mov";
        EXPECT_TRUE(ChooseOutput(file, name, &choice, &error)) << error;
        EXPECT_TRUE(CanEncode(choice.format, &error)) << error;
    }
}

TEST(ClipOutput, PaddedSidesAndClipRates) {
    EXPECT_EQ(PaddedSide(1920, 4), 1920);
    EXPECT_EQ(PaddedSide(1080, 4), 1080);
    EXPECT_EQ(PaddedSide(481, 2), 482);
    EXPECT_EQ(PaddedSide(270, 4), 272);
    EXPECT_EQ(PaddedSide(7, 1), 7);

    struct Case {
        int sourceNum, sourceDen;
        double fps;
        int every;
        int num, den;
    };
    const Case cases[] = {
        {30, 1, 0.0, 1, 30, 1},           // the clip's own rate
        {30000, 1001, 0.0, 1, 30000, 1001},
        {30000, 1001, 0.0, 2, 15000, 1001},  // every 2nd frame: half the rate
        {0, 1, 30.0, 1, 30, 1},           // no clip rate: --fps
        {0, 1, 29.97, 1, 2997, 100},
        {0, 1, 30.0, 6, 5, 1},
    };
    for (const Case& c : cases) {
        int num = 0, den = 0;
        ClipRate(c.sourceNum, c.sourceDen, c.fps, c.every, &num, &den);
        EXPECT_EQ(num, c.num) << c.sourceNum << "/" << c.sourceDen << " fps " << c.fps;
        EXPECT_EQ(den, c.den) << c.sourceNum << "/" << c.sourceDen << " fps " << c.fps;
    }
}

// ---- Writer and reader ------------------------------------------------------------------------

TEST(ClipWriterReader, AnimatedPngRoundTripsExactlyWithCountRateAndTimes) {
    // APNG is lossless RGBA: premultiplied frames, un-premultiplied into the file, read back
    // straight and premultiplied again, are the same bytes (pixel_alpha's round trip).
    TempDir dir;
    const std::string path = dir.Path("ramp.png");
    const std::vector<ImageRGBA8> frames = WriteRampClip(path, 5, 24, 10, 25);
    EXPECT_TRUE(IsAnimatedPng(path));

    const ClipContents back = ReadClipFile(path);
    EXPECT_EQ(back.info.frameCount, 5);
    EXPECT_NEAR(RateOf(back.info), 25.0, 1e-9);
    EXPECT_TRUE(back.info.hasAlpha);
    ASSERT_EQ(back.frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        ImageRGBA8 pm = back.frames[i];
        Premultiply(&pm);
        EXPECT_EQ(pm.pixels, frames[i].pixels) << "frame " << i;
        EXPECT_NEAR(back.seconds[i], i / 25.0, 1e-6) << "frame " << i;
    }
}

TEST(ClipWriterReader, EachCodecKeepsWhatItPromises) {
    // The keyed figure of the demo clip: hard alpha inside, soft at the outline.
    struct Case {
        const char* file;
        const char* codec;
        bool keepsAlpha;
        int alphaTolerance;   // worst pixel, in 8-bit steps
        int colourWorst;      // worst channel of an opaque pixel, against what went in
        double colourMean;    // mean over the opaque pixels' channels
        const char* why;
    };
    const Case cases[] = {
        // ProRes 4444 codes its alpha plane losslessly and its colour as 4:4:4 YUV of 10 bits
        // or more: 8 bits in, one rounding step out, in alpha and in colour.
        {"p.mov", "prores4444", true, 1, 2, 0.5, "lossless alpha, 4:4:4 colour of 10+ bits"},
        // HAP Alpha is DXT5: per 4x4 block two 8-bit alpha ends with 3-bit steps between, so
        // alpha is off by at most half a step, 255 / 14 < 19. Colour is DXT1 (two 5:6:5 ends,
        // four levels per block): a block spanning the figure's edge and the black around it
        // is coarse, so only the mean is bounded (about 10 steps here).
        {"h.mov", "hap_alpha", true, 19, 255, 14.0, "DXT5 blocks"},
        // H.264 has no alpha: the picture is shown over black (its premultiplied colour);
        // 4:2:0 halves the colour resolution, so edges are off and the mean stays small.
        {"x.mp4", "h264", false, 0, 255, 3.0, "4:2:0 lossy, no alpha"},
    };
    TempDir dir;
    const int w = 96, h = 56;  // multiples of 4: no padding here
    std::vector<ImageRGBA8> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(DrawDemoFrame(DemoClipKind::kFigure, 40 + 3 * i, w, h));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + ": " + c.why);
        const std::string path = dir.Path(c.file);
        WriteClipFile(path, c.codec, frames, FrameTimes(3, 30.0), 30);
        const ClipContents back = ReadClipFile(path);
        ASSERT_EQ(back.frames.size(), 3u);
        EXPECT_EQ(back.info.frameCount, 3);
        EXPECT_NEAR(RateOf(back.info), 30.0, 1e-9);
        for (int i = 0; i < 3; ++i) {
            const ImageRGBA8& got = back.frames[i];
            ASSERT_EQ(got.width, w);
            ASSERT_EQ(got.height, h);
            int worstAlpha = 0, worstColour = 0;
            double colourSum = 0.0;
            int opaque = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* in = frames[i].At(x, y);
                    const std::uint8_t* out = got.At(x, y);
                    const int expectedAlpha = c.keepsAlpha ? in[3] : 255;
                    worstAlpha = std::max(worstAlpha, std::abs(out[3] - expectedAlpha));
                    if (in[3] == 255 || !c.keepsAlpha) {
                        for (int ch = 0; ch < 3; ++ch) {
                            const int d = std::abs(out[ch] - in[ch]);
                            worstColour = std::max(worstColour, d);
                            colourSum += d;
                        }
                        ++opaque;
                    }
                }
            }
            EXPECT_LE(worstAlpha, c.alphaTolerance) << "frame " << i;
            EXPECT_LE(worstColour, c.colourWorst) << "frame " << i;
            EXPECT_LE(colourSum / (3.0 * opaque), c.colourMean) << "frame " << i;
        }
    }
}

TEST(ClipWriterReader, OddSizesArePaddedWithTheirEdgesAndTimesKeepTheirGaps) {
    // H.264 4:2:0 needs even sides: 33x17 goes in as 34x18, the last column and the top row
    // (row 0 is the bottom) repeated. A skipped frame time stays a gap of two frame slots.
    TempDir dir;
    const std::string path = dir.Path("odd.mp4");
    ImageRGBA8 picture(33, 17, 0, 0, 0, 255);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 33; ++x) {
            std::uint8_t* p = picture.At(x, y);
            p[0] = x == 32 ? 220 : 40;  // a bright last column
            p[1] = y == 0 ? 200 : 60;   // a bright bottom row
            p[2] = 90;
        }
    }
    ClipWriter writer;
    bool missing = false;
    std::string error;
    const ClipFormat format = FormatFor(path, "");
    ASSERT_TRUE(writer.Open(path, format, 33, 17, 30, 1, &missing, &error)) << error;
    EXPECT_EQ(writer.EncodedWidth(), 34);
    EXPECT_EQ(writer.EncodedHeight(), 18);
    const std::string temporary = writer.TemporaryPath();
    for (double t : {0.0, 1.0 / 30.0, 3.0 / 30.0}) {
        ASSERT_TRUE(writer.Write(picture, t, &error)) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "only the temporary file exists until done";
    EXPECT_TRUE(std::filesystem::exists(temporary));
    ASSERT_TRUE(writer.Finish(&error)) << error;
    EXPECT_FALSE(std::filesystem::exists(temporary));

    const ClipContents back = ReadClipFile(path);
    ASSERT_EQ(back.frames.size(), 3u);
    ASSERT_EQ(back.frames[0].width, 34);
    ASSERT_EQ(back.frames[0].height, 18);
    EXPECT_NEAR(back.seconds[1], 1.0 / 30.0, 1e-6);
    EXPECT_NEAR(back.seconds[2], 3.0 / 30.0, 1e-6);
    // Away from the chroma edges the padding holds the repeated edge colour (lossy: steps).
    const std::uint8_t* padRight = back.frames[0].At(33, 9);
    EXPECT_NEAR(padRight[0], 220, 12);
    const std::uint8_t* padBottom = back.frames[0].At(10, 0);
    EXPECT_NEAR(padBottom[1], 200, 12);
}

TEST(ClipWriterReader, AnAbandonedClipLeavesNoFile) {
    TempDir dir;
    const std::string path = dir.Path("gone.mov");
    std::string error;
    bool missing = false;
    {
        ClipWriter writer;
        ASSERT_TRUE(writer.Open(path, FormatFor(path, "hap"), 16, 8, 30, 1, &missing, &error))
            << error;
        ASSERT_TRUE(writer.Write(ImageRGBA8(16, 8, 1, 2, 3, 255), 0.0, &error)) << error;
        ASSERT_TRUE(std::filesystem::exists(writer.TemporaryPath()));
    }  // never finished: the destructor abandons it
    EXPECT_TRUE(std::filesystem::is_empty(dir.Root()));

    // A folder that does not exist: the writer says so and leaves nothing either.
    ClipWriter writer;
    EXPECT_FALSE(writer.Open(dir.Path("no/such/folder/x.mp4"), FormatFor("x.mp4", ""), 16, 8,
                             30, 1, &missing, &error));
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// ---- Colour -----------------------------------------------------------------------------------

// `frames` frames of planar YUV (with alpha for a YUVA format) from `encoder` into `muxer`'s
// container, each sample `value(plane, x, y)` at that plane's own size.
void WritePlanarClip(const std::string& path, const char* muxer, const char* encoder,
                     AVPixelFormat pixelFormat, int width, int height, int frames,
                     AVColorSpace space, AVColorRange range,
                     const std::function<int(int plane, int x, int y)>& value) {
    AVFormatContext* format = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&format, nullptr, muxer, path.c_str()), 0);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    ASSERT_NE(codec, nullptr) << "this FFmpeg has no " << encoder << " encoder";
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = pixelFormat;
    c->time_base = AVRational{1, 30};
    c->colorspace = space;
    c->color_range = range;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    ASSERT_GE(avcodec_open2(c, codec, nullptr), 0);
    ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, c), 0);
    stream->time_base = c->time_base;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixelFormat);
    if (desc->flags & AV_PIX_FMT_FLAG_ALPHA) {
        av_dict_set(&stream->metadata, "alpha_mode", "1", 0);
    }
    ASSERT_GE(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(format, nullptr), 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            ASSERT_GE(av_interleaved_write_frame(format, packet), 0);
        }
    };
    for (int f = 0; f < frames; ++f) {
        av_frame_unref(frame);
        frame->format = c->pix_fmt;
        frame->width = width;
        frame->height = height;
        frame->colorspace = space;
        frame->color_range = range;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        for (int p = 0; p < desc->nb_components; ++p) {
            const bool chroma = p == 1 || p == 2;
            const int pw = chroma ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width;
            const int ph = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
            for (int y = 0; y < ph; ++y) {
                for (int x = 0; x < pw; ++x) {
                    frame->data[p][y * frame->linesize[p] + x] =
                        static_cast<std::uint8_t>(value(p, x, y));
                }
            }
        }
        frame->pts = f;
        ASSERT_GE(avcodec_send_frame(c, frame), 0);
        drain();
    }
    ASSERT_GE(avcodec_send_frame(c, nullptr), 0);
    drain();
    ASSERT_GE(av_write_trailer(format), 0);
    avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(format);
}

// One frame of 4:4:4 YUV, coded losslessly (FFV1) into Matroska with the given matrix and range
// tags: what the reader then shows is exactly its YUV-to-RGB conversion.
void WriteYuvClip(const std::string& path, int width, int height, AVColorSpace space,
                  AVColorRange range, const std::vector<std::array<int, 3>>& yuvPerColumn) {
    WritePlanarClip(path, "matroska", "ffv1", AV_PIX_FMT_YUV444P, width, height, 1, space, range,
                    [&](int p, int x, int) { return yuvPerColumn[x][p]; });
}

TEST(ClipColour, Vp9AlphaInWebmIsKept) {
    // The left half opaque, the right half a quarter covered; grey throughout.
    orv::test::TempDir dir("clip_io_test");
    const std::string path = dir.Path("keyed.webm");
    const int w = 64, h = 32;
    WritePlanarClip(path, "webm", "libvpx-vp9", AV_PIX_FMT_YUVA420P, w, h, 3,
                    AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, [&](int p, int x, int) {
                        if (p == 3) {
                            return x < w / 2 ? 255 : 64;
                        }
                        return p == 0 ? 126 : 128;
                    });
    const ClipContents clip = orv::test::ReadClipFile(path);
    ASSERT_EQ(clip.frames.size(), 3u);
    EXPECT_TRUE(clip.info.hasAlpha) << "decoded by " << clip.info.codec;
    for (const ImageRGBA8& frame : clip.frames) {
        const std::uint8_t left = frame.pixels[(static_cast<std::size_t>(h / 2) * w + 8) * 4 + 3];
        const std::uint8_t right = frame.pixels[(static_cast<std::size_t>(h / 2) * w + w - 8) * 4 + 3];
        EXPECT_GE(left, 250);
        EXPECT_NEAR(right, 64, 8) << "the alpha plane, as coded";
    }
}

TEST(ClipColour, YuvIsDecodedWithTheClipsOwnMatrixAndRange) {
    // Y'CbCr from R'G'B' by the textbook formulas of each matrix (Kr, Kb), in video range
    // (Y 16..235, C 16..240) or full range (0..255). The reader must invert exactly the one
    // the clip names: using the wrong matrix moves saturated colours by 10 steps and more,
    // the wrong range by up to 16, far beyond the 2 steps of rounding allowed here.
    struct Matrix {
        const char* name;
        AVColorSpace space;
        double kr, kb;
    };
    const Matrix bt601 = {"BT.601", AVCOL_SPC_SMPTE170M, 0.299, 0.114};
    const Matrix bt709 = {"BT.709", AVCOL_SPC_BT709, 0.2126, 0.0722};
    const Matrix bt2020 = {"BT.2020", AVCOL_SPC_BT2020_NCL, 0.2627, 0.0593};
    struct Case {
        Matrix matrix;
        AVColorSpace tag;  // what the file says
        AVColorRange range;
        int height;  // untagged clips follow their size: BT.709 from 720 lines up
    };
    const Case cases[] = {
        {bt601, bt601.space, AVCOL_RANGE_MPEG, 8},
        {bt709, bt709.space, AVCOL_RANGE_MPEG, 8},
        {bt709, bt709.space, AVCOL_RANGE_JPEG, 8},
        {bt2020, bt2020.space, AVCOL_RANGE_MPEG, 8},
        {bt601, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, 8},
        {bt709, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, 720},
    };
    const std::array<int, 3> colours[] = {{255, 0, 0},   {0, 255, 0},    {0, 0, 255},
                                          {255, 255, 0}, {20, 120, 220}, {128, 128, 128},
                                          {0, 0, 0},     {255, 255, 255}};
    const int width = 8;
    TempDir dir;
    for (const Case& c : cases) {
        const bool full = c.range == AVCOL_RANGE_JPEG;
        SCOPED_TRACE(std::string(c.matrix.name) + (full ? " full" : " video") + " range, " +
                     (c.tag == AVCOL_SPC_UNSPECIFIED ? "untagged, " : "tagged, ") +
                     std::to_string(c.height) + " lines");
        std::vector<std::array<int, 3>> yuv;
        for (const auto& rgb : colours) {
            const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
            const double kr = c.matrix.kr, kb = c.matrix.kb, kg = 1.0 - kr - kb;
            const double y = kr * r + kg * g + kb * b;
            const double cb = (b - y) / (2.0 * (1.0 - kb));
            const double cr = (r - y) / (2.0 * (1.0 - kr));
            auto code = [](double v) { return static_cast<int>(std::lround(v)); };
            yuv.push_back(full ? std::array<int, 3>{code(255 * y), code(128 + 255 * cb),
                                                    code(128 + 255 * cr)}
                               : std::array<int, 3>{code(16 + 219 * y), code(128 + 224 * cb),
                                                    code(128 + 224 * cr)});
            for (int& v : yuv.back()) {
                v = std::clamp(v, 0, 255);
            }
        }
        const std::string path = dir.Path("colour.mkv");
        WriteYuvClip(path, width, c.height, c.tag, c.range, yuv);
        const ClipContents back = ReadClipFile(path);
        ASSERT_EQ(back.frames.size(), 1u);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = back.frames[0].At(x, c.height / 2);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_NEAR(p[ch], colours[x][ch], 2)
                    << "colour " << x << " channel " << ch;
            }
            EXPECT_EQ(p[3], 255) << "no alpha in the clip: opaque";
        }
    }
}

// ---- Input ------------------------------------------------------------------------------------

TEST(ClipInput, PlansClipsAndRepeatsThemWithTimeRunningOn) {
    TempDir dir;
    const std::string apng = dir.Path("clip.png");
    const std::vector<ImageRGBA8> frames = WriteRampClip(apng, 3, 16, 8, 24);
    std::string error;
    ASSERT_TRUE(fxhost::WritePng(dir.Path("still.png"), ImageRGBA8(4, 4, 9, 9, 9, 255), &error));

    RenderOptions options;
    options.inputKind = InputKind::kPngFiles;
    options.inputPath = dir.Path("still.png");
    InputPlan plan;
    ASSERT_TRUE(PlanInput(options, 0, 0, &plan, &error)) << error;
    EXPECT_EQ(plan.kind, InputKind::kPngFiles) << "a still PNG stays a picture";

    options.inputPath = apng;
    ASSERT_TRUE(PlanInput(options, 0, 0, &plan, &error)) << error;
    ASSERT_EQ(plan.kind, InputKind::kClip) << "an animated PNG is a clip";
    EXPECT_EQ(InputFrameCount(plan), 3);
    EXPECT_EQ(plan.width, 16);
    EXPECT_EQ(plan.height, 8);

    // Seven frames from three: 0 1 2 0 1 2 0, the time running on by one frame per step
    // across each repeat, and the pictures premultiplied. An animated PNG keeps each delay as
    // a fraction, but FFmpeg's reader counts time in units of 10 microseconds: one unit per
    // frame of rounding.
    InputFrames input(plan);
    for (int i = 0; i < 7; ++i) {
        ImageRGBA8 image;
        ASSERT_TRUE(input.Frame(i, &image, &error)) << error;
        EXPECT_EQ(image.pixels, frames[i % 3].pixels) << "frame " << i;
        EXPECT_NEAR(input.FrameSeconds(), i / 24.0, 1e-5 * (i + 1)) << "frame " << i;
    }
}

TEST(ClipInput, BadFilesAreToldApart) {
    TempDir dir;
    orv::test::WriteToneWav(dir.Path("tone.wav"));
    std::ofstream(dir.Path("notes.txt")) << "not a clip, only words\n";
    std::ofstream(dir.Path("broken.mp4")) << "\x00\x00\x00\x18" "ftypmp42 and then nothing";

    struct Case {
        const char* file;
        InputProblem problem;
        const char* message;
    };
    const Case cases[] = {
        {"missing.mp4", InputProblem::kUnreadable, "no such file"},
        {"notes.txt", InputProblem::kUnreadable, "cannot read"},
        {"broken.mp4", InputProblem::kUnreadable, "broken.mp4"},
        {"tone.wav", InputProblem::kNoVideoStream, "has no video stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RenderOptions options;
        options.inputKind = InputKind::kPngFiles;
        options.inputPath = dir.Path(c.file);
        InputPlan plan;
        std::string error;
        InputProblem problem = InputProblem::kNone;
        EXPECT_FALSE(PlanInput(options, 0, 0, &plan, &error, &problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
