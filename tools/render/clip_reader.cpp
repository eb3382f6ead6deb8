// Sections: FFmpeg helpers; opening; frames; conversion.
#include "render/clip_reader.h"

#include "render/ffmpeg_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>

namespace render {

// ---- FFmpeg helpers ---------------------------------------------------------------------------

namespace {

// A format FFmpeg does not know, such as AV_PIX_FMT_NONE, has no descriptor and counts as opaque.
bool FormatHasAlpha(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

// These older formats imply full range by themselves, so a frame can be full range while its
// color_range field is unset; Convert checks both.
bool IsFullRangeYuvjFormat(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
           format == AV_PIX_FMT_YUVJ411P;
}

// The matrix to decode with, as swscale numbers it (the same numbers as AVColorSpace). A clip
// that does not say follows the common convention: BT.709 from HD up, BT.601 below.
int MatrixOf(const AVFrame* frame) {
    switch (frame->colorspace) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return frame->colorspace;
        // Unspecified and unlisted values are judged by height alone: 720 rows get BT.709, 719 get
        // BT.601.
        default:
            return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

}  // namespace

// Owns everything FFmpeg allocates for one open clip. OpenInput fills a local State and moves it
// into state_ near its end, so an early return frees whatever was allocated up to that point and
// leaves the reader closed.
struct ClipReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int width = 0, height = 0;  // as opened: every frame must keep it
    AVRational timeBase{1, 1};
    AVRational rate{0, 1};
    // In timeBase units, taken from the first frame that has a timestamp; Next subtracts it, so a
    // clip whose timestamps start late still begins at 0 seconds.
    int64_t firstTimestamp = AV_NOPTS_VALUE;
    // Negative until a frame has been timed, so a first frame without a timestamp gets time 0
    // instead of one frame's duration.
    double lastSeconds = -1.0;
    bool draining = false;  // the file is read to its end; the decoder gives what it holds
    bool finished = false;

    // Each of these calls accepts a null member, which lets a State abandoned halfway through
    // opening be destroyed the same way.
    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

// Defined here because unique_ptr needs the complete State type to destroy it, and the header only
// declares it.
ClipReader::ClipReader() = default;
ClipReader::~ClipReader() = default;

void ClipReader::Close() { state_.reset(); }

// ---- Opening ----------------------------------------------------------------------------------

bool ClipReader::Open(const std::string& path, ClipInfo* info, ClipProblem* problem,
                      std::string* error) {
    int avError = 0;
    return OpenInput(path, nullptr, info, problem, &avError, error);
}

// The problem kind is dropped here. A nonzero avError comes from avformat_open_input alone; later
// failures leave it 0 and are told by the return value and the text.
bool ClipReader::OpenDevice(const std::string& device, const AVInputFormat* inputFormat,
                            ClipInfo* info, int* avError, std::string* error) {
    ClipProblem problem = ClipProblem::kNone;
    return OpenInput(device, inputFormat, info, &problem, avError, error);
}

namespace {

// The decoder for `stream`, `found` unless the stream says it carries alpha that FFmpeg's own
// decoder would drop: VP8 and VP9 keep alpha in a side channel of the WebM container, which
// only libvpx's decoders read. Without libvpx, `found` (opaque pictures rather than none).
const AVCodec* DecoderFor(const AVStream* stream, const AVCodec* found) {
    const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
    if (!alpha || std::atoi(alpha->value) == 0) {
        return found;
    }
    const char* name = stream->codecpar->codec_id == AV_CODEC_ID_VP9   ? "libvpx-vp9"
                       : stream->codecpar->codec_id == AV_CODEC_ID_VP8 ? "libvpx"
                                                                       : nullptr;
    const AVCodec* vpx = name ? avcodec_find_decoder_by_name(name) : nullptr;
    return vpx ? vpx : found;
}

}  // namespace

bool ClipReader::OpenInput(const std::string& path, const AVInputFormat* inputFormat,
                           ClipInfo* info, ClipProblem* problem, int* avError,
                           std::string* error) {
    Close();
    QuietFfmpegLog();
    path_ = path;
    inputFormat_ = inputFormat;
    *problem = ClipProblem::kUnreadable;
    *avError = 0;
    auto s = std::make_unique<State>();
    int rc = avformat_open_input(&s->format, path.c_str(), inputFormat, nullptr);
    if (rc < 0) {
        *avError = rc;
        *error = "cannot read '" + path + "': " + AvErrorText(rc);
        return false;
    }
    rc = avformat_find_stream_info(s->format, nullptr);
    if (rc < 0) {
        *error = "cannot read '" + path + "': " + AvErrorText(rc);
        return false;
    }
    const AVCodec* codec = nullptr;
    rc = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // A cover picture in a music file is a "video" stream of one still; it is not a clip.
    if (rc == AVERROR_STREAM_NOT_FOUND ||
        (rc >= 0 && (s->format->streams[rc]->disposition & AV_DISPOSITION_ATTACHED_PIC))) {
        *problem = ClipProblem::kNoVideoStream;
        *error = "'" + path + "' has no video stream";
        return false;
    }
    if (rc < 0 || !codec) {
        *error = "cannot decode the video of '" + path + "': " +
                 (rc < 0 ? AvErrorText(rc) : std::string("no decoder for its codec"));
        return false;
    }
    s->stream = rc;
    AVStream* stream = s->format->streams[rc];
    const AVCodec* found = codec;
    codec = DecoderFor(stream, found);
    // libvpx tells its pictures' alpha only once it has decoded one.
    const bool sideAlpha = codec != found;
    s->timeBase = stream->time_base;
    s->rate = av_guess_frame_rate(s->format, stream, nullptr);

    s->decoder = avcodec_alloc_context3(codec);
    if (!s->decoder || avcodec_parameters_to_context(s->decoder, stream->codecpar) < 0) {
        *error = "cannot set up the decoder for '" + path + "'";
        return false;
    }
    s->decoder->thread_count = 0;  // as many as the decoder wants
    rc = avcodec_open2(s->decoder, codec, nullptr);
    if (rc < 0) {
        *error = "cannot open the " + std::string(codec->name) + " decoder for '" + path +
                 "': " + AvErrorText(rc);
        return false;
    }
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->packet || !s->frame) {
        *error = "out of memory opening '" + path + "'";
        return false;
    }
    if (s->decoder->width < 1 || s->decoder->height < 1 || s->decoder->width > 16384 ||
        s->decoder->height > 16384) {
        *error = "'" + path + "' claims a size of " + std::to_string(s->decoder->width) + "x" +
                 std::to_string(s->decoder->height) + " (sides from 1 to 16384 are supported)";
        return false;
    }

    s->width = s->decoder->width;
    s->height = s->decoder->height;
    if (info) {
        *info = ClipInfo{};
        info->width = s->decoder->width;
        info->height = s->decoder->height;
        info->rateNum = s->rate.num;
        info->rateDen = s->rate.den > 0 ? s->rate.den : 1;
        info->codec = codec->name;
        info->hasAlpha = FormatHasAlpha(s->decoder->pix_fmt) || sideAlpha;
        // The container's count when it keeps one; else the video packets, counted by reading
        // the file once (no decoding), then opened again. A device never ends: no count.
        if (inputFormat) {
            info->frameCount = 0;
        } else if (stream->nb_frames > 0 && stream->nb_frames < (1 << 30)) {
            info->frameCount = static_cast<int>(stream->nb_frames);
        } else {
            int count = 0;
            while (av_read_frame(s->format, s->packet) >= 0) {
                count += s->packet->stream_index == s->stream ? 1 : 0;
                av_packet_unref(s->packet);
            }
            info->frameCount = count;
            state_ = std::move(s);
            if (!Rewind(error)) {
                return false;
            }
            *problem = ClipProblem::kNone;
            return true;
        }
    }
    state_ = std::move(s);
    *problem = ClipProblem::kNone;
    return true;
}

bool ClipReader::Rewind(std::string* error) {
    // A copy, so that the argument does not alias path_, which OpenInput assigns while it still
    // uses the argument. The new State also resets the timestamps and the draining and finished
    // flags.
    const std::string path = path_;
    ClipProblem problem = ClipProblem::kNone;
    int avError = 0;
    return OpenInput(path, inputFormat_, nullptr, &problem, &avError, error);
}

// ---- Frames -----------------------------------------------------------------------------------

namespace {

// Converts a decoded frame into straight RGBA, top row of the file at the top of the image.
bool Convert(SwsContext** scaler, const AVFrame* frame, fxhost::ImageRGBA8* out,
             std::string* error);

}  // namespace

bool ClipReader::Next(fxhost::ImageRGBA8* straight, double* seconds, bool* end,
                      std::string* error) {
    *end = false;
    if (!state_) {
        *error = "no clip is open";
        return false;
    }
    State& s = *state_;
    // The decoder is asked for a picture first and fed one packet only when it answers EAGAIN.
    // Packets and pictures do not pair up one to one: a decoder that reorders frames or uses
    // threads may take several packets before its first picture, so the loop runs until a frame,
    // an error or the end.
    while (!s.finished) {
        const int got = avcodec_receive_frame(s.decoder, s.frame);
        if (got == 0) {
            // The caller sized its work from the ClipInfo of the opening, so a frame of another
            // size is an error rather than being rescaled.
            if (s.frame->width != s.width || s.frame->height != s.height) {
                *error = "'" + path_ + "' changes its picture size within the clip";
                av_frame_unref(s.frame);
                return false;
            }
            // Time from the clip's timestamps, counted from its first frame; a frame without
            // one follows its predecessor by a frame of the clip's rate.
            const int64_t ts = s.frame->best_effort_timestamp;
            double t = 0.0;
            if (ts != AV_NOPTS_VALUE) {
                if (s.firstTimestamp == AV_NOPTS_VALUE) {
                    s.firstTimestamp = ts;
                }
                // With a time base of 1/90000, a first timestamp of 9000 and one of 12000 now,
                // this is 3000 / 90000 = 0.033 s. Subtracting as integers first keeps large
                // timestamps exact.
                t = static_cast<double>(ts - s.firstTimestamp) * av_q2d(s.timeBase);
            } else if (s.lastSeconds >= 0.0) {
                // At 30000/1001 the inverse adds 1001/30000, about 0.0334 s; an unknown rate
                // counts as 30 frames per second.
                t = s.lastSeconds + (s.rate.num > 0 ? av_q2d(av_inv_q(s.rate)) : 1.0 / 30.0);
            }
            s.lastSeconds = t;
            *seconds = t;
            const bool ok = Convert(&s.scaler, s.frame, straight, error);
            av_frame_unref(s.frame);
            if (!ok) {
                *error = "'" + path_ + "': " + *error;
            }
            return ok;
        }
        if (got == AVERROR_EOF) {
            // Remembered in the State, so further calls skip the loop and report the end again
            // until a Rewind or Open.
            s.finished = true;
            break;
        }
        if (got != AVERROR(EAGAIN)) {
            *error = "cannot decode '" + path_ + "': " + AvErrorText(got);
            return false;
        }
        if (s.draining) {
            // The decoder wants more but the file is done: nothing more will come.
            s.finished = true;
            break;
        }
        const int read = av_read_frame(s.format, s.packet);
        if (read == AVERROR_EOF) {
            s.draining = true;
            // A null packet tells the decoder that no input follows, so it releases the frames it
            // held back. From here the loop only receives.
            avcodec_send_packet(s.decoder, nullptr);
            continue;
        }
        if (read < 0) {
            *error = "cannot read '" + path_ + "': " + AvErrorText(read);
            return false;
        }
        // Packets of audio and other streams come from the same file and are dropped.
        if (s.packet->stream_index == s.stream) {
            const int sent = avcodec_send_packet(s.decoder, s.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                av_packet_unref(s.packet);
                *error = "cannot decode '" + path_ + "': " + AvErrorText(sent);
                return false;
            }
        }
        // The decoder holds its own reference to the data it needs, so the packet is released here
        // and reused for the next read.
        av_packet_unref(s.packet);
    }
    *end = true;
    return false;
}

// ---- Conversion -------------------------------------------------------------------------------

namespace {

bool Convert(SwsContext** scaler, const AVFrame* frame, fxhost::ImageRGBA8* out,
             std::string* error) {
    // The scaler is passed by address because sws_getCachedContext reuses it while size and format
    // stay the same, and otherwise frees it and returns a new one or null. State must hold
    // whichever pointer results, or its destructor would free a stale one.
    const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
    // Accurate rounding and full chroma interpolation: the picture should come out as the
    // clip holds it, not as fast as possible (this costs little next to the effect itself).
    *scaler = sws_getCachedContext(*scaler, frame->width, frame->height, format, frame->width,
                                   frame->height, AV_PIX_FMT_RGBA,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT |
                                       SWS_FULL_CHR_H_INP,
                                   nullptr, nullptr, nullptr);
    if (!*scaler) {
        *error = std::string("no conversion from ") +
                 (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "?") + " to RGBA";
        return false;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // RGB sources have no matrix to apply. For the others the arguments are the clip's matrix and
    // range, then full range (1) for the RGBA side, then neutral brightness, contrast and
    // saturation, where 1 << 16 is 1.0 in 16.16 fixed point.
    if (d && !(d->flags & AV_PIX_FMT_FLAG_RGB)) {
        const int fullRange =
            frame->color_range == AVCOL_RANGE_JPEG || IsFullRangeYuvjFormat(format) ? 1 : 0;
        const int* coefficients = sws_getCoefficients(MatrixOf(frame));
        sws_setColorspaceDetails(*scaler, coefficients, fullRange, coefficients, 1, 0, 1 << 16,
                                 1 << 16);
    }
    *out = fxhost::ImageRGBA8(frame->width, frame->height);
    // Written bottom row first: the destination starts at the last row and steps backwards.
    const int stride = frame->width * 4;
    // For a picture 2 wide and 3 high the stride is 8: the file's top row goes to byte 16, the
    // next to 8 and the last to 0.
    uint8_t* dst[4] = {out->pixels.data() + static_cast<std::size_t>(frame->height - 1) * stride,
                       nullptr, nullptr, nullptr};
    int dstStride[4] = {-stride, 0, 0, 0};
    sws_scale(*scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    if (!FormatHasAlpha(format)) {
        for (std::size_t i = 3; i < out->pixels.size(); i += 4) {
            out->pixels[i] = 255;
        }
    }
    return true;
}

}  // namespace

}  // namespace render
