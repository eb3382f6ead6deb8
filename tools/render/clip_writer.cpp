// Sections: FFmpeg helpers; opening; frames; finishing.
#include "render/clip_writer.h"

#include "fxhost/png_io.h"
#include "render/ffmpeg_support.h"
#include "render/pixel_alpha.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace render {

// ---- FFmpeg helpers ---------------------------------------------------------------------------

namespace {

// What each encoder is fed. H.264 4:2:0 is what every phone and browser plays; ProRes 4444
// carries 10-bit colour and a full alpha plane; HAP and APNG take RGBA as it is.
AVPixelFormat PixelFormatFor(const std::string& encoder) {
    if (encoder == "libx264") {
        return AV_PIX_FMT_YUV420P;
    }
    if (encoder == "prores_ks") {
        return AV_PIX_FMT_YUVA444P10LE;
    }
    // The hap and apng encoders end here. Open treats RGBA as the sign that no colour matrix or
    // BT.709 tags are needed.
    return AV_PIX_FMT_RGBA;
}

// Encoder options by codec name as the user gives it.
void EncoderOptions(const ClipFormat& format, AVDictionary** options) {
    // The tests go by encoder, since one hap encoder serves both hap and hap_alpha and only
    // keepsAlpha tells them apart.
    if (format.encoder == "libx264") {
        // Visually lossless for sharing; the encode costs little next to the effect itself.
        av_dict_set(options, "preset", "medium", 0);
        av_dict_set(options, "crf", "18", 0);
    } else if (format.encoder == "hap") {
        av_dict_set(options, "format", format.keepsAlpha ? "hap_alpha" : "hap", 0);
    } else if (format.encoder == "prores_ks") {
        av_dict_set(options, "profile", "4444", 0);
        // The vendor code hosts expect in ProRes they play.
        av_dict_set(options, "vendor", "apl0", 0);
    }
}

// A mov matches neither case and is written with the muxer's defaults.
void MuxerOptions(const ClipFormat& format, AVDictionary** options) {
    if (format.muxer == "mp4") {
        // The index at the front, so a browser starts playing before it has the whole file.
        av_dict_set(options, "movflags", "+faststart", 0);
    } else if (format.muxer == "apng") {
        av_dict_set(options, "plays", "0", 0);  // loop for ever, as a page shows it
    }
}

}  // namespace

// Asks only whether the linked FFmpeg has the encoder and the muxer. Nothing is opened, so a size
// or option the encoder rejects shows up later, in Open.
bool CanEncode(const ClipFormat& format, std::string* error) {
    if (!avcodec_find_encoder_by_name(format.encoder.c_str())) {
        *error = "this FFmpeg has no " + format.encoder + " encoder for " + format.codec;
        return false;
    }
    if (!av_guess_format(format.muxer.c_str(), nullptr, nullptr)) {
        *error = "this FFmpeg cannot write " + format.muxer + " files";
        return false;
    }
    return true;
}

// Owns the FFmpeg objects of one clip being written, except stream, which belongs to format and is
// freed with it.
struct ClipWriter::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool keepsAlpha = false;
    AVRational rate{30, 1};
    // One below the first valid value, so that the first frame may have pts 0.
    int64_t lastPts = -1;
    int width = 0, height = 0;  // the pictures handed in
    std::vector<std::uint8_t> staging;  // padded RGBA, top row first, as swscale reads it
    // Set between avio_open and the closing in Finish, so the destructor closes the file exactly
    // when it is still open.
    bool fileOpen = false;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        // avformat_free_context does not close the output file, so pb is closed first, while
        // format can still reach it.
        if (format) {
            if (fileOpen) {
                avio_closep(&format->pb);
            }
            avformat_free_context(format);
        }
    }
};

ClipWriter::ClipWriter() = default;
// A writer destroyed without a successful Finish deletes its unfinished file.
ClipWriter::~ClipWriter() { Abandon(); }

