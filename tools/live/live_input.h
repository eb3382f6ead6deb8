// The live host's input: the render tool's sources (demo clip, pictures, clips) plus a camera,
// handed out per host frame as premultiplied pictures.
//
// Stepped time (--fps) takes frame i of the sequence for host frame i, exactly as the render
// tool does, so a run can be compared with its frames. Wall-clock time plays the input at its
// own rate against the host's media time (which stops while paused): the demo clip and picture
// sequences at 30 frames a second, a clip on a thread of its own that decodes ahead and loops,
// a camera on a thread that takes every picture as it arrives. Pictures that were replaced
// before the window took them count as dropped.
#pragma once

#include "fxhost/image.h"
#include "live/live_options.h"
#include "render/frame_source.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace live {

// Decodes a clip or a camera on its own thread; the window takes the newest picture.
class DecoderThread {
public:
    // `paced`: wait for each picture's time on the media clock (a clip); otherwise hand each
    // over as soon as it is decoded (a camera).
    DecoderThread(std::unique_ptr<render::ClipReader> reader, double rate, bool paced);
    ~DecoderThread();  // stops and joins
    DecoderThread(const DecoderThread&) = delete;
    DecoderThread& operator=(const DecoderThread&) = delete;

    void SetMediaSeconds(double seconds) { media_.store(seconds); }
    // The newest picture when one came since the last call (true), premultiplied.
    bool TakeNewest(fxhost::ImageRGBA8* picture);
    // The decoder's failure, empty while it runs.
    std::string Error();
    long Dropped() const { return dropped_.load(); }

private:
    void Run();

    std::unique_ptr<render::ClipReader> reader_;
    double frameSeconds_;
    bool paced_;
    std::atomic<double> media_{0.0};
    std::atomic<bool> stop_{false};
    std::atomic<long> dropped_{0};
    std::mutex mutex_;
    fxhost::ImageRGBA8 newest_;
    bool fresh_ = false;
    std::string error_;
    std::thread thread_;
};

class LiveInput {
public:
    // Plans and opens the input of `options` (checking every file first, as the render tool
    // does); the demo clip and pictures at `demoWidth` x `demoHeight` when no size is given.
    // False with a message and the exit code.
    bool Open(const LiveOptions& options, int demoWidth, int demoHeight, int* exitCode,
              std::string* error);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& Description() const { return description_; }

    // The picture for host frame `frame` (stepped time) or media time `seconds` (wall
    // clock). `*fresh` tells whether it changed since the previous call.
    bool Frame(int frame, double seconds, bool stepped, fxhost::ImageRGBA8* picture,
               bool* fresh, std::string* error);
    // A clip's own time of the picture last handed out in stepped time, negative without one.
    double SourceSeconds() const { return frames_ ? frames_->FrameSeconds() : -1.0; }
    double SourceRate() const { return sourceRate_; }
    long Dropped() const;

private:
    std::unique_ptr<render::InputFrames> frames_;  // stepped time, demo clip, pictures
    std::unique_ptr<DecoderThread> decoder_;       // clip in wall-clock time, camera
    render::InputPlan plan_;
    int width_ = 0;
    int height_ = 0;
    double sourceRate_ = 0.0;
    int lastIndex_ = -1;
    long skipped_ = 0;
    std::string description_;
};

}  // namespace live
