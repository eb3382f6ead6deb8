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
#include <vector>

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
    // The decoder's failure (a camera gone), empty while it runs.
    std::string Error();
    // What went wrong with a clip that plays on (damaged, looping what decoded), or empty.
    std::string Note();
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
    std::string note_;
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
    // The files it reads (none for the demo clip and a camera).
    const std::vector<std::string>& Files() const { return plan_.files; }

    // The picture for host frame `frame` (stepped time) or media time `seconds` (wall
    // clock), both counted from the first call: an input opened mid-show starts at its start. `*fresh` tells whether it changed since the previous call. Never ends a show:
    // a clip that stops decoding loops the frames it decoded, any other fault keeps the last
    // picture; false when the input is faulty now, Note() says how.
    bool Frame(int frame, double seconds, bool stepped, fxhost::ImageRGBA8* picture,
               bool* fresh);
    // The input's trouble for the status line (a damaged clip, a vanished file), or empty.
    const std::string& Note() const { return note_; }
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
    int firstFrame_ = -1;  // the host frame and media time of the first call
    double firstSeconds_ = 0.0;
    long skipped_ = 0;
    int decoded_ = 0;  // pictures of a clip since it last started from its first frame
    std::string description_;
    std::string note_;
};

}  // namespace live
