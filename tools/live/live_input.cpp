#include "live/live_input.h"

#include "live/camera_input.h"
#include "live/exit_codes.h"
#include "render/ffmpeg_support.h"
#include "render/pixel_alpha.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cmath>

namespace live {

// ---- Decoder thread ---------------------------------------------------------------------------

DecoderThread::DecoderThread(std::unique_ptr<render::ClipReader> reader, double rate,
                             bool paced)
    : reader_(std::move(reader)),
      frameSeconds_(rate > 0.0 ? 1.0 / rate : 1.0 / 30.0),
      paced_(paced),
      thread_([this] { Run(); }) {}

DecoderThread::~DecoderThread() {
    // Run tests this before each picture and while it waits for a picture's time, so the join
    // lasts no longer than the decoding step in progress.
    stop_.store(true);
    thread_.join();
}

void DecoderThread::Run() {
    fxhost::ImageRGBA8 picture;
    double loopOffset = 0.0;  // the clip's length times the loops so far
    double last = 0.0;
    int decoded = 0;  // pictures of this pass through the clip
    std::string error;
    while (!stop_.load()) {
        double seconds = 0.0;
        bool end = false;
        if (!reader_->Next(&picture, &seconds, &end, &error)) {
            if (!paced_) {
                std::lock_guard<std::mutex> lock(mutex_);
                error_ = end ? "the camera stopped giving pictures" : error;
                return;
            }
            if (!end) {
                // A damaged clip ends where it stops decoding: what came before is looped.
                std::lock_guard<std::mutex> lock(mutex_);
                note_ = decoded > 0 ? "the clip is damaged after " + std::to_string(decoded) +
                                          " frames (" + error + "); looping those"
                                    : "the clip gives no pictures (" + error + ")";
            }
            // Looped: the next round starts a frame after the last picture.
            loopOffset += last + frameSeconds_;
            last = 0.0;
            const bool nothing = decoded == 0;
            decoded = 0;
            if (!nothing && reader_->Rewind(&error)) {
                continue;
            }
            // Nothing to loop: the last picture stays on.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!nothing) {
                note_ = "the clip cannot be read again (" + error + "); holding its last picture";
            } else if (note_.empty()) {
                note_ = "the clip gives no pictures; holding the last one";
            }
            return;
        }
        ++decoded;
        last = seconds;
        render::Premultiply(&picture);
        if (paced_) {
            // Held until its time on the media clock; a clip is shown at its own rate
            // whatever the window's.
            while (!stop_.load() && media_.load() < loopOffset + seconds) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (fresh_) {
            dropped_.fetch_add(1);
        }
        std::swap(newest_, picture);
        fresh_ = true;
    }
}

bool DecoderThread::TakeNewest(fxhost::ImageRGBA8* picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The caller's picture is left alone, so it goes on holding the last one taken.
    if (!fresh_) {
        return false;
    }
    std::swap(*picture, newest_);
    fresh_ = false;
    return true;
}

std::string DecoderThread::Error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::string DecoderThread::Note() {
    std::lock_guard<std::mutex> lock(mutex_);
    return note_;
}

// ---- Input ------------------------------------------------------------------------------------

bool LiveInput::Open(const LiveOptions& options, int demoWidth, int demoHeight, int* exitCode,
                     std::string* error) {
    const bool stepped = options.input.fpsGiven;
    // FFmpeg's own log lines would come on top of the one line that says what went wrong.
    render::QuietFfmpegLog();
    av_log_set_level(AV_LOG_QUIET);
    if (options.camera) {
        auto reader = std::make_unique<render::ClipReader>();
        render::ClipInfo info;
        if (!OpenCamera(options.cameraDevice, reader.get(), &info, error)) {
            *exitCode = kExitCamera;
            return false;
        }
        width_ = info.width;
        height_ = info.height;
        sourceRate_ = render::RateOf(info);
        description_ = "camera " + options.cameraDevice;
        // Not paced: a camera delivers in real time by itself, so each picture is offered as soon
        // as it is decoded.
        decoder_ = std::make_unique<DecoderThread>(std::move(reader), sourceRate_, false);
        return true;
    }
    render::InputProblem problem = render::InputProblem::kNone;
    if (!render::PlanInput(options.input, demoWidth, demoHeight, &plan_, error, &problem)) {
        *exitCode = problem == render::InputProblem::kNoVideoStream ? kExitNoVideo : kExitInput;
        return false;
    }
    width_ = plan_.width;
    height_ = plan_.height;
    switch (plan_.kind) {
        case render::InputKind::kDemoClip:
            description_ = std::string("demo clip '") + render::DemoClipName(plan_.clip) + "'";
            break;
        case render::InputKind::kClip:
            description_ = "clip " + plan_.files.front();
            break;
        case render::InputKind::kPngFiles:
            description_ = plan_.files.size() == 1
                               ? "picture " + plan_.files.front()
                               : std::to_string(plan_.files.size()) + " pictures";
            break;
    }
    // A stepped run does not come here: it needs the picture that belongs to a frame number, which
    // a thread running on its own clock cannot promise.
    if (plan_.kind == render::InputKind::kClip && !stepped) {
        auto reader = std::make_unique<render::ClipReader>();
        render::ClipInfo info;
        render::ClipProblem clipProblem = render::ClipProblem::kNone;
        if (!reader->Open(plan_.files.front(), &info, &clipProblem, error)) {
            *exitCode = clipProblem == render::ClipProblem::kNoVideoStream ? kExitNoVideo
                                                                           : kExitInput;
            return false;
        }
        sourceRate_ = render::RateOf(info);
        decoder_ = std::make_unique<DecoderThread>(std::move(reader), sourceRate_, true);
        return true;
    }
    sourceRate_ = plan_.kind == render::InputKind::kClip ? render::RateOf(plan_.clipInfo) : 0.0;
    frames_ = std::make_unique<render::InputFrames>(plan_);
    return true;
}

bool LiveInput::Frame(int frame, double seconds, bool stepped, fxhost::ImageRGBA8* picture,
                      bool* fresh) {
    *fresh = false;
    if (firstFrame_ < 0) {
        firstFrame_ = frame;
        firstSeconds_ = seconds;
    }
    frame -= firstFrame_;
    seconds -= firstSeconds_;
    if (decoder_) {
        decoder_->SetMediaSeconds(seconds);
        const std::string failure = decoder_->Error();
        note_ = failure.empty() ? decoder_->Note() : failure + "; holding the last picture";
        *fresh = decoder_->TakeNewest(picture);
        if (picture->width == 0) {
            // Nothing decoded yet: transparent until the first picture comes.
            *picture = fxhost::ImageRGBA8(width_, height_);
            *fresh = true;
        }
        return failure.empty();
    }
    // The demo clip and picture sequences play at the render tool's default 30 frames a
    // second on the wall clock.
    const int index = stepped ? frame : static_cast<int>(std::floor(seconds * 30.0));
    if (index == lastIndex_) {
        return true;
    }
    // A still picture has no frames to miss.
    const bool still = plan_.kind == render::InputKind::kPngFiles && plan_.files.size() == 1;
    if (!still && lastIndex_ >= 0 && index > lastIndex_ + 1) {
        skipped_ += index - lastIndex_ - 1;
    }
    lastIndex_ = index;
    fxhost::ImageRGBA8 next;
    std::string error;
    if (frames_->Frame(index, &next, &error)) {
        *picture = std::move(next);
        *fresh = true;
        ++decoded_;
        return true;
    }
    if (plan_.kind == render::InputKind::kClip && decoded_ > 0) {
        // A clip that stops decoding starts again from its first frame: the frames it could
        // decode loop.
        note_ = "the clip is damaged after " + std::to_string(decoded_) + " frames (" + error +
                "); looping those";
        frames_ = std::make_unique<render::InputFrames>(plan_);
        decoded_ = 0;
        std::string again;
        if (frames_->Frame(index, &next, &again)) {
            *picture = std::move(next);
            *fresh = true;
            ++decoded_;
            return true;
        }
        error = again;
    }
    // A file gone or spoilt under a running show: the last picture stays on.
    note_ = error + "; holding the last picture";
    if (picture->width == 0) {
        *picture = fxhost::ImageRGBA8(width_, height_);
        *fresh = true;
    }
    return false;
}

// The thread counts pictures replaced before they were taken, the indexed way counts those jumped
// over; only one of the two is in use in a session.
long LiveInput::Dropped() const { return decoder_ ? decoder_->Dropped() : skipped_; }

}  // namespace live