int ClipWriter::EncodedWidth() const { return state_ ? state_->encoder->width : 0; }
int ClipWriter::EncodedHeight() const { return state_ ? state_->encoder->height : 0; }

// ---- Opening ----------------------------------------------------------------------------------

bool ClipWriter::Open(const std::string& path, const ClipFormat& format, int width, int height,
                      int rateNum, int rateDen, bool* missingEncoder, std::string* error) {
    Abandon();
    QuietFfmpegLog();
    *missingEncoder = false;
    path_ = path;
    // All output goes to this name until Finish renames it, so a failed or interrupted run leaves
    // no partial clip under the final name.
    temporary_ = fxhost::TemporaryNameFor(path).string();
    auto s = std::make_unique<State>();
    s->keepsAlpha = format.keepsAlpha;
    s->rate = AVRational{rateNum, rateDen};
    s->width = width;
    s->height = height;

    const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder.c_str());
    if (!codec) {
        *missingEncoder = true;
        *error = "this FFmpeg has no " + format.encoder + " encoder for " + format.codec;
        return false;
    }
    // The muxer is given by name, so the container does not depend on the extension of the
    // temporary file.
    int rc = avformat_alloc_output_context2(&s->format, nullptr, format.muxer.c_str(),
                                            temporary_.c_str());
    if (rc < 0 || !s->format) {
        *missingEncoder = true;
        *error = "this FFmpeg cannot write " + format.muxer + " files: " + AvErrorText(rc);
        return false;
    }
    s->stream = avformat_new_stream(s->format, nullptr);
    s->encoder = avcodec_alloc_context3(codec);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->stream || !s->encoder || !s->frame || !s->packet) {
        *error = "out of memory setting up the " + format.codec + " encoder";
        return false;
    }
    AVCodecContext* c = s->encoder;
    // With a multiple of 4, a 480x270 picture is encoded at 480x272; Write fills the two extra
    // rows.
    c->width = PaddedSide(width, format.sideMultiple);
    c->height = PaddedSide(height, format.sideMultiple);
    c->pix_fmt = PixelFormatFor(format.encoder);
    // One tick is one frame: at 30000/1001 the time base is 1001/30000, which is why Write can use
    // frame numbers as pts.
    c->time_base = av_inv_q(s->rate);
    c->framerate = s->rate;
    c->sample_aspect_ratio = AVRational{1, 1};
    c->thread_count = 0;  // the encoder's own choice: FFmpeg's default is one thread
    if (c->pix_fmt != AV_PIX_FMT_RGBA) {
        // Written as BT.709 video range and tagged so, which every player reads back right.
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
    }
    // Containers with this flag store the codec's setup data once in their header. The encoder
    // must be told before avcodec_open2, which is where it produces that data.
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    EncoderOptions(format, &options);
    rc = avcodec_open2(c, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and on failure.
    av_dict_free(&options);
    if (rc < 0) {
        *error = "cannot open the " + format.codec + " encoder at " + std::to_string(c->width) +
                 "x" + std::to_string(c->height) + ": " + AvErrorText(rc);
        return false;
    }
    // Copied after opening, because the encoder fills in its setup data while it opens.
    if (avcodec_parameters_from_context(s->stream->codecpar, c) < 0) {
        *error = "cannot set up the " + format.muxer + " stream";
        return false;
    }
    // Only a request: avformat_write_header may choose another time base, so Drain converts each
    // packet to the one in effect.
    s->stream->time_base = c->time_base;
    s->stream->avg_frame_rate = s->rate;

    s->frame->format = c->pix_fmt;
    s->frame->width = c->width;
    s->frame->height = c->height;
    // Some encoders (ProRes) tag each picture from the frame, not from the stream.
    s->frame->color_range = c->color_range;
    s->frame->colorspace = c->colorspace;
    s->frame->color_primaries = c->color_primaries;
    s->frame->color_trc = c->color_trc;
    // The format and sides must be set before this call, which sizes the planes from them. Write
    // reuses this one frame for every picture.
    if (av_frame_get_buffer(s->frame, 0) < 0) {
        *error = "out of memory for a " + std::to_string(c->width) + "x" +
                 std::to_string(c->height) + " frame";
        return false;
    }
    // Both sides have the padded size, so this converts the pixel format without resizing.
    s->scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_RGBA, c->width, c->height,
                               c->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
                               nullptr, nullptr, nullptr);
    if (!s->scaler) {
        *error = "no conversion from RGBA for the " + format.codec + " encoder";
        return false;
    }
    if (c->pix_fmt != AV_PIX_FMT_RGBA) {
        // Full-range RGB in (1), video-range YUV out (0). This has to agree with the BT.709 and
        // MPEG range tags set on the encoder, or players would decode with the wrong colours and
        // contrast.
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(s->scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    s->staging.resize(static_cast<std::size_t>(c->width) * c->height * 4);

    rc = avio_open(&s->format->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        *error = "cannot write '" + temporary_ + "': " + AvErrorText(rc);
        return false;
    }
    s->fileOpen = true;
    AVDictionary* muxerOptions = nullptr;
    MuxerOptions(format, &muxerOptions);
    rc = avformat_write_header(s->format, &muxerOptions);
    av_dict_free(&muxerOptions);
    // Moved before rc is checked, so that Abandon can close the file through state_ before it
    // deletes it.
    state_ = std::move(s);
    if (rc < 0) {
        *error = "cannot start the " + format.muxer + " file '" + path + "': " + AvErrorText(rc);
        Abandon();
        return false;
    }
    return true;
}

// ---- Frames -----------------------------------------------------------------------------------

namespace {

// Every packet the encoder has ready, into the file.
bool Drain(AVFormatContext* format, AVCodecContext* encoder, AVStream* stream, AVPacket* packet,
           std::string* error) {
    // One frame sent may yield no packet or several, so this reads until the encoder runs dry.
    // EAGAIN means it wants another frame, EOF that it is flushed; both count as success, which
    // lets Write and Finish share the loop.
    for (;;) {
        const int rc = avcodec_receive_packet(encoder, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            *error = "cannot encode: " + AvErrorText(rc);
            return false;
        }
        if (packet->duration == 0) {
            packet->duration = 1;  // one frame of the clip's rate
        }
        // From frame ticks to the stream's units: at 30 fps with a stream time base of 1/15360,
        // pts 2 becomes 1024.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, even on failure, so
        // no unref is needed before the next receive.
        const int written = av_interleaved_write_frame(format, packet);
        if (written < 0) {
            *error = "cannot write: " + AvErrorText(written);
            return false;
        }
    }
}

}  // namespace

bool ClipWriter::Write(const fxhost::ImageRGBA8& premultiplied, double seconds,
                       std::string* error) {
    if (!state_) {
        *error = "no clip is open";
        return false;
    }
    State& s = *state_;
    if (premultiplied.width != s.width || premultiplied.height != s.height) {
        *error = "a frame of " + std::to_string(premultiplied.width) + "x" +
                 std::to_string(premultiplied.height) + " for a clip of " +
                 std::to_string(s.width) + "x" + std::to_string(s.height);
        return false;
    }
    // Formats with alpha store straight colour; the others show the picture over black, which
    // is the premultiplied colour as it is.
    fxhost::ImageRGBA8 straight;
    const fxhost::ImageRGBA8* source = &premultiplied;
    if (s.keepsAlpha) {
        // The caller's picture is const, so the division by alpha works on a copy; formats without
        // alpha skip that copy.
        straight = premultiplied;
        Unpremultiply(&straight);
        source = &straight;
    }
    // Top row first, the padding repeating the last column and row.
    const int paddedWidth = s.encoder->width, paddedHeight = s.encoder->height;
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * 4;
    const std::size_t paddedRowBytes = static_cast<std::size_t>(paddedWidth) * 4;
    for (int row = 0; row < paddedHeight; ++row) {
        // ImageRGBA8 keeps its bottom row at 0, so the rows are flipped here. With height 3 padded
        // to 4, the source rows are 2, 1, 0 and 0 again: min holds the index at the picture's last
        // row.
        const int sourceRow = s.height - 1 - std::min(row, s.height - 1);
        std::uint8_t* dst = s.staging.data() + row * paddedRowBytes;
        std::memcpy(dst, source->At(0, sourceRow), rowBytes);
        for (int x = s.width; x < paddedWidth; ++x) {
            std::memcpy(dst + x * 4, dst + (s.width - 1) * 4, 4);
        }
    }
    // The encoder may still hold a reference to the previous picture. The frame then gets a new
    // buffer, where writing in place would change pixels not yet encoded.
    int rc = av_frame_make_writable(s.frame);
    if (rc < 0) {
        *error = "cannot encode: " + AvErrorText(rc);
        return false;
    }
    const uint8_t* src[4] = {s.staging.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {static_cast<int>(paddedRowBytes), 0, 0, 0};
    sws_scale(s.scaler, src, srcStride, 0, paddedHeight, s.frame->data, s.frame->linesize);

    // The time is rounded to the nearest frame slot: 1.0 s at 30000/1001 is 29.97 and becomes 30.
    int64_t pts = std::llround(seconds * s.rate.num / s.rate.den);
    // Encoders and muxers need rising pts. At 30 fps, times of 0.010 and 0.012 s both round to 0,
    // so the second frame moves to 1 instead of being dropped.
    if (pts <= s.lastPts) {
        pts = s.lastPts + 1;
    }
    s.lastPts = pts;
    s.frame->pts = pts;
    rc = avcodec_send_frame(s.encoder, s.frame);
    if (rc < 0) {
        *error = "cannot encode: " + AvErrorText(rc);
        return false;
    }
    return Drain(s.format, s.encoder, s.stream, s.packet, error);
}

// ---- Finishing --------------------------------------------------------------------------------

bool ClipWriter::Finish(std::string* error) {
    if (!state_) {
        *error = "no clip is open";
        return false;
    }
    State& s = *state_;
    // A null frame ends the input and makes the encoder release the packets it kept for lookahead
    // and reordering; without it the last frames would be lost.
    const int sent = avcodec_send_frame(s.encoder, nullptr);
    if ((sent < 0 && sent != AVERROR_EOF) ||
        !Drain(s.format, s.encoder, s.stream, s.packet, error)) {
        // When sending failed, Drain was not called and left no message, so one is written here;
        // otherwise Drain's own message stands.
        if (sent < 0) {
            *error = "cannot finish encoding: " + AvErrorText(sent);
        }
        Abandon();
        return false;
    }
    // The trailer completes the container, such as the index of an mp4 or mov, and must be written
    // while the file is open.
    int rc = av_write_trailer(s.format);
    // Closing flushes buffered bytes, so a full disk may show only here; its result is checked
    // along with the trailer's. avio_closep runs even if the trailer failed, and clearing fileOpen
    // keeps the destructor from closing again.
    const int closed = avio_closep(&s.format->pb);
    s.fileOpen = false;
    if (rc < 0 || closed < 0) {
        *error = "cannot complete '" + path_ + "': " + AvErrorText(rc < 0 ? rc : closed);
        Abandon();
        return false;
    }
    state_.reset();
    std::error_code ec;
    // An existing file at path_ is replaced, and only once the new clip is complete.
    std::filesystem::rename(temporary_, path_, ec);
    if (ec) {
        *error = "cannot rename '" + temporary_ + "' to '" + path_ + "': " + ec.message();
        std::filesystem::remove(temporary_, ec);
        return false;
    }
    // With no name left, the Abandon call in the destructor or the next Open has nothing to
    // delete.
    temporary_.clear();
    return true;
}

// The State goes first because it closes the file, and Windows refuses to remove an open one.
// Errors from the removal are ignored, and a second call does nothing since the name is cleared.
void ClipWriter::Abandon() {
    state_.reset();
    if (!temporary_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temporary_, ec);
        temporary_.clear();
    }
}

}  // namespace render
